/*
 * Tests a segmented control: its sizes, its answers to keys and clicks, its place in the Tab order
 * and the fading indicator. Picker owns the chosen index and four segments, the third of them
 * disabled, and the widget changes that index in place. Each show() runs one frame, after which
 * the tests read the response, the accessibility nodes and the painted shapes of that frame. Focus
 * moves and fades reach over several frames, so many checks draw another frame first.
 */
#include <gtest/gtest.h>

#include <array>

#include "controls_harness.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::theme::ControlSize;
using zelo_kit::theme::Palette;

struct Picker {
    Rig rig;
    std::size_t selected = 1;
    std::vector<Segment> segments{{"Light"}, {"Dark", zelo_kit::icon::Icon::Search}, {"Off", zelo_kit::icon::Icon::None, false},
                                  {"System"}};
    // No fixed width, the id 7, focus not kept after a pointer choice, and the medium size. The id
    // comes back in seg() and has to stay the same there.
    SegmentedOptions options{{}, 7, false, ControlSize::medium};
    Response r;
    bool disabled = false;
    explicit Picker(const Palette& p = zelo_kit::theme::default_light_palette()) : rig(p) {}
    void show(std::vector<Event> events = {}, double dt = 1.0 / 60) {
        rig.frame(std::move(events), [&](Ui& ui) {
            if (disabled) ui.disable();
            r = segmented_control_widget(ui, options, selected, segments);
        }, dt);
    }
    Id seg(std::size_t i) const { return segment_widget_id(Id::from_name("rig").with(std::uint64_t(7)), i); }
    // Looks in the output of the last frame, so a node has to be fetched again after each show().
    const AccessNode* node(std::size_t i) const { return rig.last.access.find(seg(i)); }
};

TEST(Segmented, SizesAndProportionalWidths) {
    Palette compact = zelo_kit::theme::default_light_palette();
    // The expected sizes hold for the compact setting, where the default size equals the small
    // one.
    compact.comfortable = 0;
    const std::array<std::tuple<ControlSize, float, float, int, int>, 4> rows{{
        {ControlSize::small, 12, 24, 6, 4}, {ControlSize::medium, 12.5f, 28, 6, 4}, {ControlSize::large, 12.5f, 34, 7, 5},
        {ControlSize::default_size, 12, 24, 6, 4}}};
    for (auto [size, text, height, group, indicator] : rows) {
        const auto m = segmented_metrics(size, compact);
        EXPECT_EQ(m.text_size, text);
        EXPECT_EQ(m.height, height);
        EXPECT_EQ(m.group_radius, group);
        EXPECT_EQ(m.indicator_radius, indicator);
    }
    for (std::optional<float> width : {std::optional<float>{}, std::optional<float>{400.0f}, std::optional<float>{120.0f}}) {
        Picker k;
        k.options.width = width;
        k.show();
        std::vector<float> widths;
        float natural_total = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            widths.push_back(k.node(i)->rect.width());
            natural_total += widths.back();
        }
        const text::FontId font{12.5f, text::FontFamily::proportional()};
        // A segment's natural width is its label plus 22, and an icon adds 16 more, which makes
        // the 38 for "Dark". The font size is the medium one, as in the picker's options.
        const float natural_w0 = k.rig.ctx.layout("Light", font)->size.x + 22;
        const float natural_w1 = k.rig.ctx.layout("Dark", font)->size.x + 38;
        // Shares of the inner width in proportion to the natural widths.
        EXPECT_NEAR(widths[0] / widths[1], natural_w0 / natural_w1, 1e-3);
        // The group is 4 wider than its segments together. At a fixed width of 400 they share 396,
        // and at 120 they share 116, in the same proportions.
        EXPECT_NEAR(k.r.rect.width(), natural_total + 4, 1e-3);
        if (width) {
            EXPECT_EQ(k.r.rect.width(), *width);
        }
    }
    // An empty sequence: a 4-point group that handles no keys.
    Rig rig;
    std::size_t sel = 0;
    Response r;
    // With no segments just those 4 points remain. The arrow key is sent to show that it finds
    // nothing to choose and reports no change.
    rig.frame(tap(Key::right), [&](Ui& ui) { r = segmented_control_widget(ui, {}, sel, {}); });
    EXPECT_EQ(r.rect.width(), 4);
    EXPECT_FALSE(r.changed);
}

TEST(Segmented, KeysWrapSkipDisabledAndClicksSelect) {
    Picker k;
    k.show();
    // Clicking a segment selects it; the pointer choice releases focus (keep_focus false).
    k.show(click_at(k.node(0)->rect.center()));
    EXPECT_EQ(k.selected, 0u);
    EXPECT_TRUE(k.r.changed);
    k.show();
    EXPECT_FALSE(k.node(0)->focused);
    EXPECT_EQ(k.node(0)->selected, true);
    EXPECT_EQ(k.node(0)->kind, AccessKind::radio_button);
    EXPECT_EQ(k.node(2)->enabled, false);
    // Clicking the chosen one again reports no change.
    k.show(click_at(k.node(0)->rect.center()));
    EXPECT_FALSE(k.r.changed);
    // From the keyboard: Tab to the first segment, then the keys.
    k.show(tap(Key::tab));
    k.show();
    ASSERT_TRUE(k.node(0)->focused);
    // Starts at 0. Left wraps to 3 and Right wraps back to 0. Right from 1 passes over the
    // disabled segment 2 and lands on 3.
    struct Step {
        Key key;
        std::size_t want;
    } steps[] = {{Key::left, 3}, {Key::right, 0}, {Key::right, 1}, {Key::right, 3}, {Key::home, 0}, {Key::end, 3}};
    for (const Step& s : steps) {
        const std::size_t before = k.selected;
        k.show(tap(s.key));
        EXPECT_EQ(k.selected, s.want);
        EXPECT_EQ(k.r.changed, before != s.want);
        k.show();
        EXPECT_TRUE(k.node(s.want)->focused) << "focus follows the choice";
    }
    // Space on the focused segment selects it and is consumed.
    bool later = false;
    // Changes the choice from outside while the focus stays on segment 3. Space must then act on
    // the focused segment and not on the chosen one.
    k.selected = 0;
    k.rig.frame(tap(Key::space), [&](Ui& ui) {
        k.r = segmented_control_widget(ui, k.options, k.selected, k.segments);
        // Read after the widget in the same frame, so false means that the widget took the key.
        later = ui.ctx().input([](InputState& in) { return in.key_pressed(Key::space); });
    });
    EXPECT_EQ(k.selected, 3u);
    EXPECT_FALSE(later);
    // A disabled Ui: keys do nothing and every segment reports disabled.
    k.disabled = true;
    // Home would move the choice from 3 to 0 if the control were enabled.
    k.show(tap(Key::home));
    EXPECT_EQ(k.selected, 3u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(k.node(i)->enabled);
}

// The choice is one Tab stop between the widgets around it, as a group of radio buttons: Tab
// lands on the chosen segment (the first enabled one while none is chosen), the arrows move
// the choice, and Tab or Shift+Tab leave the group from wherever the choice went.
TEST(Segmented, OneTabStopOnTheChosenSegment) {
    Picker k;
    Id before, after, control;
    // Draws two frames: the first takes the events and its response is kept, the second is empty
    // and lets the focus settle. Both must draw the same widgets in the same order, or the Tab
    // order would differ between them.
    const auto show = [&](std::vector<Event> events = {}) {
        k.rig.frame(std::move(events), [&](Ui& ui) {
            ui.horizontal([&](Ui& row) {
                before = row.button("Before").id;
                // Inside a row the control's id grows from the row and not from the rig, so
                // Picker::seg() would give the wrong ids here.
                control = row.make_id(k.options.id);
                k.r = segmented_control_widget(row, k.options, k.selected, k.segments);
                after = row.button("After").id;
            });
        });
        k.rig.frame({}, [&](Ui& ui) {
            ui.horizontal([&](Ui& row) {
                row.button("Before");
                segmented_control_widget(row, k.options, k.selected, k.segments);
                row.button("After");
            });
        });
    };
    // Turns the focused id into a name, so a failed check shows where the focus went.
    const auto focused = [&]() -> std::string {
        const Id f = k.rig.ctx.focused();
        if (f == before) return "before";
        if (f == after) return "after";
        for (std::size_t i = 0; i < k.segments.size(); ++i)
            if (f == segment_widget_id(control, i)) return std::string(k.segments[i].label);
        return "nothing";
    };
    const Modifiers shift{false, false, true, false};
    // The last segment is chosen so that a Tab landing on the first one would show up as an error.
    k.selected = 3;  // System
    show();
    std::vector<std::string> walk;
    for (int i = 0; i < 3; ++i) {
        show(tap(Key::tab));
        walk.push_back(focused());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"before", "System", "after"}));
    show(tap(Key::tab, shift));
    EXPECT_EQ(focused(), "System") << "back into the group on the chosen segment";
    show(tap(Key::right));
    EXPECT_EQ(k.selected, 0u) << "Right wraps to the first segment";
    EXPECT_EQ(focused(), "Light");
    show(tap(Key::tab));
    EXPECT_EQ(focused(), "after") << "Tab leaves the group from the new choice";
    show(tap(Key::tab, shift));
    EXPECT_EQ(focused(), "Light");
    show(tap(Key::tab, shift));
    EXPECT_EQ(focused(), "before");

    // Nothing chosen (an index past the end) or a disabled choice: the first enabled segment.
    for (std::size_t none : {std::size_t(9), std::size_t(2)}) {
        k.selected = none;
        // With "Light" switched off too, the first enabled segment is "Dark" at index 1. Each
        // round ends with the focus on "before", which is where the next round's Tab has to start.
        k.segments[0].enabled = false;
        show(tap(Key::tab));
        EXPECT_EQ(focused(), "Dark") << none;
        show(tap(Key::tab, shift));
        EXPECT_EQ(focused(), "before") << none;
        k.segments[0].enabled = true;
    }
    const std::size_t chosen[] = {0, 1, 3};
    const std::size_t enabled[] = {0, 1, 3};
    for (std::size_t c : chosen) EXPECT_EQ(segment_tab_stop(c, enabled), c);
    // Index 2 is missing from the enabled list, so the first entry is taken. An empty list has no
    // entry to fall back on and gives the largest size_t as the mark for no stop.
    EXPECT_EQ(segment_tab_stop(2, enabled), 0u);
    EXPECT_EQ(segment_tab_stop(0, std::span<const std::size_t>{}), std::size_t(-1));
}

TEST(Segmented, IndicatorFadesAndOutOfRangeDrawsNone) {
    for (const Palette& p : {zelo_kit::theme::default_light_palette(), zelo_kit::theme::default_dark_palette()}) {
        Picker k(p);
        k.show();
        const Color32 fill = p.dark ? zelo_kit::primitives::mix_color(p.surface, p.hover, 0.65f) : p.surface;
        // Finds indicators by their corner radius of 4 among the shapes painted in the last frame,
        // and skips those that have faded to nothing.
        const auto indicator_fills = [&] {
            std::vector<RectShape> out;
            for (const auto& r : k.rig.all<RectShape>())
                if (r.rounding.nw == 4 && r.fill.a > 0) out.push_back(r);
            return out;
        };
        ASSERT_EQ(indicator_fills().size(), 1u);
        EXPECT_EQ(indicator_fills()[0].fill, fill);
        EXPECT_EQ(indicator_fills()[0].rect, k.node(1)->rect);
        // Group background.
        EXPECT_EQ(k.rig.all<RectShape>()[0].fill, p.dark ? zelo_kit::primitives::mix_color(p.background, p.panel, 0.48f) : p.panel);
        // Choosing another segment fades one in and the other out over 0.16 s.
        k.show(click_at(k.node(3)->rect.center()));
        // After 0.05 of the 0.16 seconds both indicators are partly visible. Another 0.2 seconds
        // take the fade past its end, so one is left.
        k.show({}, 0.05);
        EXPECT_EQ(indicator_fills().size(), 2u);
        k.show({}, 0.2);
        ASSERT_EQ(indicator_fills().size(), 1u);
        EXPECT_EQ(indicator_fills()[0].rect, k.node(3)->rect);
        // An index past the end means that nothing is chosen. The old indicator still has to fade
        // out, and a later click must count as a change.
        k.selected = 9;
        k.show();  // the fade out starts in the frame the choice went away
        k.show({}, 0.3);
        EXPECT_TRUE(indicator_fills().empty());
        k.show(click_at(k.node(0)->rect.center()));
        EXPECT_EQ(k.selected, 0u);
        EXPECT_TRUE(k.r.changed);
    }
}

}  // namespace
