/*
 * Runs the application's life cycle: start, per-frame logic, drawing, close request and exit, with
 * MurrelApp owning the state and forwarding to the free functions. app_logic takes in job events,
 * playback, dropped files and theme changes. app_ui may draw several passes for one frame; they
 * work on working_ui and frame_actions, and only a pass that is kept commits the UI state and
 * applies the actions. note_reach_stale ties the parts together: actions and drops set it, the
 * next first pass rebuilds the cached note data, and until then playback and meters do without
 * that data.
 */
#include "murrel-quindle/state/app.hpp"

#include <cmath>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/infra/playback/mix/meters.hpp"
#include "murrel-quindle/state/actions/apply.hpp"
#include "murrel-quindle/state/actions/shortcuts.hpp"
#include "murrel-quindle/state/flows/flows.hpp"
#include "murrel-quindle/state/frame/draw_frame.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "ui-toolkit/area.hpp"
#include "update-kit/ui/plugin.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::state {

namespace mix = engine::infra::playback::mix;
namespace worker = engine::service::worker;
namespace session_ns = engine::domain::session;

namespace {

// Saturating arithmetic for the follow window below: a sum stops at the largest value and a
// difference at 0 instead of wrapping round.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

void apply_theme(AppState& state, ui_toolkit::Context& ctx) {
    zelo_kit::fonts::install_fonts(ctx);
    zelo_kit::theme::install_theme(zelo_kit::theme::builtin_palette(state.appearance, ctx.system_theme()), ctx);
}

// The next toast to expire needs a frame when it does; an idle window draws nothing else (an
// error toast that stays asks for none).
void schedule_toast_expiry(const AppState& state, ui_toolkit::Context& ctx) {
    const auto next = next_toast_expiry(state);
    if (!next) return;
    const double wait = std::chrono::duration<double>(*next - Clock::now()).count();
    // The extra hundredth of a second puts the frame just after the expiry, so the toast is
    // already due when that frame checks. One due in 2.5 seconds asks for a frame in 2.51; an
    // overdue one waits only 0.01.
    ctx.request_repaint_after(std::max(0.0, wait) + 0.01);
}

}  // namespace

void app_new(AppState& state, ui_toolkit::Context& ctx, WakeCallback wake, std::optional<std::string> start_path) {
    state.audition = engine::infra::playback::audition::start_audition_player();
    state.wake = wake;
    mix::ensure_playhead_ticker(state.playback, wake);
    // A worker that fails to start leaves state.worker empty and the application carries on, so
    // code using it has to test it first, as the destructor does.
    if (auto started = worker::start_engine_worker(wake)) state.worker.emplace(std::move(*started));
    apply_theme(state, ctx);
    state.theme_pending = false;
    if (start_path) {
        // A file given at start takes the place of the startup dialog.
        state.committed_ui.startup_open = 0;
        flows::open_path_now(state, std::move(*start_path));
    }
    status_text(state);
}

void poll_playback_and_follow(AppState& state) {
    Session& s = state.session;
    // The cached end is passed on only while it matches the notes; after an edit playback gets no
    // end from here.
    const std::optional<std::uint64_t> end_known =
        state.note_reach_stale ? std::nullopt : std::optional<std::uint64_t>(state.extent.end_ms);
    const auto snap = mix::poll_playback(state.playback, s, end_known);
    // Without a snapshot, or with status 2, the session keeps the playback state it had.
    if (!snap || snap->status == 2) return;
    s.playback = *snap;
    // The view moves only during playback, with following switched on, and never while the user is
    // dragging it.
    if (!is_playing(s) || !state.committed_ui.no_view_drag() || !s.follow_playhead) return;
    const std::uint64_t known_end = snap->end_ms;
    // At least 1000, so the clamp below never gets an upper bound under its lower bound of 400,
    // which std::clamp does not allow.
    const std::uint64_t end = std::max<std::uint64_t>(known_end, 1000);
    // A zoom that is NaN or infinite counts as 1, because clamping would let NaN through into the
    // division.
    const float z = std::clamp(std::isfinite(s.zoom) ? s.zoom : 1.0f, 1.0f, 48.0f);
    const std::uint64_t window =
        std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::llround(double(end) / z)), 400, end);
    const std::uint64_t start = s.scroll_ms, p = s.playback.position_ms;
    // The view stays put until the playhead enters the last eighth of the window or leaves it.
    // With an end of 60000 and zoom 4 the window is 15000, so from scroll 0 nothing happens up to
    // 13125.
    if (start <= p && p <= sat_sub(sat_add(start, window), window / 8)) return;
    // Puts the playhead a quarter into the window without scrolling past the end: at 13200 in the
    // same example the view starts at 13200 - 3750 = 9450, well under the limit of 45000.
    s.scroll_ms = std::min(sat_sub(end, window), sat_sub(p, window / 4));
}

std::string window_title_for(const Session& session) {
    std::string title(product_name);
    // A session without a title shows the product name alone, without the mark for unsaved
    // changes.
    if (session.title.empty()) return title;
    title += " · " + base_core::text::shown_line(session.title);
    if (session.dirty) title += " •";
    return title;
}

std::array<float, 7> frame_meter_levels(AppState& state) {
    const bool active = std::holds_alternative<mix::ActivePlayback>(state.playback.state);
    // The empty braces give seven zeros, so the meters rest at nothing when no playback is active.
    if (!active || !is_playing(state.session)) return {};
    // The reach and end are those of the notes as they are, or not used.
    if (state.note_reach_stale || state.note_reach.size() != state.session.notes.size())
        return mix::playback_meter_levels(state.session, state.meter_phase).values;
    return mix::playback_meter_levels(state.session, state.meter_phase, state.extent.end_ms, state.note_reach).values;
}

void app_logic(AppState& state, ui_toolkit::Context& ctx) {
    handle_job_events(state);
    expire_toasts(state);
    poll_playback_and_follow(state);
    const auto [dropped, hovering] = ctx.input([](ui_toolkit::InputState& in) {
        return std::pair{in.dropped_files(), in.files_hovering()};
    });
    state.files_hovering = hovering;
    if (!dropped.empty()) {
        // Only the first of several dropped files is opened. Opening can replace the notes, so the
        // cached note data is marked stale right after.
        flows::open_path(state, dropped.front());
        state.note_reach_stale = true;
    }
    if (state.theme_pending) {
        state.theme_pending = false;
        apply_theme(state, ctx);
    }
    status_text(state);
    // The title is built each frame but sent to the window only when it differs from the last one
    // sent.
    if (std::string title = window_title_for(state.session); title != state.window_title) {
        ctx.send_viewport_command(ui_toolkit::viewport_command::Title{title});
        state.window_title = std::move(title);
    }
}

// Returns whether the window may close. Unsaved changes turn the request into a confirmation
// dialog and keep the window open; once state.quit is set, the close goes through without asking
// again.
bool app_close_requested(AppState& state, ui_toolkit::Context& ctx) {
    if (!state.session.dirty || state.quit) return true;
    state.committed_ui.pending_confirm = PendingConfirm::Quit;
    ctx.request_repaint();
    return false;
}

void app_ui(AppState& state, ui_toolkit::Context& ctx) {
    ui_toolkit::Area root;
    root.id = ui_toolkit::Id::from_name("murrel-quindle-root");
    root.order = ui_toolkit::Order::background;
    const ui_toolkit::Rect screen = ctx.viewport().inner_rect;
    root.pos = screen.min;
    root.size = screen.size();
    root.show(ctx, [&](ui_toolkit::Ui& ui) {
        zelo_kit::theme::apply_builtin_theme(state.appearance, ui);
        const bool first = ctx.pass_in_frame() == 0;
        if (first) {
            // The size comparison also catches notes added or removed without the flag being set.
            // The selected note is refreshed only here as well, so a change of selection has to
            // set the flag too.
            if (state.note_reach_stale || state.note_reach.size() != state.session.notes.size()) {
                views::build_note_reach(state.session.notes, state.note_reach);
                state.extent = views::session_extent(state.session);
                state.selected_note = views::single_selected_note(state.session.notes, state.selection);
                state.note_reach_stale = false;
            }
            // The UI state moves out of committed_ui for the whole frame; committed_ui holds
            // defaults until the commit after the drawing.
            state.working_ui = std::exchange(state.committed_ui, UiState{});
            state.frame_actions.clear();
            state.pass_pending = true;
        }
        // Once the frame has been committed, a further pass draws nothing, so no action can be
        // collected a second time.
        if (!state.pass_pending) return;
        UiState pass = std::exchange(state.working_ui, UiState{});
        // Actions of earlier passes are carried along, so a click or key caught in a discarded
        // pass is not lost.
        ActionList actions = std::move(state.frame_actions);
        const FrameView view = build_view_model(state, frame_meter_levels(state), first);
        ActionList drawn = draw_frame(ui, view, pass);
        // The shortcuts read the keys the drawn controls left: a focused control that Space
        // or Enter activates has taken the key, so one press does one thing. Under a field
        // being typed in they come after what it drew: Ctrl+S saves the fret it committed.
        ActionList keys;
        bool field_first = false;
        // Keys are read in the first pass only; later passes of the same frame would otherwise
        // fire each shortcut again.
        if (first) {
            const FrameKeys frame_keys = frame_key_events(ctx);
            field_first = frame_keys.text_focus;
            keys = keyboard_shortcuts(frame_keys, state, pass);
        }
        if (!field_first)
            for (Action& a : keys) actions.push_back(std::move(a));
        for (Action& a : drawn) actions.push_back(std::move(a));
        if (field_first)
            for (Action& a : keys) actions.push_back(std::move(a));
        state.working_ui = std::move(pass);
        state.frame_actions = std::move(actions);
    });
    // A pass that will be discarded leaves working_ui and frame_actions waiting for the next pass.
    if (!state.pass_pending || ctx.will_discard()) return;
    state.pass_pending = false;
    // The UI state goes back before the actions run, so whatever they write to committed_ui is not
    // overwritten by it.
    state.committed_ui = std::exchange(state.working_ui, UiState{});
    ActionList actions = std::move(state.frame_actions);
    state.frame_actions.clear();
    apply_actions(state, actions);
    if (!actions.empty()) state.note_reach_stale = true;
    // A new appearance shows in this frame's remaining drawing (the update dialog) already.
    if (state.theme_pending) {
        state.theme_pending = false;
        apply_theme(state, ctx);
    }
    if (!actions.empty() && state.wake) state.wake();
    // What was drawn above still shows the state before the actions, so their result needs another
    // frame.
    if (!actions.empty()) ctx.request_repaint();
    if (state.quit) ctx.send_viewport_command(ui_toolkit::viewport_command::Close{});
    status_text(state);
    schedule_toast_expiry(state, ctx);
    update_kit::ui::run_update_controller(ctx, product_id, product_version);
}

void app_on_exit(AppState& state) {
    mix::stop_playback(state.playback);
    engine::infra::playback::audition::shutdown_audition_player(state.audition);
}

MurrelApp::MurrelApp(ui_toolkit::Context& ctx, WakeCallback wake, std::optional<std::string> start_path,
                     const StateOptions& options)
    : state_(initial_state(options)) {
    app_new(state_, ctx, std::move(wake), std::move(start_path));
    // Kept for the destructor, which gets no context of its own; the context must therefore
    // outlive this object.
    ctx_ = &ctx;
    update_kit::ui::install_update_client(ctx, update_kit::ui::update_config_from_environment());
}

// The update client goes first while the context is still there, then playback and audition stop,
// and the engine worker is shut down last, if it ever started.
MurrelApp::~MurrelApp() {
    update_kit::ui::remove_update_client(*ctx_);
    app_on_exit(state_);
    if (state_.worker) worker::shutdown_engine_worker(*state_.worker);
}

void MurrelApp::logic(ui_toolkit::Context& ctx) { app_logic(state_, ctx); }
void MurrelApp::ui(ui_toolkit::Context& ctx) { app_ui(state_, ctx); }
bool MurrelApp::close_requested(ui_toolkit::Context& ctx) { return app_close_requested(state_, ctx); }

}  // namespace murrel_quindle::state
