/*
 * Turns the key presses of one frame into a list of actions for the caller to apply later. The
 * Context overload gathers the input with frame_key_events and hands it to the other overload,
 * which reads AppState but writes only to UiState and the returned list. A press passes a fixed
 * series of gates: open dialog or keyboard-opened menu, text focus, Ctrl chords, Escape, running
 * job, then the plain keys. Since nothing is applied here, the presses of one frame are judged
 * against the same session, selection and clipboard.
 */
#include "murrel-quindle/state/actions/shortcuts.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "murrel-quindle/views/timeline/viewport.hpp"

namespace murrel_quindle::state {

using ui_toolkit::Key;

namespace {

// Relies on the ten digit keys being consecutive in Key, starting at num0, so the distance from
// num0 is the digit itself.
std::optional<int> digit_of(Key key) {
    const int k = static_cast<int>(key), zero = static_cast<int>(Key::num0);
    if (k >= zero && k <= zero + 9) return k - zero;
    return std::nullopt;
}

// Time step in milliseconds for moving notes with the arrows. Shift gives a fixed 10; otherwise
// the grid step is rounded and never falls below 10, so a step of 125.4 gives 125 and one of 6
// gives 10.
std::int64_t nudge_step(const Session& s, bool shift) {
    if (shift) return 10;
    const auto step = engine::domain::note::grid_step_ms(s.grid, s.tempo_bpm);
    return std::max<std::int64_t>(10, std::llround(step.step_ms));
}

void fret_digit(ActionList& out, UiState& ui, int digit, double now) {
    // A digit joins the number being typed if it comes less than 0.9 seconds after the last one. A
    // clock that went backwards gives a negative difference and starts a new number.
    const bool continues = ui.last_fret_digit_time && now - *ui.last_fret_digit_time >= 0 &&
                           now - *ui.last_fret_digit_time < 0.9;
    if (!continues) ui.fret_digit_text.clear();
    ui.fret_digit_text.push_back(static_cast<char>('0' + digit));
    int value = 0;
    // The cap keeps the product small however long the text grows (leading zeros can pile up),
    // while 1000 is still far enough over the limit to be turned down below.
    for (char c : ui.fret_digit_text) value = std::min(value * 10 + (c - '0'), 1000);
    // Frets stop at 24, so a digit that would pass this starts a new number: 1, 2, 5 typed quickly
    // gives 1, then 12, then 5 instead of 125.
    if (value >= 25) {
        ui.fret_digit_text = std::string(1, static_cast<char>('0' + digit));
        value = digit;
    }
    // Sent at each digit without waiting for a second one, so typing 12 sets fret 1 first and then
    // 12. The value is below 25 here and fits the byte.
    push_action(out, Action::of(ActionTag::SetFret).with_a(static_cast<std::uint8_t>(value)));
    ui.last_fret_digit_time = now;
}

// The note before or after the selection in time (from the playhead when nothing is selected):
// how the keyboard picks one note to edit.
void step_note(ActionList& out, const AppState& state, int direction) {
    // Sorts indices instead of the notes, because the session is const here and its own order must
    // stay. Notes that start together go from low to high pitch, so the keys walk through a chord
    // note by note.
    const auto& notes = state.session.notes;
    std::vector<std::size_t> order(notes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        if (notes[a].start_ms != notes[b].start_ms) return notes[a].start_ms < notes[b].start_ms;
        return notes[a].pitch < notes[b].pitch;
    });
    std::optional<std::size_t> at;  // position in `order`
    std::optional<std::size_t> first_selected, last_selected;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (state.selection.contains(notes[order[k]].id)) {
            // Both ends of a multiple selection are kept: going right leaves from the last
            // selected note, going left from the first.
            if (!first_selected) first_selected = k;
            last_selected = k;
        }
    // At either end the end note is picked again (and heard again), so the keys never go dead.
    if (last_selected) {
        // With five notes and positions 1 and 3 selected, right picks 4 and left picks 0.
        at = direction > 0 ? std::min(*last_selected + 1, order.size() - 1) : (*first_selected == 0 ? 0 : *first_selected - 1);
    } else if (!order.empty()) {
        const std::uint64_t playhead = state.session.playback.position_ms;
        // k becomes the first note at or after the playhead. With notes at 500, 1000 and 1500 and
        // the playhead at 1000, k is 1: right picks the note at 1000 and left the one at 500.
        std::size_t k = 0;
        while (k < order.size() && notes[order[k]].start_ms < playhead) ++k;
        at = direction > 0 ? std::min(k, order.size() - 1) : (k == 0 ? 0 : k - 1);
    }
    // Empty only when the session has no notes; the clamps above need at least one.
    if (!at) return;
    const auto& note = notes[order[*at]];
    push_action(out, Action::of(ActionTag::SelectNote).with_ids({note.id}));
    push_action(out, Action::of(ActionTag::Seek).with_v1(note.start_ms));
    // The picked note comes into view, as the playhead does when it follows.
    if (auto start = views::follow_playhead_view_start(views::timeline_viewport(state.session), note.start_ms))
        push_action(out, Action::of(ActionTag::SetViewStart).with_v1(*start));
    // A negative pitch is raised to 0 first, since the unsigned cast would turn it into a huge
    // number.
    push_action(out, Action::of(ActionTag::AuditionNote)
                         .with_u32(static_cast<std::uint32_t>(std::max(note.pitch, 0)))
                         .with_a(note.velocity)
                         .with_b(static_cast<std::uint8_t>(note.technique)));
}

}  // namespace

// Copies what the shortcuts need out of the context, so the decision itself works on plain data.
// Releases are dropped; repeats are kept, and each shortcut decides whether it accepts them.
FrameKeys frame_key_events(ui_toolkit::Context& ctx) {
    FrameKeys keys;
    ctx.input([&](ui_toolkit::InputState& input) {
        for (const ui_toolkit::Event& e : input.events())
            if (const auto* k = std::get_if<ui_toolkit::KeyEvent>(&e); k && k->pressed) keys.presses.push_back(*k);
        keys.modifiers = input.modifiers();
        keys.now = input.time();
    });
    keys.text_focus = ctx.wants_keyboard_input();
    return keys;
}

namespace {
// Works on a copy of the frame's modifiers, so what one press held does not leak into the next
// press of the same frame.
ui_toolkit::Modifiers with_held(ui_toolkit::Modifiers frame, const ui_toolkit::Modifiers& press) {
    frame.alt = frame.alt || press.alt;
    frame.ctrl = frame.ctrl || press.ctrl;
    frame.shift = frame.shift || press.shift;
    frame.command = frame.command || press.command;
    return frame;
}
}  // namespace

ActionList keyboard_shortcuts(const FrameKeys& keys, const AppState& state, UiState& ui) {
    ActionList out;
    if (ui.any_dialog_open()) return out;
    // The note menu the keyboard opened holds the keys, as a dialog does: the arrows walk its
    // rows instead of moving the notes.
    if (ui.timeline.context_menu_note && ui.timeline.context_menu_keys) return out;
    const Session& s = state.session;
    // Read once for the frame. The pushed actions have not run yet, so Ctrl+A followed by Delete
    // within one frame still sees the old selection.
    const bool busy = is_busy(state);
    const bool empty = !session_has_content(s);
    const bool notes = !s.notes.empty();
    const bool selection = !state.selection.empty();
    const bool clipboard = !state.clipboard.empty();
    using T = ActionTag;
    for (const ui_toolkit::KeyEvent& e : keys.presses) {
        // A press carries the modifiers held when it happened; the frame's state may already
        // have moved on (press and release of a chord within one frame).
        const auto m = with_held(keys.modifiers, e.modifiers);
        const bool fresh = !e.repeat;
        // A field being typed in keeps its keys; what it leaves with Ctrl (it takes its own
        // select, copy, paste and the undo of its typing) is the window's.
        if (keys.text_focus && !m.command) continue;
        if (m.command) {
            // Tested before the repeat check, so holding Ctrl and an arrow keeps stepping from
            // note to note.
            if ((e.key == Key::left || e.key == Key::right) && !busy) {
                step_note(out, state, e.key == Key::right ? 1 : -1);
                continue;
            }
            if (!fresh) continue;
            // Comes before the busy check, so quitting also works while a job runs.
            if (e.key == Key::q) {
                push_action(out, T::Quit);
                continue;
            }
            if (busy) continue;
            switch (e.key) {
                case Key::comma:
                    ui.settings_open = 1;
                    push_action(out, Action::of(T::ShowSettings).with_a(1));
                    break;
                case Key::a: if (notes) push_action(out, T::SelectAll); break;
                case Key::c: if (selection) push_action(out, T::CopyNotes); break;
                case Key::d: if (selection) push_action(out, T::DuplicateNotes); break;
                case Key::e:
                    if (!empty) {
                        ui.export_open = 1;
                        push_action(out, Action::of(T::ShowExport).with_a(1));
                    }
                    break;
                case Key::n: push_action(out, T::NewBlank); break;
                case Key::o: push_action(out, m.shift ? T::OpenProjectDialog : T::OpenAudioDialog); break;
                case Key::s: if (!empty) push_action(out, m.shift ? T::SaveAs : T::Save); break;
                case Key::v: if (clipboard) push_action(out, T::PasteNotes); break;
                case Key::x: if (selection) push_action(out, T::CutNotes); break;
                case Key::y: push_action(out, T::Redo); break;
                case Key::z: push_action(out, m.shift ? T::Redo : T::Undo); break;
                default: break;
            }
            // A Ctrl chord ends here even if it matched nothing; otherwise Ctrl+F would fit the
            // timeline and Ctrl with a digit would set a fret.
            continue;
        }
        // Also works while busy. Clearing the digits makes the next one start a new fret number
        // even within the 0.9 seconds.
        if (e.key == Key::escape) {
            if (!fresh) continue;
            ui.fret_digit_text.clear();
            ui.timeline.context_menu_note.reset();
            push_action(out, T::ClearSelection);
            continue;
        }
        if (busy) continue;
        switch (e.key) {
            case Key::down:
            case Key::up: {
                // Up and Down act once per press, unlike Left and Right below, which also take
                // repeats so a held key keeps nudging.
                if (!selection || !fresh) break;
                const std::int32_t sign = e.key == Key::up ? 1 : -1;
                // Alt transposes by 1, or by 12 with Shift, and Up is positive. Without Alt the
                // same key moves the notes with the opposite sign, Up being -1, and leaves their
                // time alone.
                if (m.alt) push_action(out, Action::of(T::TransposeNotes).with_i32(sign * (m.shift ? 12 : 1)));
                else push_action(out, Action::of(T::MoveNotesBy).with_i32(-sign).with_v1_i64(0));
                break;
            }
            case Key::left:
            case Key::right: {
                if (!selection) break;
                const std::int64_t step = nudge_step(s, m.shift);
                push_action(out, Action::of(T::MoveNotesBy).with_i32(0).with_v1_i64(e.key == Key::right ? step : -step));
                break;
            }
            case Key::backspace:
            case Key::delete_key: if (selection && fresh) push_action(out, T::DeleteNotes); break;
            case Key::space: if (!empty && fresh) push_action(out, T::PlayPause); break;
            case Key::home: if (!empty && fresh) push_action(out, Action::of(T::Seek).with_v1(0)); break;
            case Key::end:
                if (!empty && fresh)
                    push_action(out, Action::of(T::Seek).with_v1(engine::domain::session::session_end_ms(s)));
                break;
            case Key::slash:
            case Key::question_mark:
                // "?" is Shift and the slash key on most layouts.
                if (fresh && (e.key == Key::question_mark || m.shift)) {
                    ui.shortcuts_open = 1;
                    push_action(out, Action::of(T::ShowShortcuts).with_a(1));
                }
                break;
            case Key::open_bracket: if (!empty && fresh) push_action(out, T::LoopSetA); break;
            case Key::close_bracket: if (!empty && fresh) push_action(out, T::LoopSetB); break;
            case Key::a: if (fresh) push_action(out, T::ToggleAuditionOnEdit); break;
            case Key::f: if (fresh) push_action(out, T::FitTimeline); break;
            case Key::l: if (!empty && fresh) push_action(out, T::LoopToggle); break;
            case Key::q: if (notes && fresh) push_action(out, T::Quantize); break;
            case Key::s: if (selection && fresh) push_action(out, Action::of(T::SwitchStringSamePitch).with_i32(0)); break;
            default:
                // Repeats are refused so that holding 1 does not type 11, and Shift or Alt with a
                // digit is left unused.
                if (auto d = digit_of(e.key); d && selection && fresh && !m.shift && !m.alt) fret_digit(out, ui, *d, keys.now);
                break;
        }
    }
    return out;
}

ActionList keyboard_shortcuts(ui_toolkit::Context& ctx, const AppState& state, UiState& ui) {
    return keyboard_shortcuts(frame_key_events(ctx), state, ui);
}

}  // namespace murrel_quindle::state
