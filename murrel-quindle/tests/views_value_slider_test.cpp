/*
 * Checks the integer slider from its arithmetic up to the drawn control. The first tests call the
 * helpers directly: range to fraction and back, drags, key steps, value text and track geometry.
 * The last test runs whole UI frames through a driver that keeps the speed and fret between
 * frames, sends set-value requests and reads back the values, the changed flags and the node tree.
 * Requests address nodes by id, and the ids come from a frame's output, so one frame has to run
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "murrel-quindle/views/controls/number_stepper.hpp"
#include "murrel-quindle/views/controls/value_slider.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace murrel_quindle::views;
using ui_toolkit::Key;
using ui_toolkit::Modifiers;

TEST(SliderRange, Mappings) {
    EXPECT_FALSE(slider_range(3, 2).has_value());
    const auto r10 = *slider_range(0, 10);
    EXPECT_FLOAT_EQ(range_value_to_fraction(r10, 5), 0.5f);
    EXPECT_FLOAT_EQ(range_value_to_fraction(r10, 20), 1.0f);
    // A range of one value is valid but has no width to divide by; its fraction is 0 whatever
    // value is asked for.
    EXPECT_FLOAT_EQ(range_value_to_fraction(*slider_range(3, 3), 7), 0.0f);

    const auto pitch = *slider_range(-6, 6);
    struct F {
        double f;
        std::optional<std::int32_t> v;
    };
    // 0.99 of the 12 units above -6 is 5.88, and the expected 5 shows that the part unit is
    // dropped, not rounded. -0.2 clamps to the lower end, and a fraction that is not finite gives
    // no value.
    for (const F c : {F{0.5, 0}, F{0.99, 5}, F{1, 6}, F{-0.2, -6}, F{std::nan(""), std::nullopt},
                      F{INFINITY, std::nullopt}})
        EXPECT_EQ(range_fraction_to_value(pitch, c.f), c.v) << c.f;

    const auto speed = *slider_range(50, 150);
    // The last argument is the movement as a share of the range: 0.1 of 100 units adds 10, and
    // -0.7 would reach 30 but stops at 50. No movement, or a range of one value, gives no value at
    // all.
    EXPECT_EQ(range_drag_to_value(speed, 100, 0.1), 110);
    EXPECT_EQ(range_drag_to_value(speed, 100, -0.7), 50);
    EXPECT_EQ(range_drag_to_value(speed, 100, 0.0), std::nullopt);
    EXPECT_EQ(range_drag_to_value(*slider_range(4, 4), 4, 0.5), std::nullopt);
}

TEST(SliderKeys, FractionPerKey) {
    const Modifiers none{}, shift{false, false, true, false}, ctrl{false, true, false, true}, alt{true, false, false, false};
    struct Case {
        Key key;
        Modifiers mods;
        std::optional<double> d;
    };
    // Shift cuts an arrow step to a fifth but leaves Page, Home and End as they are. Home and End
    // return ten times the whole range, so the clamp lands on the end from any value inside it.
    // With ctrl or alt held, the arrows give nothing.
    const Case cases[] = {
        {Key::right, none, 0.01},     {Key::up, none, 0.01},        {Key::left, none, -0.01},
        {Key::down, none, -0.01},     {Key::right, shift, 0.002},   {Key::page_up, none, 0.05},
        {Key::page_down, shift, -0.05}, {Key::home, none, -10.0},   {Key::end, shift, 10.0},
        {Key::right, ctrl, std::nullopt}, {Key::left, alt, std::nullopt}, {Key::a, none, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(slider_key_fraction(c.key, c.mods), c.d) << int(c.key);
}

TEST(SliderKeys, EveryArrowPressMovesAWholeUnit) {
    const auto speed = *slider_range(50, 150);
    const auto pitch = *slider_range(-6, 6);
    struct Case {
        const SliderRange* range;
        std::int32_t base;
        double d;
        std::int32_t expect;
    };
    const Case cases[] = {
        // 50..150: arrows give exactly 1, Page 5, Shift arrows a fifth of a unit (moved to 1).
        {&speed, 100, 0.01, 101},  {&speed, 100, -0.01, 99},  {&speed, 100, 0.05, 105},
        {&speed, 100, -0.05, 95},  {&speed, 100, 0.002, 101}, {&speed, 100, -0.002, 99},
        {&speed, 150, 0.01, 150},  {&speed, 50, -0.01, 50},   {&speed, 148, 0.05, 150},
        {&speed, 100, -10, 50},    {&speed, 100, 10, 150},    {&speed, 120, 0.002, 121},
        // -6..6: an arrow is 0.12 of a unit, which truncates to nothing; it moves one.
        {&pitch, 0, 0.01, 1},      {&pitch, 0, -0.01, -1},    {&pitch, 3, 0.01, 4},
        {&pitch, -3, -0.01, -4},   {&pitch, 6, 0.01, 6},      {&pitch, -6, -0.01, -6},
        {&pitch, 0, 0.05, 1},      {&pitch, 3, 0.05, 4},      {&pitch, 0, -10, -6},
        // A value handed in outside the range steps from its clamp.
        {&pitch, 40, -0.01, 5},
    };
    for (const auto& c : cases) {
        const auto v = slider_key_value(*c.range, c.base, c.d);
        // A key press at an end of the range still yields a value, the unchanged one: 150 with
        // 0.01 stays 150. The drag helper differs here, giving no value for a movement of zero.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.expect) << c.base << " " << c.d;
    }
}

TEST(SliderText, ValueWithSignAndUnit) {
    ValueSliderOptions o;
    o.unit = "st";
    o.is_signed = true;
    struct Case {
        std::int32_t v;
        const char* text;
    };
    for (const Case c : {Case{3, "+3 st"}, Case{-2, "-2 st"}, Case{0, "0 st"}}) {
        o.value = c.v;
        EXPECT_EQ(slider_value_text(o), c.text);
    }
    // Starting from fresh options also puts is_signed back to its default, so the positive 100 is
    // expected without a plus.
    o = {};
    o.value = 100;
    o.unit = "%";
    EXPECT_EQ(slider_value_text(o), "100 %");
}

TEST(SliderGeometry, TrackAtLeastTwentyLong) {
    // The track leaves 6 at each side: 208 - 12 = 196. The band is 18 high around the centre line,
    // 27.5 - 9 to 27.5 + 9. At a width of 10 the same sum would give -2, so the minimum of 20
    // applies.
    const auto g = slider_geometry({{0, 0}, {208, 38}});
    EXPECT_FLOAT_EQ(g.track_x, 6);
    EXPECT_FLOAT_EQ(g.track_len, 196);
    EXPECT_FLOAT_EQ(g.centre_y, 27.5f);
    EXPECT_EQ(g.band, (ui_toolkit::Rect{{0, 18.5f}, {208, 36.5f}}));
    EXPECT_FLOAT_EQ(slider_geometry({{0, 0}, {10, 38}}).track_len, 20);
}

}  // namespace

// Assistive clients set the speed slider and the inspector's steppers through their nodes:
// the value lands rounded and clamped to the range, and the changed flag tells the caller.
namespace {

// Owns the UI context and the values that outlive a frame. The controls work on option structs
// rebuilt in each frame, so speed and fret are the state that carries one frame's result into the
// next.
struct AccessDriver {
    ui_toolkit::Context ctx{[] {
        ui_toolkit::ContextOptions o;
        o.load_system_fonts = false;
        return o;
    }()};
    double t = 0;
    ui_toolkit::FrameOutput out;
    std::int32_t speed = 100;
    double fret = 5;
    bool slider_changed = false, stepper_changed = false;

    AccessDriver() {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
        ctx.set_accessibility(true);
    }
    // Runs one frame, 1/60 s after the previous one, with the requests delivered as part of its
    // input. The flags and out describe the latest frame only.
    void frame(std::vector<ui_toolkit::AccessRequest> requests = {}) {
        ui_toolkit::RawInput raw;
        raw.time = t += 1.0 / 60;
        raw.screen_rect = ui_toolkit::Rect{{0, 0}, {400, 300}};
        raw.access_requests = std::move(requests);
        out = ctx.run(std::move(raw), [&](ui_toolkit::Context& c) {
            ui_toolkit::show_root(c, [&](ui_toolkit::Ui& ui) {
                ValueSliderOptions s;
                s.id_salt = "speed";
                s.label = "Speed";
                s.unit = "%";
                s.min = 50;
                s.max = 150;
                s.reset = 100;
                s.value = speed;
                slider_changed = value_slider(ui, s).changed;
                // The control reports its new value through the options, so it has to be copied
                // back; otherwise the next frame would start from the old speed.
                speed = s.value;
                NumberStepperOptions f;
                f.id_salt = "mq-insp-fret";
                f.access_label = "Fret";
                f.min = 0;
                f.max = 24;
                f.fixed_decimals = 0;
                f.value = fret;
                stepper_changed = number_stepper(ui, f).changed;
                fret = f.value;
            });
        });
    }
    // Finds a node in the latest frame's tree by kind and label. Without a match it returns a
    // default Id, which the test's is_null checks are there to catch.
    ui_toolkit::Id node(ui_toolkit::AccessKind kind, const std::string& label) const {
        for (const auto& n : out.access.nodes)
            if (n.kind == kind && n.label == std::optional<std::string>(label)) return n.id;
        return {};
    }
};

TEST(AccessValues, SliderAndStepperTakeAValueSetByAnAssistiveClient) {
    AccessDriver d;
    d.frame();
    const auto slider = d.node(ui_toolkit::AccessKind::slider, "Speed");
    const auto stepper = d.node(ui_toolkit::AccessKind::spin_button, "Fret");
    ASSERT_FALSE(slider.is_null());
    ASSERT_FALSE(stepper.is_null()) << "the stepper is named by its caption, not its id";
    using Kind = ui_toolkit::AccessRequest::Kind;
    struct Case {
        double asked_speed, asked_fret;
        std::int32_t speed;
        double fret;
    };
    // The rows run in order on one driver, so each starts from the values the row before left
    // behind. The last row asks for the 50 and 0 already held, and both flags must stay false.
    const Case cases[] = {{75, 7, 75, 7}, {80.6, 7.4, 81, 7}, {400, 99, 150, 24}, {-3, -1, 50, 0}, {50, 0, 50, 0}};
    for (const Case& c : cases) {
        const std::int32_t speed_before = d.speed;
        const double fret_before = d.fret;
        d.frame({{slider, Kind::set_value, c.asked_speed}, {stepper, Kind::set_value, c.asked_fret}});
        EXPECT_EQ(d.speed, c.speed) << c.asked_speed;
        EXPECT_EQ(d.fret, c.fret) << c.asked_fret;
        // The flag follows the value that lands, not the request. In the second row 7.4 rounds
        // back to the 7 already held, so the stepper reports no change while the slider moves from
        // 75 to 81.
        EXPECT_EQ(d.slider_changed, c.speed != speed_before) << c.asked_speed;
        EXPECT_EQ(d.stepper_changed, c.fret != fret_before) << c.asked_fret;
    }
    // The next frame reports the new values, and a frame without a request changes nothing.
    d.frame();
    EXPECT_FALSE(d.slider_changed);
    EXPECT_FALSE(d.stepper_changed);
    for (const auto& n : d.out.access.nodes)
        if (n.id == slider) {
            EXPECT_EQ(n.numeric_value, std::optional<double>(50));
        }
}

}  // namespace
