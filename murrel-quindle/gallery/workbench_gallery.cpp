// The workbench gallery: the whole window's workbench fed a hand-made frame (the demo groove,
// a selection, meters from the session), in light or dark, with the actions it pushes
// logged and the transport and mixer ones applied to the session so scripts can walk it.

#include <cstdlib>
#include <set>
#include <sstream>

#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/infra/playback/mix/meters.hpp"
#include "murrel-quindle/views/action_text.hpp"
#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "ui-toolkit-gallery/gallery.hpp"
#include "view_frame.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
using namespace murrel_quindle::views;
namespace sess = murrel_quindle_engine::domain::session;

// Scene that owns a session, a selection and view state, and plays the part of the application
// around the workbench panel. Each ui pass builds a FrameView from the session, draws title bar,
// status strip and panel, and collects the actions they push. A kept pass then logs those actions
// and applies the supported ones, so the next pass draws the changed session. Script commands
// change the locale and selection directly, without going through actions.
class WorkbenchScene : public gallery::Scene {
public:
    // With empty set, the session keeps its defaults and the selection word is ignored.
    WorkbenchScene(Context& ctx, bool dark, std::string selection, Locale locale, bool empty) : ctx_(ctx), locale_(locale) {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::i18n::set_language(ctx, murrel_quindle::state::locale_to_language(locale));
        const auto word = zelo_kit::theme::AppearanceWord::make(true, false, dark ? 2 : 1, 0);
        zelo_kit::theme::install_theme(zelo_kit::theme::builtin_palette(word, std::nullopt), ctx);
        ctx.set_theme_preference(dark ? ThemePreference::dark : ThemePreference::light);
        if (!empty) {
            session_ = murrel_quindle_engine::infra::decode::build_demo_groove();
            // The playhead at 6200 ms falls inside the loop region of 4286 to 8571 ms set below,
            // and status 1 is the value ui() treats as playing.
            session_.playback.position_ms = 6200;
            session_.playback.status = 1;
            session_.has_stems = true;
            session_.loop_region = sess::LoopRegion{4286, 8571, true};
            // Has to follow the building of the groove, because select() looks up note ids in
            // session_.notes.
            select(selection);
        }
    }

    // "locale N" (the settings order, 0 English ... 9 Russian) and "select one|multi|none".
    bool command(const std::string& args) override {
        std::istringstream in(args);
        std::string what, value;
        in >> what >> value;
        if (what == "locale") {
            const int n = std::atoi(value.c_str());
            // atoi turns an empty string into 0, which would switch to locale 0, so a missing
            // value is refused first. The range check must come before the cast to Locale.
            if (value.empty() || n < 0 || n >= int(murrel_quindle::state::locale_count)) return false;
            locale_ = Locale(n);
            zelo_kit::i18n::set_language(ctx_, murrel_quindle::state::locale_to_language(locale_));
            return true;
        }
        if (what == "select" && (value == "one" || value == "multi" || value == "none")) {
            select(value);
            return true;
        }
        return false;
    }

    void ui(Context& ctx) override {
        std::array<float, 7> levels{};
        if (session_.playback.status == 1) {
            // The meters work on a copy of the phase that only pass 0 stores back, so extra passes
            // in the same frame do not move the animation on again.
            float phase = phase_;
            levels = murrel_quindle_engine::infra::playback::mix::playback_meter_levels(session_, phase).values;
            if (ctx.pass_in_frame() == 0) phase_ = phase;
        }
        FrameView view = songs::frame_of(session_, selection_, locale_, ctx.pass_in_frame() == 0);
        view.meter_levels = levels;
        // Undo state is fixed for display: the scene keeps no history, and an Undo action is
        // logged without changing the session.
        view.can_undo = true;
        view.undo_label = "Move notes";
        view.audition_on_edit = true;
        ActionList actions;
        // The panel edits this copy, which replaces block_ only once the pass is kept.
        ViewBlock block = block_;
        show_root(ctx, [&](Ui& root) {
            root.set_spacing({8, 0});
            const auto pal = zelo_kit::theme::current_theme(root);
            bool glyph = false;
            const bool close = window_title_bar(
                root, {pal.background, pal.text, pal.text_muted, pal.accent, pal.border}, {},
                [&](Ui& cap, bool& clicked) {
                    const Response g = app_glyph_badge(cap);
                    clicked = g.clicked();
                    const auto name = zelo_kit::primitives::layout_text(cap.painter(), "Murrel Quindle", prop(13));
                    const Response n = cap.allocate_exact_size(name->size, Sense::hover());
                    zelo_kit::primitives::paint_galley(cap.painter(), name, n.rect.min, pal.text);
                    // The width taken up, from the left edge of the badge to the right edge of the
                    // name, spacing included.
                    return n.rect.max.x - g.rect.min.x;
                },
                glyph, {});
            // Quit has no case in apply(), so closing here only leaves a log entry.
            if (close) push_action(actions, Action::of(ActionTag::Quit));
            // The status bar sits below the title bar.
            const Rect bar = root.allocate_space({root.available_size().x, 26});
            root.painter().rect_filled(bar, Rounding::same(0), pal.panel);
            root.painter().line({bar.min.x, bar.max.y}, {bar.max.x, bar.max.y}, {1, pal.border});
            Ui central = root.child({{bar.min.x, bar.max.y}, root.max_rect().max}, Layout::top_down(), root.make_id("central"));
            show_workbench_panel(central, view, actions, block);
        });
        // A discarded pass will be drawn again, so its view state and actions are dropped;
        // otherwise one click could be logged and applied twice.
        if (ctx.will_discard()) return;
        block_ = block;
        for (const auto& a : actions) {
            note(describe_action(a));
            apply(a);
        }
        // Checked after the actions, so a PlayPause from this pass already counts. While playing
        // this asks for about 30 frames a second; when paused it requests none.
        if (session_.playback.status == 1) ctx.request_repaint_after(0.033);
    }

private:
    // Replaces the selection by note position: "multi" takes indices 3, 4 and 5 as far as they
    // exist, so five notes give two ids, and "one" takes index 5 and needs at least six notes.
    // Other words, "none" and the empty string among them, leave nothing selected.
    void select(const std::string& selection) {
        selection_.clear();
        if (selection == "multi") {
            for (std::size_t i = 3; i < 6 && i < session_.notes.size(); ++i) selection_.insert(session_.notes[i].id);
        } else if (selection == "one" && session_.notes.size() > 5) {
            selection_.insert(session_.notes[5].id);
        }
    }
    // Payloads must be read as the action's builder packed them: speed is a double in v1, while
    // pitch and gains are floats in the bits of word.
    void apply(const Action& a) {
        switch (a.tag) {
            case ActionTag::SetSpeed: session_.speed = a.v1_f64(); break;
            case ActionTag::SetPitch: session_.pitch_shift = a.word_f32(); break;
            case ActionTag::ResetSpeedPitch:
                session_.speed = 1;
                session_.pitch_shift = 0;
                break;
            case ActionTag::PlayPause: session_.playback.status = session_.playback.status == 1 ? 0 : 1; break;
            case ActionTag::ToggleMute: lane(a.a).muted = !lane(a.a).muted; break;
            case ActionTag::ToggleSolo: lane(a.a).soloed = !lane(a.a).soloed; break;
            case ActionTag::SetChannelGain: lane(a.a).gain = a.word_f32(); break;
            case ActionTag::SetMasterGain: session_.master_volume = a.word_f32(); break;
            // The ids are the whole new selection, so they replace the old set instead of adding
            // to it.
            case ActionTag::SelectNote: selection_ = a.ids; break;
            case ActionTag::ClearSelection: selection_.clear(); break;
            case ActionTag::SetFret:
            case ActionTag::AdjustVelocity:
            case ActionTag::AdjustDuration:
                // The three edits share one pass over the notes; an empty selection changes
                // nothing.
                for (auto& n : session_.notes) {
                    if (!selection_.contains(n.id)) continue;
                    if (a.tag == ActionTag::SetFret) n.fret = std::uint8_t(a.a);
                    if (a.tag == ActionTag::AdjustVelocity) n.velocity = std::uint8_t(a.a);
                    // The start stays put and only the end moves: a start of 1000 ms with v1 of
                    // 250 ends at 1250.
                    if (a.tag == ActionTag::AdjustDuration) n.end_ms = n.start_ms + a.v1;
                }
                break;
            default: break;
        }
    }
    // Returns a reference so that callers write straight into the session. Indices above 1 all map
    // to the synth lane.
    sess::MixLane& lane(std::uint64_t i) {
        return i == 0 ? session_.bass_lane : i == 1 ? session_.backing_lane : session_.synth_lane;
    }

    // Held by reference for later locale commands, so the context must outlive the scene.
    Context& ctx_;
    Locale locale_ = Locale::En;
    sess::Session session_;
    NoteIdSet selection_;
    ViewBlock block_;
    float phase_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, gallery::SceneFactory> scenes;
    const auto add = [&](std::string name, bool dark, std::string selection, Locale locale, bool empty) {
        // Captures by value, since the factory runs after add() has returned and its parameters
        // are gone.
        scenes[name] = [=](Context& ctx) { return std::make_unique<WorkbenchScene>(ctx, dark, selection, locale, empty); };
    };
    add("workbench-light", false, "one", Locale::En, false);
    add("workbench-dark", true, "one", Locale::En, false);
    add("workbench-multi-dark", true, "multi", Locale::En, false);
    // The empty selection word keeps the demo groove but selects no note.
    add("workbench-summary-light", false, "", Locale::En, false);
    add("workbench-empty-dark", true, "", Locale::En, true);
    add("workbench-german-light", false, "one", Locale::De, false);
    return gallery::run_gallery(argc, argv, scenes);
}
