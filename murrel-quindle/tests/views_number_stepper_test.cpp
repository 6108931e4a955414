#include <gtest/gtest.h>

#include "murrel-quindle/views/controls/number_stepper.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

// The stepper's own texts come from the kit catalogue in the window's language, and its digits
// sit in the middle by their ink.
namespace murrel_quindle::views {
namespace {

struct StepperFrame {
    ui_toolkit::Context ctx{[] {
        ui_toolkit::ContextOptions o;
        o.load_system_fonts = false;
        return o;
    }()};
    ui_toolkit::FrameOutput out;
    double t = 0;

    StepperFrame() {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
        ctx.set_accessibility(true);
    }
    bool changed = false;
    std::vector<ui_toolkit::KeyEvent> left;  // the key presses the stepper left in the pass

    void frame(NumberStepperOptions& o, std::vector<ui_toolkit::Event> events = {}) {
        ui_toolkit::RawInput raw;
        raw.time = t += 1.0 / 60;
        raw.screen_rect = ui_toolkit::Rect{{0, 0}, {400, 200}};
        raw.focused = true;
        raw.events = std::move(events);
        left.clear();
        out = ctx.run(std::move(raw), [&](ui_toolkit::Context& c) {
            ui_toolkit::show_root(c, [&](ui_toolkit::Ui& ui) {
                changed = number_stepper(ui, o).changed;
                c.input([&](ui_toolkit::InputState& in) {
                    for (const auto& e : in.events())
                        if (const auto* k = std::get_if<ui_toolkit::KeyEvent>(&e); k && k->pressed) left.push_back(*k);
                });
            });
        });
        collect_copies();
    }
    // One press (and release) of the key, then a frame for the focus to settle.
    std::vector<ui_toolkit::KeyEvent> key_left;  // what the stepper left of the last key's frame
    void key(NumberStepperOptions& o, ui_toolkit::Key key, ui_toolkit::Modifiers m = {}) {
        frame(o, {ui_toolkit::KeyEvent{key, true, false, m}, ui_toolkit::KeyEvent{key, false, false, m}});
        key_left = left;
        frame(o);
    }
    void click_field(NumberStepperOptions& o) {
        const auto* field = node(ui_toolkit::AccessKind::spin_button);
        ASSERT_NE(field, nullptr);
        const ui_toolkit::Vec2 c = field->rect.center();
        frame(o, {ui_toolkit::PointerMovedEvent{c}, ui_toolkit::PointerButtonEvent{c, ui_toolkit::PointerButton::primary, true, {}},
                  ui_toolkit::PointerButtonEvent{c, ui_toolkit::PointerButton::primary, false, {}}});
        frame(o);
    }
    std::vector<std::string> copied;  // the texts put on the clipboard, every frame
    void collect_copies() {
        for (const auto& c : out.commands)
            if (const auto* t = std::get_if<ui_toolkit::viewport_command::CopyText>(&c)) copied.push_back(t->text);
    }
    const ui_toolkit::AccessNode* node(ui_toolkit::AccessKind kind) const {
        for (const auto& n : out.access.nodes)
            if (n.kind == kind) return &n;
        return nullptr;
    }
    std::vector<std::string> button_labels() const {
        std::vector<std::string> labels;
        for (const auto& n : out.access.nodes)
            if (n.kind == ui_toolkit::AccessKind::button && n.label) labels.push_back(*n.label);
        return labels;
    }
};

TEST(NumberStepper, ButtonNamesAndHintInTheWindowLanguage) {
    struct Case {
        zelo_kit::i18n::Language language;
        std::vector<std::string> buttons;
        std::string hint_start;
    };
    const Case cases[] = {
        {zelo_kit::i18n::Language::de, {"Wert verringern", "Wert erh\u00F6hen"}, "Klicken Sie auf die Zahl"},
        {zelo_kit::i18n::Language::ja, {"\u5024\u3092\u6E1B\u3089\u3059", "\u5024\u3092\u5897\u3084\u3059"},
         "\u6570\u5024\u3092\u30AF\u30EA\u30C3\u30AF"},
        {zelo_kit::i18n::Language::en, {"Decrease value", "Increase value"}, "Click the number to type a value."},
    };
    for (const Case& c : cases) {
        StepperFrame f;
        zelo_kit::i18n::set_language(f.ctx, c.language);
        NumberStepperOptions o;
        o.id_salt = "mq-insp-vel";
        o.access_label = "Velocity";
        o.min = 1;
        o.max = 127;
        o.step = 4;
        o.value = 64;
        o.fixed_decimals = 0;
        f.frame(o);
        // Each button says which value it steps.
        std::vector<std::string> named;
        for (const std::string& b : c.buttons) named.push_back(b + " (Velocity)");
        EXPECT_EQ(f.button_labels(), named) << int(c.language);
        const auto* field = f.node(ui_toolkit::AccessKind::spin_button);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->description);
        EXPECT_EQ(field->description->rfind(c.hint_start, 0), 0u) << *field->description;
        // The caller's own texts win.
        o.decrease_text = "Less";
        o.increase_text = "More";
        o.hint_text = "Type it";
        f.frame(o);
        EXPECT_EQ(f.button_labels(), (std::vector<std::string>{"Less", "More"}));
        EXPECT_EQ(f.node(ui_toolkit::AccessKind::spin_button)->description, std::optional<std::string>("Type it"));
    }
}

// A fret field at 5, clicked: focused, its text selected for typing.
NumberStepperOptions focused_fret(StepperFrame& f) {
    NumberStepperOptions o;
    o.id_salt = "mq-insp-fret";
    o.min = 0;
    o.max = 24;
    o.value = 5;
    o.fixed_decimals = 0;
    f.frame(o);
    f.click_field(o);
    return o;
}

// A focused field takes its own Ctrl keys (select all, copy, cut, paste, the undo and redo of
// its typing) and leaves the window's: Ctrl+Z undoes the document while nothing is typed, and
// a shortcut it leaves takes the typed value along, as Enter does.
TEST(NumberStepper, TheFieldsOwnCtrlKeysAndTheWindows) {
    using ui_toolkit::Key;
    const ui_toolkit::Modifiers ctrl = ui_toolkit::Modifiers::ctrl_key();
    ui_toolkit::Modifiers ctrl_shift = ctrl;
    ctrl_shift.shift = true;
    struct Step {
        enum Kind { typing, pasting, pressing } kind;
        std::string text;
        Key k = Key::unknown;
        ui_toolkit::Modifiers m{};
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        bool last_key_left;     // the last key stays in the pass for the window's shortcuts
        double value;           // after the last step
        std::vector<std::string> copied{};
    };
    const Case cases[] = {
        {"undo while nothing is typed is the window's", {{Step::pressing, "", Key::z, ctrl}}, true, 5},
        {"redo with nothing undone is the window's", {{Step::pressing, "", Key::z, ctrl_shift}}, true, 5},
        {"undo takes the typing back", {{Step::typing, "7"}, {Step::pressing, "", Key::z, ctrl}, {Step::pressing, "", Key::enter}}, false, 5},
        {"redo brings it again", {{Step::typing, "7"}, {Step::pressing, "", Key::z, ctrl}, {Step::pressing, "", Key::z, ctrl_shift}, {Step::pressing, "", Key::enter}},
         false, 7},
        {"Ctrl+Y redoes as well", {{Step::typing, "7"}, {Step::pressing, "", Key::z, ctrl}, {Step::pressing, "", Key::y, ctrl}, {Step::pressing, "", Key::enter}},
         false, 7},
        {"after the undo the next Ctrl+Z is the window's", {{Step::typing, "7"}, {Step::pressing, "", Key::z, ctrl}, {Step::pressing, "", Key::z, ctrl}},
         true, 5},
        {"a window shortcut commits the typed value", {{Step::typing, "9"}, {Step::pressing, "", Key::s, ctrl}}, true, 9},
        {"Ctrl+Right commits it too", {{Step::typing, "12"}, {Step::pressing, "", Key::right, ctrl}}, true, 12},
        {"Ctrl+A selects the typed text, the next digit replaces it",
         {{Step::typing, "12"}, {Step::pressing, "", Key::a, ctrl}, {Step::typing, "3"}, {Step::pressing, "", Key::enter}}, false, 3},
        {"Ctrl+C copies the text and keeps it", {{Step::typing, "8"}, {Step::pressing, "", Key::c, ctrl}}, false, 5, {"8"}},
        {"Ctrl+X copies and clears", {{Step::typing, "8"}, {Step::pressing, "", Key::x, ctrl}, {Step::typing, "2"}, {Step::pressing, "", Key::enter}}, false,
         2, {"8"}},
        {"a paste is typed text", {{Step::pressing, "", Key::v, ctrl}, {Step::pasting, " 11\n"}, {Step::pressing, "", Key::enter}}, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepperFrame f;
        NumberStepperOptions o = focused_fret(f);
        ASSERT_TRUE(f.ctx.wants_keyboard_input());
        for (const Step& s : c.steps) {
            f.key_left.clear();
            if (s.kind == Step::typing) f.frame(o, {ui_toolkit::TextEvent{s.text}});
            else if (s.kind == Step::pasting) f.frame(o, {ui_toolkit::PasteEvent{s.text}});
            else f.key(o, s.k, s.m);
        }
        EXPECT_EQ(f.key_left.size(), c.last_key_left ? 1u : 0u);
        EXPECT_EQ(o.value, c.value);
        EXPECT_EQ(f.copied, c.copied);
    }
    // Untouched text follows a value the window changed (the document's undo after that
    // Ctrl+Z): Enter or focus leaving does not write the old value back.
    StepperFrame f;
    NumberStepperOptions o = focused_fret(f);
    o.value = 3;
    f.frame(o);
    f.key(o, Key::enter);
    EXPECT_EQ(o.value, 3);
    EXPECT_FALSE(f.changed);
}

TEST(NumberStepper, DigitsCentredByTheirInk) {
    StepperFrame f;
    NumberStepperOptions o;
    o.id_salt = "x";
    f.frame(o);  // the kit's styles are in place after the first frame
    const auto style = f.ctx.style();
    const ui_toolkit::text::FontId font{12, style->font(style->drag_value_text_style).family};
    EXPECT_EQ(font.family, zelo_kit::fonts::button_family()) << "the digits use the drag-value style's family";
    const auto box = f.ctx.layout(stepper_digit_sample, font);
    const auto ink = f.ctx.ink_bounds(stepper_digit_sample, font);
    ASSERT_TRUE(ink);
    // Digits stand on the baseline and reach about the cap height.
    EXPECT_NEAR(ink->max.y, box->ascent, 0.3f);
    EXPECT_NEAR(ink->height(), 0.73f * 12, 0.6f);
    const float d = stepper_digit_offset(box->size.y, ink);
    EXPECT_NE(d, 0.0f);
    EXPECT_NEAR((ink->min.y + ink->max.y) / 2 + d, box->size.y / 2, 1e-4f);

    EXPECT_EQ(stepper_digit_offset(20, ui_toolkit::Rect{{0, 0}, {10, 2}}), 2.0f);
    EXPECT_EQ(stepper_digit_offset(4, ui_toolkit::Rect{{0, 8}, {10, 12}}), -2.0f);
    EXPECT_EQ(stepper_digit_offset(20, std::nullopt), 0.0f);
}

}  // namespace
}  // namespace murrel_quindle::views
