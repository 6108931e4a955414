/*
 * Tests the search field from its arithmetic up to whole editing sessions. The first tests call
 * the width, inset and text boundary functions directly, and the last one paints a bare field
 * frame and looks through the shapes it left. Between them, Field runs the real widget one frame
 * at a time on a Rig: events go in, the widget edits the string that Field owns, and the tests
 * read the text, the selection kept in the context, the accessibility nodes and the copy commands
 * of the last frame. A field has to be drawn and clicked before keys reach it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controls_harness.hpp"
#include "zelo-kit/components/field_frame.hpp"
#include "zelo-kit/components/line_edit.hpp"
#include "zelo-kit/components/search_field.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::primitives::mix_color;
using zelo_kit::theme::Palette;

TEST(SearchFieldGeometry, WidthAndInsets) {
    struct W {
        float available, preferred, want;
    } widths[] = {{500, 280, 280}, {500, 40, 72}, {60, 280, 60}, {10, 280, 24}, {500, INFINITY, 500},
                  {INFINITY, 100, 100}, {INFINITY, INFINITY, 240}, {INFINITY, 30, 72}, {500, NAN, 500}};
    // The preferred width is raised to the minimum of 72 and then capped by the available width,
    // so 40 gives 72 but 280 in a space of 60 gives 60. The result does not go under 24, even with
    // 10 available. A preferred width of NAN or infinity takes the available width, and 240 is the
    // answer when both are infinite.
    for (const W& w : widths) EXPECT_FLOAT_EQ(resolve_control_width_in(w.available, w.preferred, 72), w.want) << w.available << " " << w.preferred;
    struct I {
        float width;
        bool text;
        std::optional<float> hint;
        float left, right;
        bool clear;
    } insets[] = {{280, false, std::nullopt, 28, 8, false}, {280, true, std::nullopt, 28, 28, true},
                  {280, false, 30.0f, 28, 52, false},      {280, false, 4.0f, 28, 32, false},
                  {51, true, std::nullopt, 4, 8, false},   {60, true, std::nullopt, 4, 28, true},
                  {64, false, std::nullopt, 28, 8, false}};
    // The left inset falls from 28 to 4 in narrow fields: 60 has the small one, 64 the large one.
    // On the right, 8 grows to 28 for the clear button, which needs text and enough width: 60 has
    // room, 51 does not. A hint adds 22 to its width, 30 + 22 = 52, but a hint of 4 gives 32 and
    // not 26, so there is a lower limit.
    for (const I& c : insets) {
        const SearchInsets s = search_field_insets(c.width, c.text, c.hint);
        EXPECT_EQ(s.left, c.left) << c.width;
        EXPECT_EQ(s.right, c.right) << c.width;
        EXPECT_EQ(s.clear_button, c.clear) << c.width;
    }
}

TEST(LineEditText, BoundariesAndSanitising) {
    // Offsets count bytes. The first word ends at 3, the two spaces fill 3 and 4, "fret" runs from
    // 5 to 9, the hyphen is at 9, and the first wide character starts at 12. Going back from 5
    // skips the spaces and the word before them, down to 0.
    const std::string t = "tab  fret-4 低音x";
    EXPECT_EQ(next_word_boundary(t, 0), 3u);
    EXPECT_EQ(next_word_boundary(t, 3), 9u);   // spaces, then "fret"
    EXPECT_EQ(next_word_boundary(t, 9), 10u);  // a punctuation mark alone
    EXPECT_EQ(prev_word_boundary(t, 9), 5u);
    EXPECT_EQ(prev_word_boundary(t, 5), 0u);
    EXPECT_EQ(next_char_boundary(t, 12), 15u);  // 低 is three bytes
    EXPECT_EQ(prev_char_boundary(t, 15), 12u);
    // The line break pair becomes one space, the tab another, and the control character at the end
    // disappears.
    EXPECT_EQ(sanitize_line_text("a\r\nb\tc\x07"), "a b c");
}

struct Field {
    Rig rig;
    std::string text;
    SearchFieldOptions options;
    SearchFieldResult res;
    bool disabled = false;
    // Grows over the whole test, as show() appends the copy commands of each frame. Checks on a
    // later copy look at the last entry.
    std::vector<std::string> copied;
    explicit Field(const Palette& p = zelo_kit::theme::default_light_palette()) : rig(p) {
        options.id = 11;
        // Points into this same object, so a copied or moved Field would go on editing the string
        // of the old one.
        options.text = &text;
        options.placeholder = "Search shortcuts";
        options.clear_label = "Clear search";
        options.trailing_hint = "Ctrl+F";
    }
    // Runs one frame and keeps its result. Commands are read after the frame, since the rig holds
    // those of the last frame alone.
    void show(std::vector<Event> events = {}, double dt = 1.0 / 60) {
        rig.frame(std::move(events), [&](Ui& ui) {
            if (disabled) ui.disable();
            res = search_field_widget(ui, options);
        }, dt);
        for (const auto& c : rig.last.commands)
            if (const auto* t = std::get_if<viewport_command::CopyText>(&c)) copied.push_back(t->text);
    }
    // Repeats the way the widget's id is built from the rig's name and options.id. The 11 here and
    // the one in the constructor must stay equal, or focus and selection would be looked up under
    // a foreign id.
    Id input() const { return search_input_id(Id::from_name("rig").with(std::uint64_t(11))); }
    bool focused() const { return rig.ctx.focused() == input(); }
    TextRange range() const { return load_line_edit_state(rig.ctx, input()).range; }
    // The first frame lays the field out so that the click has something to hit, and the last one
    // runs after the click has moved the focus.
    void focus() {
        show();
        show(click_at({60, 34}));
        show();
    }
};

TEST(SearchField, TypingSelectionWordMovesAndClipboard) {
    Field f;
    f.focus();
    ASSERT_TRUE(f.focused());
    f.show({TextEvent{"slap bass"}});
    EXPECT_EQ(f.text, "slap bass");
    EXPECT_TRUE(f.res.response.changed);
    // The word "slap" covers 0 to 4 and "bass" 5 to 9, and the caret starts at 9. Ctrl+Left stops
    // at word starts, 5 and 0, while Ctrl+Right stops at word ends, 4 and 9. Shift moves the
    // cursor and leaves the anchor: from 1, Shift+End gives 9 and 1. The steps build on each
    // other, so their order matters.
    struct Step {
        Key key;
        Modifiers mods;
        std::size_t cursor, anchor;
    } steps[] = {
        {Key::left, ctrl, 5, 5},  {Key::left, ctrl, 0, 0},  {Key::right, {}, 1, 1}, {Key::end, shift, 9, 1},
        {Key::home, {}, 0, 0},    {Key::right, ctrl, 4, 4}, {Key::right, {false, true, true, true}, 9, 4},
    };
    for (const Step& s : steps) {
        f.show(tap(s.key, s.mods));
        EXPECT_EQ(f.range().cursor, s.cursor);
        EXPECT_EQ(f.range().anchor, s.anchor);
    }
    // Copy the selection " bass" and cut it.
    f.show(tap(Key::c, ctrl));
    ASSERT_EQ(f.copied, (std::vector<std::string>{" bass"}));
    f.show(tap(Key::x, ctrl));
    EXPECT_EQ(f.text, "slap");
    EXPECT_EQ(f.copied.back(), " bass");
    // A paste (the shell's event after Ctrl+V) goes in at the caret, on one line.
    f.show({PasteEvent{" fretless\nbass"}});
    EXPECT_EQ(f.text, "slap fretless bass");
    f.show(tap(Key::z, ctrl));
    // The whole paste is a single undo step.
    EXPECT_EQ(f.text, "slap");
    // Select all, then typing replaces everything.
    f.show(tap(Key::a, ctrl));
    f.show({TextEvent{"ghost"}});
    EXPECT_EQ(f.text, "ghost");
    // Backspace and Delete, by character and by word.
    f.show({TextEvent{" note"}});
    f.show(tap(Key::backspace));
    EXPECT_EQ(f.text, "ghost not");
    f.show(tap(Key::backspace, ctrl));
    // Removes back to the start of the word, from 9 to 6, and leaves the space before it.
    EXPECT_EQ(f.text, "ghost ");
    f.show(tap(Key::home));
    f.show(tap(Key::delete_key));
    EXPECT_EQ(f.text, "host ");
    f.show(tap(Key::delete_key, ctrl));
    EXPECT_EQ(f.text, " ");
    // Undo walks back through the edits; redo forward.
    f.show(tap(Key::z, ctrl));
    EXPECT_EQ(f.text, "host ");
    f.show(tap(Key::z, ctrl));
    EXPECT_EQ(f.text, "ghost ");
    f.show(tap(Key::z, {false, true, true, true}));
    EXPECT_EQ(f.text, "host ");
    // Plain letter keys stay with the field, so shortcuts on them do not fire while typing.
    bool later_saw_key = true;
    f.rig.frame(tap(Key::k), [&](Ui& ui) {
        f.res = search_field_widget(ui, f.options);
        later_saw_key = ui.ctx().input([](InputState& in) { return in.key_pressed(Key::k); });
    });
    EXPECT_FALSE(later_saw_key);
    // The accessibility node: a text edit labelled with the placeholder, holding the text.
    const AccessNode* node = f.rig.last.access.find(f.input());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->kind, AccessKind::text_edit);
    EXPECT_EQ(node->label, "Search shortcuts");
    ASSERT_TRUE(node->text_value);
    EXPECT_EQ(node->text_value->current, "host ");
}

TEST(SearchField, PointerPlacesTheCaretAndDragsASelection) {
    Field f;
    f.text = "Walking bass line";
    f.focus();
    const AccessNode* node = f.rig.last.access.find(f.input());
    ASSERT_TRUE(node);
    // The text starts 4 points inside the input's rectangle. Widths are measured with the 13-point
    // font, which has to be the field's own for the points to hit the intended letters.
    const float x0 = node->rect.min.x + 4;
    const float w_walking = f.rig.ctx.layout("Walking", {13, text::FontFamily::proportional()})->size.x;
    f.show(click_at({x0 + w_walking + 1, 34}));
    // A range is written cursor first and anchor second. The drag below starts at 0 and ends at 7,
    // so it gives 7 and 0.
    EXPECT_EQ(f.range(), (TextRange{7, 7}));
    f.show(press_at({x0 + 1, 34}));
    f.show(move_to({x0 + w_walking + 1, 34}));
    f.show(release_at({x0 + w_walking + 1, 34}));
    EXPECT_EQ(f.range(), (TextRange{7, 0}));
    // Double-click selects a word.
    f.rig.time += 1;
    // Ends in the middle of "bass", which covers 8 to 12. The double click must widen to the whole
    // word from there.
    const float w_bass = f.rig.ctx.layout("Walking ba", {13, text::FontFamily::proportional()})->size.x;
    f.show(click_at({x0 + w_bass, 34}));
    f.show(click_at({x0 + w_bass, 34}));
    EXPECT_EQ(f.range(), (TextRange{12, 8}));
    // The selection is painted behind the text.
    const Palette p = zelo_kit::theme::default_light_palette();
    bool selection = false;
    for (const auto& r : f.rig.all<RectShape>()) selection |= r.fill == mix_color(p.surface, p.accent, 0.24f);
    EXPECT_TRUE(selection);
}

TEST(SearchField, EscapeClearsThenLeavesAndClearingIsUndoable) {
    Field f;
    f.focus();
    f.show({TextEvent{"fretless"}});
    f.show(tap(Key::escape));
    EXPECT_TRUE(f.res.cleared);
    EXPECT_TRUE(f.res.response.changed);
    EXPECT_EQ(f.text, "");
    EXPECT_TRUE(f.focused());
    const AccessNode* node = f.rig.last.access.find(f.input());
    ASSERT_TRUE(node && node->text_value);
    // The node reports the text before the change beside the new one, so the clearing itself can
    // be announced.
    EXPECT_EQ(node->text_value->previous, "fretless");
    f.show(tap(Key::z, ctrl));
    EXPECT_EQ(f.text, "fretless");
    // The clear button empties it, undoably, and keeps the focus in the input.
    f.show();
    // The button exists while there is text, so the undo and one more frame have to come before it
    // can be looked up and aimed at.
    const AccessNode* clear = f.rig.node("Clear search");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->kind, AccessKind::button);
    f.show(click_at(clear->rect.center()));
    EXPECT_TRUE(f.res.cleared);
    EXPECT_EQ(f.text, "");
    f.show();
    EXPECT_TRUE(f.focused());
    f.show(tap(Key::z, ctrl));
    EXPECT_EQ(f.text, "fretless");
    // With a pre-edit visible, Escape belongs to the input method: text and focus stay.
    f.show({ImeEvent{ImeEvent::Kind::preedit, "べ"}});
    f.show(tap(Key::escape));
    EXPECT_EQ(f.text, "fretless");
    EXPECT_TRUE(f.focused());
    // The commit arrives as text (with its commit event) and ends the composition.
    f.show({ImeEvent{ImeEvent::Kind::commit, "ベース"}, TextEvent{"ベース"}});
    EXPECT_EQ(f.text, "fretlessベース");
    // A frame without input method events comes between the commit and the next Escape, which
    // again belongs to the field.
    f.show();
    f.show(tap(Key::escape));
    EXPECT_EQ(f.text, "");
    f.show(tap(Key::escape));
    // With no text left, Escape has nothing to clear. It gives up the focus instead, which the
    // check reads after one more frame.
    EXPECT_FALSE(f.res.cleared);
    f.show();
    EXPECT_FALSE(f.focused());
}

TEST(SearchField, DisabledIgnoresEscapeClearAndLead) {
    Field f;
    f.focus();
    f.show({TextEvent{"mute"}});
    // Switched off only after typing, so there is text that a clear could remove.
    f.disabled = true;
    f.show(tap(Key::escape));
    EXPECT_EQ(f.text, "mute");
    EXPECT_FALSE(f.res.cleared);
    // Fourteen points from the right end of a field 280 wide: the middle of the 28-point inset
    // that the clear button takes when there is text.
    f.show(click_at({f.rig.region.min.x + 280 - 14, 34}));
    EXPECT_EQ(f.text, "mute");
    EXPECT_FALSE(f.rig.all<RectShape>().empty());  // still painted
}

TEST(FieldFrame, FocusHaloBorderInnerLineAndKeyHint) {
    for (const Palette& p : {zelo_kit::theme::default_light_palette(), zelo_kit::theme::default_dark_palette()}) {
        struct Case {
            bool enabled;
            float f;
            bool focused, text;
            float width;
            // The halo needs an enabled field and a visible strength: at 0.01 its alpha would be
            // 38 * 0.01 = 0.38, which rounds to 0. The inner line belongs to the dark theme and an
            // enabled field. The hint shows in the one case that is enabled, unfocused, empty and
            // wide; at 95 it is dropped.
            bool halo, inner_line, hint;
        } cases[] = {
            {true, 1, true, false, 280, true, p.dark != 0, false}, {true, 0.01f, false, false, 280, false, p.dark != 0, true},
            {false, 1, true, false, 280, false, false, false},     {true, 0, false, true, 280, false, p.dark != 0, false},
            {true, 0, false, false, 95, false, p.dark != 0, false},
        };
        for (const Case& c : cases) {
            Rig rig(p);
            const Rect r{{40, 40}, {40 + c.width, 68}};
            rig.idle([&](Ui& ui) {
                if (!c.enabled) ui.disable();
                const FieldFrameSlot slot = reserve_field_frame_slot(ui.painter());
                paint_field_frame(ui, r, 5, p, c.focused, c.f, slot, true, c.text, c.width, std::string_view("K"));
            });
            const auto rects = rig.all<RectShape>();
            const bool dark = p.dark != 0;
            // A disabled field takes the panel colour in both themes, so that test has to come
            // before the choice between dark and light.
            const Color32 body = !c.enabled ? p.panel : (dark ? mix_color(p.background, p.panel, 0.34f) : p.surface);
            const Color32 border = mix_color(mix_color(body, p.border, dark ? 0.45f : 0.55f), p.accent, c.f);
            bool halo = false, body_ok = false, border_ok = false, keycap = false;
            for (const auto& s : rects) {
                halo |= s.stroke.width == 3;
                if (s.stroke.width == 3) {
                    EXPECT_EQ(s.stroke.color.a, std::round(38 * c.f));
                }
                body_ok |= s.rect == r && s.fill == body;
                // The width goes from 1 without focus to 1.5 with full focus; at 0.01 it is 0.015
                // + 0.99 = 1.005. It is compared with a tolerance because it comes from float
                // arithmetic.
                border_ok |= s.stroke.color == border && std::abs(s.stroke.width - (1.5f * c.f + (1 - c.f))) < 1e-5;
                keycap |= s.rect.width() == 22 && s.rect.height() == 17.5f;
            }
            EXPECT_EQ(halo, c.halo);
            EXPECT_TRUE(body_ok);
            EXPECT_TRUE(border_ok);
            EXPECT_EQ(keycap, c.hint) << "a one-character hint is a 22-point keycap";
            bool inner = false;
            // The line lies half a point above the bottom edge, here at 68 - 0.5 = 67.5.
            for (const auto& l : rig.all<LineShape>()) inner |= l.a.y == r.max.y - 0.5f;
            EXPECT_EQ(inner, c.inner_line);
            if (!c.enabled) {
                bool faded_icon = false;
                for (const auto& s : rig.all<CircleShape>()) faded_icon |= s.stroke.color == p.text_muted.gamma_multiply(0.45f);
                EXPECT_TRUE(faded_icon);
            }
        }
    }
}

}  // namespace
