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
    void frame(NumberStepperOptions& o) {
        ui_toolkit::RawInput raw;
        raw.time = t += 1.0 / 60;
        raw.screen_rect = ui_toolkit::Rect{{0, 0}, {400, 200}};
        out = ctx.run(std::move(raw), [&](ui_toolkit::Context& c) {
            ui_toolkit::show_root(c, [&](ui_toolkit::Ui& ui) { number_stepper(ui, o); });
        });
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
