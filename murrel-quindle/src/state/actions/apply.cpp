/*
 * Carries out user actions one at a time on the application state: session, dialogs, settings and
 * player. apply_action picks a case by tag; a case either returns when its own work is complete or
 * breaks to common_tail, which marks the session unsaved and updates the player. Actions that
 * would discard unsaved work only record a question in pending_confirm, and a later confirm or
 * save leads to carry_out. Playback passes through play_pause, which may first need the lane of
 * changed notes.
 */
#include "murrel-quindle/state/actions/apply.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/state/actions/edit.hpp"
#include "murrel-quindle/state/flows/flows.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "murrel-quindle/state/jobs/playback_errors.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "murrel-quindle/state/settings/save.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "pcm-core/sparse_lane.hpp"

namespace murrel_quindle::state {

namespace mix = engine::infra::playback::mix;
namespace session_ns = engine::domain::session;
namespace audition = engine::infra::playback::audition;
using session_ns::LoopRegion;
using session_ns::MixLane;

namespace {

// Unsigned subtraction would wrap to a huge time; here 500 less 1000 gives 0.
std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
// Compares with UINT64_MAX - b so that the test itself cannot overflow.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The floor of 1000 ms also keeps the clamps below valid: their lower limits of 200 and 400 must
// not exceed this end, or std::clamp is undefined.
std::uint64_t end_ms(const Session& s) { return std::max<std::uint64_t>(session_ns::session_end_ms(s), 1000); }

// Loop state as stored: 0 off, 1 on, 2 none.
std::uint8_t loop_state(const Session& s) { return !s.loop_region ? 2 : s.loop_region->enabled ? 1 : 0; }

// Returns a reference, so callers change the session itself. Channel 0 and every number other than
// 1 and 2 mean the bass lane.
MixLane& lane(Session& s, std::uint8_t channel) {
    if (channel == 1) return s.backing_lane;
    if (channel == 2) return s.synth_lane;
    return s.bass_lane;
}

// The finite test comes first because std::clamp would let NaN through. An infinite value also
// gives the fallback, not the nearer limit.
float finite_or(float value, float fallback, float lo, float hi) {
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

// Tags 19 to 31: a session with something in it becomes unsaved, then a live player follows.
void common_tail(AppState& state) {
    // The flag is only ever raised here; a session without content stays as it was, so these
    // controls alone do not cause a question about unsaved work.
    if (session_has_content(state.session)) state.session.dirty = true;
    mix::update_playback_controls(state.playback, state.session);
}

// Without a loop, makes one of up to 4 s at the playhead, starting at least 1 s before the end.
// With an end of 10000 and the playhead at 9500 the loop is 9000 to 10000. An existing loop keeps
// its bounds and only flips its switch.
void loop_toggle(Session& s) {
    const std::uint64_t e = end_ms(s), p = s.playback.position_ms;
    if (!s.loop_region) {
        const std::uint64_t start = std::min(p, sat_sub(e, 1000));
        s.loop_region = LoopRegion{start, std::min(e, sat_add(start, 4000)), true};
    } else {
        s.loop_region->enabled = !s.loop_region->enabled;
    }
}

void set_loop_range(Session& s, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t e = end_ms(s);
    const std::uint64_t start = std::min(a, b);
    // The two times may come in either order, and the loop is stretched to 150 ms: 5000 and 4950
    // give 4950 to 5100. The song's end is applied last, so a loop near it can be shorter.
    s.loop_region = LoopRegion{start, std::min(e, std::max(std::max(a, b), sat_add(start, 150))), true};
}

// Moves the loop's start to the playhead and switches the loop on. The old end stays if it lies
// more than 150 ms after the new start, else the loop becomes up to 4 s long. For a loop of 2000
// to 6000 in a 20000 ms song, the playhead at 3000 gives 3000 to 6000, and at 5900 it gives 5900
// to 9900.
void loop_set_a(Session& s) {
    const std::uint64_t e = end_ms(s);
    const std::uint64_t start = std::min(sat_sub(e, 200), s.playback.position_ms);
    std::uint64_t end = 0;
    // State 2 means there is no loop, so this test must precede the dereference. A loop that is
    // switched off still lends its end.
    if (loop_state(s) != 2 && sat_add(start, 150) < s.loop_region->end_ms) end = s.loop_region->end_ms;
    else end = std::min(e, sat_add(start, 4000));
    s.loop_region = LoopRegion{start, end, true};
}

// The mirror of loop_set_a: the old start stays if it is more than 150 ms before the new end. For
// a loop from 2000, the playhead at 2100 is too close, so the start falls back 4 s and stops at 0.
void loop_set_b(Session& s) {
    const std::uint64_t e = end_ms(s);
    const std::uint64_t end = std::clamp<std::uint64_t>(s.playback.position_ms, 200, e);
    std::uint64_t start = 0;
    if (loop_state(s) != 2 && sat_add(s.loop_region->start_ms, 150) < end) start = s.loop_region->start_ms;
    else start = sat_sub(end, 4000);
    s.loop_region = LoopRegion{start, end, true};
}

void mix_preset(Session& s, std::uint8_t preset) {
    // Every lane's flags are cleared first, so a preset does not depend on the one before it.
    // Gains are left alone.
    for (MixLane* l : {&s.bass_lane, &s.backing_lane, &s.synth_lane}) l->muted = l->soloed = false;
    switch (preset) {
        case 1: s.bass_lane.muted = s.synth_lane.muted = true; break;
        case 2: s.bass_lane.muted = true; break;
        case 3:
            s.bass_lane.soloed = true;
            s.backing_lane.muted = s.synth_lane.muted = true;
            break;
        case 4:
            s.synth_lane.soloed = true;
            s.bass_lane.muted = s.backing_lane.muted = true;
            break;
        // Preset 0 and any unlisted number mute only the synth lane.
        default: s.synth_lane.muted = true; break;
    }
}

void set_view_start(Session& s, std::uint64_t value) {
    const std::uint64_t e = end_ms(s);
    const std::uint64_t v = std::min(value, e);
    // Scrolling during playback ends following only when the playhead falls outside the new view.
    // In a 60000 ms song at zoom 4 the window is 15000 ms; a view from 20000 with the playhead at
    // 10000 switches following off.
    if (is_playing(s) && s.follow_playhead) {
        // The zoom divides the length below, so a non-finite value becomes 1 and the rest is held
        // to 1..48.
        const float z = std::clamp(std::isfinite(s.zoom) ? s.zoom : 1.0f, 1.0f, 48.0f);
        const auto w = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::llround(double(e) / z)), 400, e);
        const std::uint64_t p = s.playback.position_ms;
        if (p < v || p > sat_add(v, w)) s.follow_playhead = false;
    }
    s.scroll_ms = v;
}

// The notes changed since their lane was rendered: the render is a job, so a large project
// does not hold the window. Heard, the lane of the current notes is waited for; unheard, playing
// starts at once and the new lane is taken up when it arrives.
void play_on_changed_notes(AppState& state) {
    const Session& s = state.session;
    // Relies on play_pause having checked that session_audio is set.
    const bool heard = state.session_audio->source_is_synth || session_ns::effective_stem_gains(s).synth > 0.0f;
    // Behind a job of the user's the render would wait for it: it follows that job instead.
    if (state.current_job) {
        // The lane is noted as wanted and no longer stale, so playing starts with the present
        // audio and the next press does not come through here again.
        drop_synth_render(state);
        state.synth_lane_wanted = true;
        state.synth_stale = false;
        start_playing(state);
        return;
    }
    if (!request_synth_render(state)) {
        // No worker to ask: the lane is rendered here.
        state.synth_revision += 1;
        // The revision is raised before this call, so the new lane carries a number of its own.
        session_ns::rerender_tab_synth(*state.session_audio, s, state.synth_revision);
        state.synth_stale = false;
        state.synth_lane_wanted = false;
        start_playing(state);
        return;
    }
    // The start is left pending; another press of play or a Stop clears this flag.
    if (heard) state.play_on_lane = true;
    else start_playing(state);
}

void play_pause(AppState& state) {
    Session& s = state.session;
    if (is_playing(s)) {
        if (auto snap = mix::pause_playback(state.playback, s)) {
            // A snapshot with status 2 is not copied: the session keeps its own position and only
            // its status is reset.
            if (snap->status == 2) s.playback.status = 0;
            else s.playback = *snap;
        } else {
            s.playback.status = 0;
        }
        return;
    }
    if (state.play_on_lane) {
        // Pressed again while waiting for the lane: no start after all.
        state.play_on_lane = false;
        return;
    }
    if (!state.session_audio && !s.notes.empty()) {
        // Notes written into a blank session: silence of the same length stands in until their
        // lane, rendered as a job, arrives.
        state.synth_revision += 1;
        auto silent = session_ns::render_notes_lane({}, session_ns::session_end_ms(s));
        // If the silence could not be made, session_audio stays empty and the press ends in the
        // toast below.
        if (silent)
            state.session_audio = session_ns::new_single_source_audio(
                "tab://session#rev" + std::to_string(state.synth_revision), pcm_core::share_sparse_lane(std::move(*silent)));
        state.synth_stale = true;
    }
    if (state.synth_stale && state.session_audio) {
        play_on_changed_notes(state);
        return;
    }
    if (!state.session_audio) {
        push_toast(state, std::string(app_text(state.settings.locale, "toast.open_first")), ToastLevel::Info);
        return;
    }
    start_playing(state);
}

// Takes the question by value, because pending_confirm is cleared before the work begins.
void carry_out(AppState& state, PendingConfirm what) {
    UiState& ui = state.committed_ui;
    ui.pending_confirm = PendingConfirm::None;
    switch (what) {
        case PendingConfirm::Quit: state.quit = true; return;
        case PendingConfirm::LoadDemo: flows::load_demo(state); return;
        case PendingConfirm::NewBlank: flows::new_blank_session(state); return;
        case PendingConfirm::OpenPath:
            // The exchange empties the stored path as it takes it, so one confirmation opens it
            // once; without a path nothing is opened.
            if (auto path = std::exchange(ui.pending_path, std::nullopt)) flows::open_path_now(state, std::move(*path));
            return;
        case PendingConfirm::None: return;
    }
}

}  // namespace

void carry_out_pending(AppState& state) { carry_out(state, state.committed_ui.pending_confirm); }

// The path goes along with the question, so a later ConfirmOpen finds nothing to open.
void cancel_pending(AppState& state) {
    state.committed_ui.pending_path.reset();
    state.committed_ui.pending_confirm = PendingConfirm::None;
}

// A new case must choose its exit: break for a change the player has to follow and that makes the
// session unsaved, return for everything else. Cases that change stored settings save them
// themselves.
void apply_action(AppState& state, const Action& action) {
    Session& s = state.session;
    UiState& ui = state.committed_ui;
    using T = ActionTag;
    switch (action.tag) {
        case T::ClearStartup: ui.startup_open = 0; return;
        case T::NewBlank:
            if (s.dirty) ui.pending_confirm = PendingConfirm::NewBlank;
            else flows::new_blank_session(state);
            return;
        case T::LoadDemo:
            if (s.dirty) ui.pending_confirm = PendingConfirm::LoadDemo;
            else flows::load_demo(state);
            return;
        case T::OpenAudioDialog: flows::open_audio_from_dialog(state); return;
        case T::OpenProjectDialog: flows::open_project_from_dialog(state); return;
        case T::OpenAudioPath:
        case T::OpenProjectPath:
            ui.startup_open = 0;
            flows::open_path(state, action.text);
            return;
        case T::Save: flows::save_or_save_as(state, false); return;
        case T::SaveAs: flows::save_or_save_as(state, true); return;
        case T::Export: flows::export_project(state, action.a); return;
        case T::Quit:
            if (s.dirty) ui.pending_confirm = PendingConfirm::Quit;
            else state.quit = true;
            return;
        case T::ConfirmQuit: carry_out(state, PendingConfirm::Quit); return;
        case T::ConfirmDemo: carry_out(state, PendingConfirm::LoadDemo); return;
        case T::ConfirmNew: carry_out(state, PendingConfirm::NewBlank); return;
        case T::ConfirmOpen: carry_out(state, PendingConfirm::OpenPath); return;
        case T::CancelPending: cancel_pending(state); return;
        case T::SavePending:
        {
            if (ui.pending_confirm == PendingConfirm::None) return;
            // The ticket is noted before saving, so that a job already running is not mistaken for
            // the save started here.
            const std::optional<JobTicket> running =
                state.current_job ? std::optional<JobTicket>(state.current_job->ticket) : std::nullopt;
            flows::save_or_save_as(state, false);
            // No save under way (the file dialog cancelled, a job running, nothing to save
            // from): the question is over and nothing is lost.
            CurrentJob* job = state.current_job ? &*state.current_job : nullptr;
            // Only a new job that is a file save keeps the question open, to be carried out after
            // it.
            if (job && job->ticket != running && job->file && job->file->operation == FileOperation::Save)
                job->then_pending = true;
            else cancel_pending(state);
            return;
        }
        case T::PlayPause: play_pause(state); return;
        case T::Stop:
            state.play_on_lane = false;
            mix::stop_playback(state.playback);
            s.playback.status = 0;
            s.playback.position_ms = 0;
            return;
        case T::Seek: {
            const auto snap = mix::seek_playback(state.playback, std::min(action.v1, session_ns::session_end_ms(s)), s);
            s.playback = snap;
            return;
        }
        case T::LoopToggle: loop_toggle(s); break;
        case T::SetLoopRange: set_loop_range(s, action.v1, action.v2); break;
        case T::LoopSetA: loop_set_a(s); break;
        case T::LoopSetB: loop_set_b(s); break;
        case T::LoopClear: s.loop_region.reset(); break;
        case T::SetSpeed: {
            const double v = action.v1_f64();
            // The speed is held in the session and in its playback state, and both must agree: 3.0
            // becomes 1.5 in each.
            s.speed = std::isfinite(v) ? std::clamp(v, 0.5, 1.5) : 1.0;
            s.playback.speed = s.speed;
            break;
        }
        case T::SetPitch:
            s.pitch_shift = finite_or(action.word_f32(), 0.0f, -6.0f, 6.0f);
            s.playback.pitch_semitones = s.pitch_shift;
            break;
        case T::ResetSpeedPitch:
            s.speed = s.playback.speed = 1.0;
            s.pitch_shift = s.playback.pitch_semitones = 0.0f;
            break;
        case T::SetChannelGain: lane(s, action.a).gain = finite_or(action.word_f32(), 1.0f, 0.0f, 2.0f); break;
        case T::ToggleMute: {
            MixLane& l = lane(s, action.a);
            l.muted = !l.muted;
            // Muting drops the lane's solo, and soloing drops its mute, so a toggle never leaves a
            // lane with both.
            if (l.muted) l.soloed = false;
            break;
        }
        case T::ToggleSolo: {
            MixLane& l = lane(s, action.a);
            l.soloed = !l.soloed;
            if (l.soloed) l.muted = false;
            break;
        }
        case T::SetMasterGain:
            s.master_volume = finite_or(action.word_f32(), 1.0f, 0.0f, 2.0f);
            s.playback.master_volume = s.master_volume;
            break;
        case T::MixPreset: mix_preset(s, action.a); break;
        case T::StartAnalysis: flows::start_analysis(state); return;
        case T::CancelJob:
            // Only signals the job to stop; current_job is not cleared here.
            if (state.current_job && state.current_job->cancel) sync_core::cancel_token_fire(*state.current_job->cancel);
            return;
        case T::AuditionNote:
            if (state.settings.audition_on_edit) edit::request_note_audition(state, action.word, action.a, action.b);
            return;
        case T::ToggleAuditionOnEdit:
            state.settings.audition_on_edit = !state.settings.audition_on_edit;
            save_settings_now(state);
            return;
        case T::ToggleAutoSeparate:
            state.settings.auto_separate_bass = !state.settings.auto_separate_bass;
            save_settings_now(state);
            return;
        // Zoom is a matter of view, so it returns without marking the session unsaved.
        case T::SetZoom: {
            const float z = action.word_f32();
            s.zoom = std::isfinite(z) ? std::clamp(z, 1.0f, 48.0f) : 1.0f;
            return;
        }
        case T::SetViewStart: set_view_start(s, action.v1); return;
        case T::FitTimeline:
            s.zoom = 1.0f;
            s.scroll_ms = 0;
            return;
        case T::ToggleFollow:
            s.follow_playhead = !s.follow_playhead;
            save_settings_now(state);
            return;
        case T::SetChordDisplay:
            s.chord_display = action.a == 1 ? session_ns::ChordDisplayMode::Degree : session_ns::ChordDisplayMode::Absolute;
            save_settings_now(state);
            return;
        case T::SetAppearance:
            state.appearance = action.appearance_word();
            state.theme_pending = true;
            save_settings_now(state);
            return;
        case T::SetLocale:
            // Checked before the cast, so an unknown number leaves the locale and the saved
            // settings unchanged.
            if (action.a >= locale_count) return;
            state.settings.locale = static_cast<Locale>(action.a);
            save_settings_now(state);
            return;
        case T::ShowSettings: ui.settings_open = action.a; return;
        case T::ShowAbout: ui.about_open = action.a; return;
        case T::ShowExport: ui.export_open = action.a; return;
        case T::ShowShortcuts: ui.shortcuts_open = action.a; return;
        case T::DismissToast: dismiss_toast(state, action.v1); return;
        default:
            if (static_cast<std::uint8_t>(action.tag) >= 34 && static_cast<std::uint8_t>(action.tag) <= 64)
                edit::apply_edit_action(state, action);
            // Any other value names no operation.
            return;
    }
    common_tail(state);
}

void apply_actions(AppState& state, ActionList& actions) {
    // Order counts, as each action sees the state the one before it left: a zoom set earlier in
    // the list decides the window that SetViewStart tests. The list itself is not emptied.
    for (const Action& action : actions) apply_action(state, action);
}

}  // namespace murrel_quindle::state
