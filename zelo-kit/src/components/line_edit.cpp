/*
 * Runs a single-line text field: show_line_edit loads the state kept under the field's id, turns
 * pointer, key, text, paste and IME input into edits, paints the result and stores the state
 * again. The edits go through a short-lived Editor that works directly on the caller's string and
 * on that state, and takes undo snapshots before the text changes. Positions are byte offsets into
 * UTF-8 text, so the boundary helpers keep caret and anchor off the middle of a character. Scroll,
 * selection, undo history and composition text live in the state, not with the caller.
 */
#include "zelo-kit/components/line_edit.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <variant>

#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/primitives/text.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9) the test is false for C3 and
// true for A9.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Word characters: letters, digits, underscore, and every non-ASCII character (so CJK runs
// and accented words move as words).
bool is_word_byte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }
bool is_space_byte(unsigned char c) { return c == ' ' || c == '\t'; }

// Clamps the offset to the text and moves it back to the start of the character it falls in, so
// offset 1 in "é" becomes 0. The end of the text is itself a valid position.
std::size_t snap_to_boundary(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

// Keys the focused editor keeps: its own editing keys and plain typing keys, so that
// application shortcuts on letters or Space do not fire while the user types.
bool editor_key(const KeyEvent& k) {
    // These keys stay in the event queue, where dialogs, lists or focus movement can still use
    // them.
    switch (k.key) {
        case Key::tab:
        case Key::enter:
        case Key::escape:
        case Key::up:
        case Key::down:
        case Key::page_up:
        case Key::page_down:
        case Key::unknown: return false;
        default: break;
    }
    // Relies on f1 to f12 being consecutive in the Key enum.
    if (k.key >= Key::f1 && k.key <= Key::f12) return false;
    if (k.modifiers.alt) return false;
    // With Ctrl or Command held, only the combinations that Editor::key knows are claimed, so
    // other application shortcuts still work in a focused field.
    if (k.modifiers.ctrl || k.modifiers.command) {
        switch (k.key) {
            case Key::a: case Key::c: case Key::x: case Key::v: case Key::z: case Key::y:
            case Key::left: case Key::right: case Key::home: case Key::end: case Key::backspace: case Key::delete_key:
                return true;
            default: return false;
        }
    }
    // Plain letters are claimed although Editor::key ignores them; the characters themselves
    // arrive as a TextEvent.
    return true;
}

// Decides whether consecutive edits share an undo step; other never merges.
enum class EditKind : std::uint8_t { other, typing, deleting };

// Holds references to the string and state, so both must outlive it. Clipboard commands are only
// collected here; show_line_edit sends them after the events are handled.
struct Editor {
    std::string& text;
    LineEditState& state;
    bool changed = false;
    EditKind last = EditKind::other;
    std::vector<ViewportCommand> commands;

    TextRange& range() { return state.range; }

    // Must run before the text is altered, because it snapshots the text as it stands. When an
    // edit continues a run of the same kind, the snapshot from the start of the run is kept and
    // only redo is dropped.
    void record(EditKind kind) {
        const bool coalesce = kind != EditKind::other && kind == last && !state.undo.empty();
        if (!coalesce) state.push_undo(text, state.range);
        else state.redo.clear();
        last = kind;
    }
    // Replaces the selection, or inserts at the caret when it is empty, and leaves the caret after
    // the new text: "abcd" with 1 to 3 selected and "X" inserted gives "aXd" and caret 2.
    void replace_selection(std::string_view with, EditKind kind) {
        // Nothing to remove and nothing to insert must not leave an empty undo step.
        if (with.empty() && range().empty()) return;
        record(kind);
        const std::size_t b = range().begin(), e = range().end();
        text.replace(b, e - b, with);
        range() = {b + with.size(), b + with.size()};
        changed = true;
    }
    // An existing selection is deleted in place of the span up to the target. At either end of the
    // text the target equals the caret and nothing is recorded.
    void delete_to(std::size_t other, EditKind kind) {
        if (!range().empty()) return replace_selection({}, kind);
        if (other == range().cursor) return;
        // The span is selected before the snapshot is taken, so undoing a Backspace brings the
        // deleted text back selected.
        range().anchor = other;
        replace_selection({}, kind);
    }
    // Leaving the anchor in place is what extends a selection. Resetting the edit kind makes
    // typing after a caret move start a new undo step.
    void move(std::size_t to, bool extend) {
        range().cursor = to;
        if (!extend) range().anchor = to;
        last = EditKind::other;
    }
    // Serves undo and redo alike: the current text goes onto one stack and the newest step of the
    // other replaces it, so the two calls reverse each other.
    void restore(std::vector<LineEditUndoStep>& from, std::vector<LineEditUndoStep>& to) {
        if (from.empty()) return;
        to.push_back({text, range()});
        LineEditUndoStep step = std::move(from.back());
        from.pop_back();
        changed = changed || step.text != text;
        text = std::move(step.text);
        // Snapping uses the restored text, so this has to follow the assignment above.
        range() = {snap_to_boundary(text, step.range.cursor), snap_to_boundary(text, step.range.anchor)};
        last = EditKind::other;
    }
    std::string selected() const { return text.substr(state.range.begin(), state.range.end() - state.range.begin()); }

    void key(const KeyEvent& k) {
        const bool word = k.modifiers.ctrl || k.modifiers.command;
        const bool extend = k.modifiers.shift;
        const std::size_t c = range().cursor;
        switch (k.key) {
            case Key::left:
                // Without Shift, a plain arrow collapses a selection to its edge and does not step
                // further: with 1 to 3 selected, Left goes to 1 and Right to 3.
                if (!extend && !range().empty() && !word) return move(range().begin(), false);
                return move(word ? prev_word_boundary(text, c) : prev_char_boundary(text, c), extend);
            case Key::right:
                if (!extend && !range().empty() && !word) return move(range().end(), false);
                return move(word ? next_word_boundary(text, c) : next_char_boundary(text, c), extend);
            case Key::home: return move(0, extend);
            case Key::end: return move(text.size(), extend);
            case Key::backspace:
                return delete_to(word ? prev_word_boundary(text, c) : prev_char_boundary(text, c), EditKind::deleting);
            case Key::delete_key:
                return delete_to(word ? next_word_boundary(text, c) : next_char_boundary(text, c), EditKind::deleting);
            default: break;
        }
        // What follows are shortcuts; an unmodified letter ends here.
        if (!word) return;
        switch (k.key) {
            case Key::a:
                // The caret comes first in a TextRange, so it lands at the end with the anchor at
                // 0.
                range() = {text.size(), 0};
                last = EditKind::other;
                break;
            case Key::c:
                if (!range().empty()) commands.push_back(viewport_command::CopyText{selected()});
                break;
            case Key::x:
                if (!range().empty()) {
                    commands.push_back(viewport_command::CopyText{selected()});
                    // Recorded as other, so a cut is an undo step of its own.
                    replace_selection({}, EditKind::other);
                }
                break;
            case Key::v: break;  // the shell follows the key with a paste event
            case Key::z:
                if (extend) restore(state.redo, state.undo);
                else restore(state.undo, state.redo);
                break;
            case Key::y: restore(state.redo, state.undo); break;
            default: break;
        }
    }
};

// Measures the prefix laid out as a whole, so the result matches where the painted line puts that
// offset.
float prefix_width(Context& ctx, std::string_view text, std::size_t end, const text::FontId& font) {
    if (end == 0) return 0;
    return primitives::layout_single_line(ctx, text.substr(0, end), font)->size.x;
}

// The character boundary nearest to x (points from the text's start).
std::size_t offset_at(Context& ctx, std::string_view text, float x, const text::FontId& font) {
    // Binary search over the character boundaries, which relies on prefix widths not shrinking as
    // the prefix grows. With boundaries at 0, 8 and 16 points, x = 11 picks the one at 8 and x =
    // 13 the one at 16; a tie goes to the earlier.
    if (x <= 0 || text.empty()) return 0;
    std::vector<std::size_t> stops{0};
    // Ends once the text size itself has been added, so the last stop is the end of the text.
    for (std::size_t i = next_char_boundary(text, 0); stops.back() < text.size(); i = next_char_boundary(text, i)) stops.push_back(i);
    std::size_t lo = 0, hi = stops.size() - 1;
    // Handles clicks past the end, and also establishes that the width at hi is greater than x,
    // which the loop then preserves.
    if (prefix_width(ctx, text, stops[hi], font) <= x) return stops[hi];
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (prefix_width(ctx, text, stops[mid], font) <= x) lo = mid;
        else hi = mid;
    }
    const float a = prefix_width(ctx, text, stops[lo], font), b = prefix_width(ctx, text, stops[hi], font);
    return x - a <= b - x ? stops[lo] : stops[hi];
}

}  // namespace

void LineEditState::push_undo(std::string text, TextRange r) {
    undo.push_back({std::move(text), r});
    // Drops the oldest step once the limit is passed. The redo stack is cleared below because its
    // steps no longer follow from the new text.
    if (undo.size() > line_edit_undo_limit) undo.erase(undo.begin());
    redo.clear();
}

// A field with nothing stored yet starts from a default state, whose has_range flag show_line_edit
// checks.
LineEditState load_line_edit_state(const Context& ctx, Id id) { return ctx.memory_get<LineEditState>(id).value_or(LineEditState{}); }

void store_line_edit_state(Context& ctx, Id id, LineEditState state) { ctx.memory_put(id, std::move(state)); }

// Steps over one whole character; at or past the end it returns the text size, so loops built on
// it stop there.
std::size_t next_char_boundary(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

std::size_t prev_char_boundary(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    if (at == 0) return 0;
    --at;
    while (at > 0 && is_continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

// Skips blanks, then takes either one punctuation character or a run of word characters. In "foo
// bar", offset 3 goes to 8; in "a, b", offset 1 goes to 2, just after the comma.
std::size_t next_word_boundary(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    while (at < text.size() && is_space_byte(byte(at))) at = next_char_boundary(text, at);
    if (at < text.size() && !is_word_byte(byte(at))) return next_char_boundary(text, at);
    while (at < text.size() && is_word_byte(byte(at))) at = next_char_boundary(text, at);
    return at;
}

// Mirror of next_word_boundary, judging by the character before the offset: in "foo bar", offset 4
// passes the space and ends at 0.
std::size_t prev_word_boundary(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    const auto before = [&](std::size_t i) { return static_cast<unsigned char>(text[prev_char_boundary(text, i)]); };
    while (at > 0 && is_space_byte(before(at))) at = prev_char_boundary(text, at);
    if (at > 0 && !is_word_byte(before(at))) return prev_char_boundary(text, at);
    while (at > 0 && is_word_byte(before(at))) at = prev_char_boundary(text, at);
    return at;
}

// Makes text fit for one line: line breaks and tabs become spaces, other ASCII control characters
// vanish, and bytes from 0x80 up pass unchanged so UTF-8 stays intact.
std::string sanitize_line_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Dropping the CR of a CRLF pair leaves its LF to produce a single space, so "a\r\nb"
        // becomes "a b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r' || c == '\t') out.push_back(' ');
        else if (c < 0x20 || c == 0x7F) continue;
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

// One pass of the field. Input is applied before layout and painting, so the scroll offset and
// caret are computed from the edited text. Without a text pointer it works on a temporary string
// that is discarded on return.
Response show_line_edit(Ui& ui, const LineEditOptions& o) {
    Context& ctx = ui.ctx();
    std::string scratch;
    std::string& text = o.text ? *o.text : scratch;
    const bool interactive = o.interactive && ui.enabled();
    Response r = ui.interact(o.rect, o.id, interactive ? Sense::click_and_drag() : Sense::hover());
    LineEditState state = load_line_edit_state(ctx, o.id);
    const std::string before = text;
    // The caller may have changed the string since the last pass, so the stored offsets can be
    // past its end or inside a character.
    state.range = {snap_to_boundary(text, state.range.cursor), snap_to_boundary(text, state.range.anchor)};
    // On first show the caret goes to the end of the text.
    if (!state.has_range) state.range = {text.size(), text.size()}, state.has_range = true;

    const float x0 = o.rect.min.x + o.margin.x;
    const float inner_w = std::max(0.0f, o.rect.width() - 2 * o.margin.x);
    const bool window_focused = ctx.viewport().focused;
    Editor ed{text, state, false, EditKind::other, {}};

    if (interactive) {
        if (r.hovered || r.dragged) ctx.set_cursor(CursorIcon::text);
        const auto pointer = ctx.input([](InputState& in) {
            struct P {
                bool pressed;
                bool shift;
                std::optional<Vec2> origin, latest;
            };
            return P{in.pointer_pressed_this_pass(PointerButton::primary), in.modifiers().shift, in.pointer().press_origin,
                     in.pointer().latest};
        });
        // Converts a screen x to a text offset; the scroll is added because the text is painted
        // that far to the left.
        const auto at = [&](float x) { return offset_at(ctx, text, x - x0 + state.scroll, o.font); };
        // The press sets caret and anchor, or only the caret with Shift. It uses the press origin,
        // so movement within the same pass does not displace the anchor.
        if (r.is_pointer_button_down_on && pointer.pressed && pointer.origin) {
            ed.move(at(pointer.origin->x), pointer.shift);
            state.preedit.clear();
        } else if (r.is_pointer_button_down_on && pointer.latest) {
            // While the button stays down only the caret follows the pointer, which makes the drag
            // selection.
            ed.range().cursor = at(pointer.latest->x);
        }
        // Grows outwards from the caret over word characters: in "foo bar" with the caret at 5,
        // the anchor becomes 4 and the caret 7.
        if (r.double_clicked) {
            const std::size_t c = state.range.cursor;
            std::size_t b = c, e = c;
            const auto word_at = [&](std::size_t i) { return i < text.size() && is_word_byte(static_cast<unsigned char>(text[i])); };
            while (b > 0 && word_at(prev_char_boundary(text, b))) b = prev_char_boundary(text, b);
            while (word_at(e)) e = next_char_boundary(text, e);
            state.range = {e, b};
        }
    }

    if (interactive && r.has_focus && window_focused) {
        std::vector<Event> mine;
        ctx.input([&](InputState& in) {
            // Text, paste and claimed key presses are removed, so code that reads the queue later
            // does not act on them too. IME events are copied but left in place, and key releases
            // are not touched.
            std::erase_if(in.events(), [&](const Event& e) {
                if (std::holds_alternative<TextEvent>(e) || std::holds_alternative<PasteEvent>(e)) {
                    mine.push_back(e);
                    return true;
                }
                if (std::holds_alternative<ImeEvent>(e)) {
                    mine.push_back(e);
                    return false;
                }
                if (const auto* k = std::get_if<KeyEvent>(&e); k && k->pressed && editor_key(*k)) {
                    mine.push_back(e);
                    return true;
                }
                return false;
            });
        });
        // Handled in arrival order, so a character typed before a Backspace in the same pass is
        // there to be deleted.
        for (const Event& e : mine) {
            if (const auto* t = std::get_if<TextEvent>(&e)) {
                const std::string clean = sanitize_line_text(t->text);
                // Text that is empty after cleaning must not wipe out the selection.
                if (!clean.empty()) ed.replace_selection(clean, EditKind::typing);
                state.preedit.clear();
            } else if (const auto* paste = std::get_if<PasteEvent>(&e)) {
                const std::string clean = sanitize_line_text(paste->text);
                if (!clean.empty()) ed.replace_selection(clean, EditKind::other);
            } else if (const auto* ime = std::get_if<ImeEvent>(&e)) {
                // Composition text stays out of the caller's string; other IME kinds just clear it
                // and insert nothing.
                if (ime->kind == ImeEvent::Kind::preedit) state.preedit = sanitize_line_text(ime->text);
                else state.preedit.clear();
            } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
                ed.key(*k);
            }
        }
        for (auto& c : ed.commands) ctx.send_viewport_command(std::move(c));
    } else if (!r.has_focus) {
        // Losing the field's focus discards the composition; losing only the window's focus keeps
        // it.
        state.preedit.clear();
    }
    if (ed.changed || text != before) r.mark_changed();

    const bool focused = r.has_focus && window_focused && interactive;
    // The composition is spliced in at the caret for display only: "ab" with caret 1 and
    // composition "x" shows "axb" while the text remains "ab".
    const std::string display =
        state.preedit.empty() ? text : text.substr(0, state.range.cursor) + state.preedit + text.substr(state.range.cursor);
    const float caret_x = prefix_width(ctx, display, state.range.cursor + state.preedit.size(), o.font);
    const float total_w = prefix_width(ctx, display, display.size(), o.font);
    if (!focused) {
        state.scroll = 0;
    } else {
        // Scrolls just enough to keep the caret in view: with 100 points of room and the caret at
        // 130, the scroll becomes 30. The 1.5 in the clamp is the width of the caret bar, which
        // needs room after the last character.
        if (caret_x - state.scroll > inner_w) state.scroll = caret_x - inner_w;
        if (caret_x - state.scroll < 0) state.scroll = caret_x;
        state.scroll = std::clamp(state.scroll, 0.0f, std::max(0.0f, total_w + 1.5f - inner_w));
    }

    const Rect visible = o.rect.intersect(ui.clip_rect());
    // Only painting is skipped when the field is clipped away; accessibility and state below still
    // run.
    if (visible.is_positive()) {
        // The clip reaches half a margin beyond the text area, so a caret at its very edge is not
        // cut off.
        const Painter p = ui.painter().with_clip(Rect{{o.rect.min.x + o.margin.x * 0.5f, o.rect.min.y},
                                                      {o.rect.max.x - o.margin.x * 0.5f, o.rect.max.y}});
        const float cy = o.rect.center().y;
        if (display.empty()) {
            if (!o.hint.empty()) {
                const auto hint = primitives::elide_text(p, o.hint, o.font, inner_w);
                primitives::paint_galley(p, hint.galley, {x0, std::round(cy - hint.galley->size.y / 2)}, o.hint_color);
            }
        } else if (!focused && total_w > inner_w + 0.5f) {
            const auto cut = primitives::elide_text(p, display, o.font, inner_w);
            primitives::paint_galley(p, cut.galley, {x0, std::round(cy - cut.galley->size.y / 2)}, o.text_color);
        } else {
            const auto g = primitives::layout_single_line(ctx, display, o.font);
            const float top = std::round(cy - g->size.y / 2);
            const float left = x0 - state.scroll;
            // The selection offsets refer to the text without the composition, so no highlight is
            // drawn while one is shown.
            if (focused && !state.range.empty() && state.preedit.empty()) {
                const float a = prefix_width(ctx, display, state.range.begin(), o.font);
                const float b = prefix_width(ctx, display, state.range.end(), o.font);
                p.rect_filled({{left + a, top}, {left + b, top + g->size.y}}, Rounding::same(2), o.selection_color);
            }
            primitives::paint_galley(p, g, {left, top}, o.text_color);
            if (!state.preedit.empty()) {
                // Underlines the composition, from the insertion point to the caret behind it.
                const float a = prefix_width(ctx, display, state.range.cursor, o.font);
                const float y = top + g->size.y - 1;
                p.line({left + a, y}, {left + caret_x, y}, Stroke{1, o.text_color});
            }
        }
        if (focused) {
            // A fixed sample gives the line height, so the caret has its size in an empty field
            // too.
            const auto line_h = primitives::layout_single_line(ctx, "Ag", o.font)->size.y;
            const float top = std::round(cy - line_h / 2);
            const float x = std::round(x0 - state.scroll + caret_x);
            p.rect_filled({{x - 0.5f, top}, {x + 1, top + line_h}}, Rounding::same(0), o.caret_color);
            ctx.set_ime_cursor_rect({{x - 0.5f, top}, {x + 1, top + line_h}});  // the candidate window follows the caret
        }
    }

    access::TextEditValue value{text, {}, std::string(o.hint)};
    if (text != before) value.previous = before;
    access::report_widget_access(ctx, r, {access::WidgetKind::text_edit, ui.enabled(), {}, {}, value});
    ctx.access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        // Assistive clients count characters, the edit state bytes.
        const auto chars = [&](std::size_t byte) {
            // Counts the bytes that start a character: in "éa", byte offset 2 is reported as 1.
            return std::size_t(std::count_if(text.begin(), text.begin() + std::ptrdiff_t(std::min(byte, text.size())),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        };
        n.caret = chars(state.range.cursor);
        n.selection = std::pair{chars(state.range.anchor), chars(state.range.cursor)};
    });
    // Comes last because range, scroll and composition may change up to here, and the state is
    // moved away.
    store_line_edit_state(ctx, o.id, std::move(state));
    return r;
}

}  // namespace zelo_kit::components
