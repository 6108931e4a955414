// The views' test gallery: the timeline canvas above the piano roll over a hand-made session,
// with the frame's actions applied to it as the application would (selection, note moves,
// resize, delete, undo, loop, zoom and scroll), and every action and the resulting state
// written to the log.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "murrel-quindle/views/action_text.hpp"
#include "murrel-quindle/views/dock/pianoroll.hpp"
#include "murrel-quindle/views/timeline/canvas.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/note/undo.hpp"
#include "ui-toolkit-gallery/gallery.hpp"
#include "ui-toolkit/area.hpp"
#include "view_frame.hpp"
#include "view_songs.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
using namespace murrel_quindle::views;
namespace note_ops = murrel_quindle_engine::domain::note;

// Owns the session and plays the application's part for the two panels. The panels do not edit the
// session: they draw from a frame record and report actions, which ui() applies once the pass is
// known to count. Each change is logged with a digest, so two runs can be compared by their logs.
class ViewsScene : public ui_toolkit::gallery::Scene {
public:
    ViewsScene(Context& ctx, bool dark, std::size_t notes, std::uint64_t duration, std::size_t chords, float zoom,
               bool lead_in = false)
        : dark_(dark) {
        zelo_kit::fonts::install_fonts(ctx);
        ctx.set_theme_preference(dark ? ThemePreference::dark : ThemePreference::light);
        session_ = lead_in ? songs::lead_in_song() : songs::make_song(notes, duration, chords);
        session_.zoom = zoom;
        session_.loop_region = murrel_quindle_engine::domain::session::LoopRegion{1000, 2500, true};
        // The duration argument places the playhead even for the lead-in song: 16000 gives 5533,
        // and the lead-in scene's 0 gives 200.
        session_.playback.position_ms = duration / 3 + 200;
        selection_ = {"note-3"};
        block_.startup_open = 0;  // no startup dialog in the gallery
        // Logs the untouched notes' digest as the baseline for later state lines.
        note("digest " + digest());
    }

    void ui(Context& ctx) override {
        const auto word = zelo_kit::theme::AppearanceWord::make(true, false, dark_ ? 2 : 1, 0);
        zelo_kit::theme::install_theme(zelo_kit::theme::builtin_palette(word, std::nullopt), ctx);
        // The panels change a copy of the view state, so a discarded pass leaves block_ as it was.
        ViewBlock work = block_;
        ActionList actions;
        const FrameView view = songs::frame_of(session_, selection_, Locale::En, ctx.pass_in_frame() == 0);
        show_root(ctx, [&](Ui& root) {
            const Rect screen = root.max_rect();
            // The timeline takes the top 260 units and the piano roll starts at 272, leaving a gap
            // of 12 between them.
            Ui top = root.child(Rect{screen.min, {screen.max.x, screen.min.y + 260}}, Layout::top_down(), Id::from_name("mq-tl"));
            timeline_canvas(top, view, work, actions, 260);
            Ui bottom = root.child(Rect{{screen.min.x, screen.min.y + 272}, screen.max}, Layout::top_down(), Id::from_name("mq-roll"));
            piano_roll_panel(bottom, view, work, actions);
        });
        // The keys are read after both panels have run, so a panel gets the first chance to
        // consume them.
        const bool del = ctx.input([](InputState& in) { return in.consume_key({}, Key::delete_key); });
        const bool undo = ctx.input([](InputState& in) { return in.consume_key(Modifiers::command_key(), Key::z); });
        // A discarded pass is run again, so committing here would apply its actions twice.
        if (ctx.will_discard()) return;
        block_ = std::move(work);
        // Actions wait until both panels are drawn; both therefore see the same session within a
        // pass.
        for (const Action& a : actions) apply(a);
        if (del) delete_selected();
        if (undo) undo_edit();
        if (!actions.empty() || del || undo) log_state();
    }

private:
    // Folds the notes into one 64-bit value by xor and multiply, with unsigned overflow wrapping
    // as intended. The order of notes matters, and so does every field mixed in below; technique
    // and fret are left out, so a change to those alone does not show.
    std::string digest() const {
        std::uint64_t h = 1469598103934665603ull;
        const auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        for (const auto& n : session_.notes) {
            // The cast makes bytes above 127 mix the same whether char is signed or not.
            for (char c : n.id) mix(static_cast<unsigned char>(c));
            mix(n.start_ms);
            mix(n.end_ms);
            mix(static_cast<std::uint64_t>(n.pitch));
            mix(n.string);
            mix(n.velocity);
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
    // Writes the note count, the selection and the selected notes in full; the digest stands for
    // the rest. In the 16-note scene the first selected note reads note-3=2000-2800:p40:s1.
    void log_state() {
        std::ostringstream o;
        o << "state notes=" << session_.notes.size() << " sel={";
        bool first = true;
        for (const auto& id : selection_) {
            o << (first ? "" : ",") << id;
            first = false;
        }
        o << "}";
        for (const auto& n : session_.notes)
            if (selection_.contains(n.id))
                o << " " << n.id << "=" << n.start_ms << "-" << n.end_ms << ":p" << n.pitch << ":s" << n.string;
        if (session_.loop_region) o << " loop=" << session_.loop_region->start_ms << "-" << session_.loop_region->end_ms;
        o << " digest " << digest();
        note(o.str());
    }
    // Stores the notes, selection and tuning as they are now, so it has to be called before the
    // edit it belongs to.
    void push_undo(const char* label) { note_ops::push_undo_entry(history_, label, session_.notes, selection_, session_.tuning); }
    template <class F>
    void edit_selected(const char* label, F&& fn) {
        // The entry must be recorded before the loop overwrites the notes. Sorting comes last
        // because fn may move starts, and the selection survives it because it holds ids, not
        // positions.
        push_undo(label);
        for (auto& n : session_.notes)
            if (selection_.contains(n.id)) n = fn(n);
        note_ops::sort_notes_by_start(session_.notes);
    }
    void delete_selected() {
        // With nothing selected, neither the log nor the undo history gets an entry.
        if (selection_.empty()) return;
        note("DeleteNotes");
        push_undo("Delete notes");
        // The selection decides what is erased, so it can be cleared only afterwards.
        std::erase_if(session_.notes, [&](const auto& n) { return selection_.contains(n.id); });
        selection_.clear();
    }
    void undo_edit() {
        note("Undo");
        // Undo restores the selection along with the notes. With no entry to undo, the session
        // stays as it is.
        if (auto e = note_ops::undo_note_edit(history_, session_.notes, selection_, session_.tuning)) {
            session_.notes = e->notes;
            selection_ = e->selection;
        }
    }
    void apply(const Action& a) {
        note(describe_action(a));
        // Taken before the edit, so all notes moved by one action get the same limit.
        const std::uint64_t end = murrel_quindle_engine::domain::session::session_end_ms(session_);
        const auto tuning = session_.tuning;
        switch (a.tag) {
            case ActionTag::SelectNote: selection_ = a.ids; break;
            case ActionTag::ClearSelection: selection_.clear(); break;
            case ActionTag::Seek: session_.playback.position_ms = a.v1; break;
            case ActionTag::SetLoopRange: session_.loop_region = {a.v1, a.v2, true}; break;
            case ActionTag::LoopClear: session_.loop_region.reset(); break;
            case ActionTag::SetZoom: session_.zoom = a.word_f32(); break;
            case ActionTag::SetViewStart: session_.scroll_ms = a.v1; break;
            // Both moves shift time by v1. This one reads the word as a pitch change, the next one
            // as a number of strings.
            case ActionTag::MoveNotes:
                edit_selected("Move notes", [&](const auto& n) {
                    return note_ops::transpose_note(note_ops::move_note(n, a.v1_i64(), end), a.word_i32(), tuning);
                });
                break;
            case ActionTag::MoveNotesBy:
                edit_selected("Move notes", [&](const auto& n) {
                    return note_ops::shift_note_string(note_ops::move_note(n, a.v1_i64(), end), a.word_i32(), tuning);
                });
                break;
            // Finds its note by id, not by selection. The end stays at least 25 ms after the
            // start: a note at 2000 dragged to 1990 ends at 2025. The start does not change, so no
            // sorting is needed.
            case ActionTag::ResizeNote:
                push_undo("Resize note");
                for (auto& n : session_.notes)
                    if (n.id == a.text) n.end_ms = std::max(a.v1, n.start_ms + 25);
                break;
            // Here v1 is the start and v2 the length. The id follows the note count, so the first
            // note added to 16 is note-116. It becomes the selection, replacing the old one.
            case ActionTag::AddNoteAtPitch: {
                note_ops::BassNote n;
                n.id = "note-" + std::to_string(session_.notes.size() + 100);
                n.start_ms = a.v1;
                n.end_ms = a.v1 + a.v2;
                n.pitch = a.word_i32();
                n.velocity = 100;
                session_.notes.push_back(n);
                note_ops::sort_notes_by_start(session_.notes);
                selection_ = {n.id};
                break;
            }
            case ActionTag::SetVelocity:
                // An undo entry is recorded only when b is set; velocity actions without it change
                // the note under the entry already there.
                if (a.b) push_undo("Drag velocity");
                for (auto& n : session_.notes)
                    if (n.id == a.text) n.velocity = std::clamp<std::uint8_t>(a.a, 1, 127);
                break;
            case ActionTag::DeleteNotes: delete_selected(); break;
            default: break;  // auditions and the rest only show in the log
        }
    }

    bool dark_;
    murrel_quindle_engine::domain::session::Session session_;
    NoteIdSet selection_;
    // View state kept from one frame to the next; ui() replaces it after a pass that counts.
    ViewBlock block_;
    note_ops::UndoHistory history_;
};

}  // namespace

int main(int argc, char** argv) {
    using Factory = ui_toolkit::gallery::SceneFactory;
    // Binds a scene's numbers into a factory. The inner lambda captures by value because it
    // outlives this call.
    const auto make = [](bool dark, std::size_t notes, std::uint64_t duration, std::size_t chords, float zoom) -> Factory {
        return [=](Context& ctx) { return std::make_unique<ViewsScene>(ctx, dark, notes, duration, chords, zoom); };
    };
    // The map holds factories, so a scene and its song are built only when its factory is called.
    // The 2000-note scenes last ten minutes and start at zoom 24. The lead-in scene passes zeros
    // because its song has fixed contents.
    const std::map<std::string, Factory> scenes = {
        {"views-16-light", make(false, 16, 16000, 8, 1)},
        {"views-16-dark", make(true, 16, 16000, 8, 1)},
        {"views-2000-light", make(false, 2000, 600000, 300, 24)},
        {"views-2000-dark", make(true, 2000, 600000, 300, 24)},
        {"views-leadin-dark", [](Context& ctx) { return std::make_unique<ViewsScene>(ctx, true, 0, 0, 0, 1.0f, true); }},
    };
    return ui_toolkit::gallery::run_gallery(argc, argv, scenes);
}
