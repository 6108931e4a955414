/*
 * Checks how buttons, chips and icon buttons are measured, coloured and laid out, and how they
 * answer to pointer and keyboard. The metric, colour and layout functions are first compared with
 * plain numbers; the interactive tests then draw real frames in a Rig and look up those colours
 * among the painted shapes. Pointer position and focus carry over from frame to frame, so the
 * steps of such a test can't be reordered freely. The show lambdas capture options and response by
 * reference: an option changed between frames takes effect in the next one, and the response
 * describes the latest.
 */
#include <gtest/gtest.h>

#include "controls_harness.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::primitives::mix_color;
using zelo_kit::primitives::shade_color;
using zelo_kit::theme::default_dark_palette;
using zelo_kit::theme::default_light_palette;

ButtonOptions labelled(std::string label, ButtonKind kind = ButtonKind::secondary) {
    ButtonOptions o;
    o.label = std::move(label);
    o.kind = kind;
    return o;
}

// The default size has no fixed row of its own: it measures 24 high in the compact density and 28
// in the comfortable one, where it equals medium. In compact it differs from small only by its
// icon, 14.5 instead of 14. The unchanged light palette serves as the comfortable one.
TEST(ButtonMetrics, SizeRowsFollowTheDensity) {
    Palette compact = default_light_palette();
    compact.comfortable = 0;
    const Palette comfortable = default_light_palette();
    struct Row {
        ControlSize size;
        const Palette* palette;
        float height, padding, text, icon;
        int radius;
    } rows[] = {
        {ControlSize::small, &comfortable, 24, 9, 12, 14, 5},
        {ControlSize::default_size, &compact, 24, 9, 12, 14.5f, 5},
        {ControlSize::medium, &compact, 28, 12, 13, 16, 5},
        {ControlSize::default_size, &comfortable, 28, 12, 13, 16, 5},
        {ControlSize::large, &compact, 34, 15, 13.5f, 17, 6},
    };
    for (const Row& r : rows) {
        const ButtonMetrics m = button_metrics(r.size, *r.palette);
        EXPECT_EQ(m.height, r.height);
        EXPECT_EQ(m.padding, r.padding);
        EXPECT_EQ(m.text_size, r.text);
        EXPECT_EQ(m.icon, r.icon);
        EXPECT_EQ(m.radius, r.radius);
    }
}

TEST(ButtonColors, EveryKindInBothThemes) {
    for (const Palette& p : {default_light_palette(), default_dark_palette()}) {
        const bool dark = p.dark;
        const ButtonColors primary = button_colors(p, ButtonKind::primary, false);
        EXPECT_EQ(primary.fill, p.accent);
        EXPECT_EQ(primary.hover_fill, shade_color(p.accent, 1, dark ? 0.10f : 0.08f));
        EXPECT_EQ(primary.text, p.on_accent);
        const ButtonColors secondary = button_colors(p, ButtonKind::secondary, false);
        // The two themes start from different base colours, surface in dark and panel in light, so
        // a change to one branch says nothing about the other.
        EXPECT_EQ(secondary.fill, dark ? mix_color(p.surface, p.hover, 0.72f) : mix_color(p.panel, p.hover, 0.35f));
        EXPECT_EQ(secondary.hover_fill, dark ? mix_color(p.hover, p.text, 0.06f) : p.hover);
        const ButtonColors ghost = button_colors(p, ButtonKind::ghost, false);
        // Fully transparent, not merely the panel's colour: body_fill relies on this to report a
        // resting ghost button as having no fill.
        EXPECT_EQ(ghost.fill, Color32::transparent());
        EXPECT_EQ(ghost.hover_fill, p.hover);
        // Selection overrides the kind: both end up with the same three colours, and hovering no
        // longer changes the fill.
        for (ButtonKind k : {ButtonKind::secondary, ButtonKind::ghost}) {
            const ButtonColors sel = button_colors(p, k, true);
            EXPECT_EQ(sel.fill, p.accent_soft);
            EXPECT_EQ(sel.hover_fill, p.accent_soft);
            EXPECT_EQ(sel.text, p.accent_strong);
        }
        const ButtonColors soft = button_colors(p, ButtonKind::danger_soft, false);
        EXPECT_EQ(soft.fill, mix_color(p.surface, p.danger, dark ? 0.14f : 0.08f));
        EXPECT_EQ(soft.hover_fill, mix_color(p.surface, p.danger, dark ? 0.22f : 0.14f));
        EXPECT_EQ(soft.text, p.danger);
        const ButtonColors danger = button_colors(p, ButtonKind::danger, false);
        // In dark the fill is a fixed red and not the palette's danger colour. The hover colour is
        // shaded from danger.fill, so it follows that red too.
        EXPECT_EQ(danger.fill, dark ? Color32::rgb(0xC4, 0x26, 0x22) : p.danger);
        EXPECT_EQ(danger.hover_fill, shade_color(danger.fill, 1, 0.08f));
        EXPECT_EQ(danger.text, Color32::white());
    }
}

TEST(ButtonLayout, SlotsPaddingsAndWidth) {
    const ButtonMetrics m = button_metrics(ControlSize::medium, default_light_palette());
    // One layout case: the text widths are handed in as numbers, so no font is measured, and the
    // last three floats are the expected result.
    struct Case {
        const char* what;
        ButtonOptions o;
        float label_w, shortcut_w, available;
        float left, right, width;
    };
    // Each case starts from the same options with the label "Save" and changes only what its name
    // says, so a failure points at that one option.
    auto with = [](auto fn) {
        ButtonOptions o;
        o.label = "Save";
        fn(o);
        return o;
    };
    // Medium gives a padding of 12, an icon of 16 and a height of 28. A labelled button's padding
    // drops to 10 on a side with an icon, and the icon adds 16 plus a gap of 6.5: 10 + 16 + 6.5 +
    // 40 + 12 = 84.5. A dot adds 13 and a shortcut its own width plus 12. The width never falls
    // below the height in these cases, hence 28 both for an empty label and for filling 10 px; a
    // NaN minimum is ignored.
    const Case cases[] = {
        {"label only", with([](auto&) {}), 40, 0, 500, 12, 12, 64},
        {"leading icon", with([](auto& o) { o.leading_icon = Icon::Search; }), 40, 0, 500, 10, 12, 16 + 6.5f + 40 + 22},
        {"trailing icon", with([](auto& o) { o.trailing_icon = Icon::ChevronDown; }), 40, 0, 500, 12, 10, 22 + 22.5f + 40},
        {"both icons", with([](auto& o) { o.leading_icon = o.trailing_icon = Icon::Search; }), 40, 0, 500, 10, 10, 20 + 45 + 40},
        {"icon without label", with([](auto& o) { o.label.clear(); o.leading_icon = Icon::Search; }), 0, 0, 500, 12, 12, 40},
        {"dot and shortcut", with([](auto& o) { o.badge_dot = Tone::accent; o.shortcut = zelo_kit::primitives::Shortcut{}; }), 40, 30, 500, 12, 12,
         13 + 40 + 42 + 24},
        {"minimum width", with([](auto& o) { o.min_width = 120; }), 40, 0, 500, 12, 12, 120},
        {"NaN minimum", with([](auto& o) { o.min_width = std::nanf(""); }), 40, 0, 500, 12, 12, 64},
        {"fill width", with([](auto& o) { o.fill_width = true; }), 40, 0, 300, 12, 12, 300},
        {"fill width in 10 px", with([](auto& o) { o.fill_width = true; }), 40, 0, 10, 12, 12, 28},
        {"empty label is a square", with([](auto& o) { o.label.clear(); }), 0, 0, 500, 12, 12, 28},
    };
    for (const Case& c : cases) {
        const ButtonContentLayout l = layout_button_content(c.o, m, c.label_w, c.shortcut_w, c.available);
        EXPECT_FLOAT_EQ(l.left_padding, c.left) << c.what;
        EXPECT_FLOAT_EQ(l.right_padding, c.right) << c.what;
        EXPECT_FLOAT_EQ(l.width, c.width) << c.what;
    }
}

// The body's fill: the first filled rounded rectangle of the button's own rectangle.
std::optional<Color32> body_fill(const Rig& rig, Rect rect) {
    // The rectangle must match exactly, and fills with zero alpha are skipped, so an outline or
    // focus ring drawn without a fill is not taken for the body.
    for (const auto& r : rig.all<RectShape>())
        if (r.rect == rect && r.fill.a > 0) return r.fill;
    // No value means that nothing visible was filled, which is what the ghost button's test
    // expects at rest.
    return std::nullopt;
}

TEST(Button, HoverPressFocusAndDisabledLooks) {
    for (const Palette& p : {default_light_palette(), default_dark_palette()}) {
        Palette still = p;
        still.reduced_motion = 1;  // hover fades jump, so one frame shows the end state
        // A new Rig for each theme, so neither focus nor pointer position is left over from the
        // round before.
        Rig rig(still);
        Response r;
        bool enabled = true;
        ButtonOptions o = labelled("Export", ButtonKind::secondary);
        auto show = [&](Ui& ui) {
            // Disabling has to come before the button is added, since it is the ui that is
            // disabled and not the button's options.
            if (!enabled) ui.disable();
            r = button(ui, o);
        };
        // The first frame is needed to learn the button's rectangle; the pointer positions below
        // are derived from it.
        rig.idle(show);
        const ButtonColors c = button_colors(p, ButtonKind::secondary, false);
        EXPECT_EQ(body_fill(rig, r.rect), c.fill);
        const Vec2 inside = r.rect.center();
        rig.frame(move_to(inside), show);
        EXPECT_EQ(body_fill(rig, r.rect), c.hover_fill);
        // Press and release go into separate frames so that the held state can be seen; the click
        // is reported only in the frame of the release.
        rig.frame(press_at(inside), show);
        EXPECT_TRUE(r.is_pointer_button_down_on);
        // Pressing lightens the hover fill by 8 % in light, darkens it in dark.
        EXPECT_EQ(body_fill(rig, r.rect), shade_color(c.hover_fill, p.dark ? 1 : 0, 0.08f));
        rig.frame(release_at(inside), show);
        EXPECT_TRUE(r.clicked());
        EXPECT_TRUE(r.has_focus);
        // A focused button draws its ring, 1.5 px in accent, inset by 0.75, once the keyboard is
        // in use: the click alone leaves none.
        const auto has_ring = [&] {
            bool ring = false;
            // The inset of 0.75 is half the stroke width. The rectangle is read from r when the
            // lambda is called, so it fits the frame just drawn.
            for (const auto& s : rig.all<RectShape>())
                ring |= s.rect == r.rect.expand(-0.75f) && s.stroke.width == 1.5f && s.stroke.color == p.accent;
            return ring;
        };
        rig.frame(move_to({700, 500}), show);
        EXPECT_FALSE(has_ring());
        rig.frame(tap(Key::tab), show);  // the only focusable control: Tab keeps it focused
        rig.frame(move_to({700, 500}), show);
        EXPECT_TRUE(r.has_focus);
        EXPECT_TRUE(has_ring());

        // A ghost button is invisible at rest; selected it shows accent_soft.
        o = labelled("Ghost", ButtonKind::ghost);
        // The click lands outside the button, which both drops the focus and leaves the pointer
        // away from it, so that neither a ring nor a hover fill disturbs the resting look.
        rig.frame(click_at({700, 500}), show);
        rig.idle(show);  // the click elsewhere took the focus away at the end of its frame
        EXPECT_FALSE(body_fill(rig, r.rect));
        o.selected = true;
        rig.idle(show);
        EXPECT_EQ(body_fill(rig, r.rect), p.accent_soft);
        const AccessNode* node = rig.node("Ghost");
        ASSERT_TRUE(node);
        EXPECT_EQ(node->kind, AccessKind::button);
        EXPECT_EQ(node->selected, true);

        // Disabled primary: muted text, no shadow, no highlight, no hover.
        o = labelled("Primary", ButtonKind::primary);
        enabled = false;
        // Two moves are needed: the label has changed, so this frame only finds the new rectangle,
        // and the next one puts the pointer in its centre.
        rig.frame(move_to({0, 0}), show);
        rig.frame(move_to(r.rect.center()), show);
        // The pointer is over the button, yet the fill is the resting accent and not the hover
        // shade.
        EXPECT_EQ(body_fill(rig, r.rect), p.accent);
        EXPECT_TRUE(rig.all<ShadowShape>().empty());
        EXPECT_TRUE(rig.all<LineShape>().empty());
        const auto texts = rig.all<TextShape>();
        // Asserted rather than expected, because the next line indexes the list.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].color, p.text_muted);
        EXPECT_EQ(rig.node("Primary")->enabled, false);
    }
}

TEST(Button, SpaceOrEnterOnTheFocusedButtonClicksAndIsConsumed) {
    Rig rig;
    Response first, second;
    bool later_saw_enter = false;
    auto show = [&](Ui& ui) {
        first = button(ui, labelled("First"));
        second = button(ui, labelled("Second"));
        // Read after both buttons have run in the same frame, so it shows whether the key was
        // still there for controls further down.
        later_saw_enter = ui.ctx().input([](InputState& in) { return in.key_pressed(Key::enter) || in.key_pressed(Key::space); });
    };
    rig.idle(show);
    // Nothing has focus yet, so Tab goes to the first button; the idle frame then lets the
    // response report it.
    rig.frame(tap(Key::tab), show);
    rig.idle(show);
    ASSERT_TRUE(first.has_focus);
    for (Key k : {Key::space, Key::enter}) {
        rig.frame(tap(k), show);
        EXPECT_TRUE(first.clicked());
        EXPECT_FALSE(second.clicked());
        EXPECT_FALSE(later_saw_enter);
    }
    // Ctrl+Enter is no activation and stays in the input.
    rig.frame(tap(Key::enter, ctrl), show);
    EXPECT_FALSE(first.clicked());
    EXPECT_TRUE(later_saw_enter);
}

TEST(Chip, RemoveControlHoverAndInert) {
    Palette p = default_dark_palette();
    p.reduced_motion = 1;
    Rig rig(p);
    ChipResponse c;
    ChipOptions o;
    o.label = "Editing";
    o.removal_text = "Remove filter";
    o.removable = true;
    auto show = [&](Ui& ui) { c = chip(ui, o); };
    rig.idle(show);
    EXPECT_EQ(c.response.rect.height(), 28);
    // The body has to be the first shape painted, as std::get throws for another type. A radius of
    // 14 is half the height of 28, which makes the ends fully round.
    EXPECT_EQ(std::get<RectShape>(rig.shapes()[0]).rounding.nw, 14);
    const Color32 rest = mix_color(p.panel, p.hover, 0.3f);
    EXPECT_EQ(body_fill(rig, c.response.rect), rest);
    // Hovering the remove control leaves the body at rest and fills the control's circle.
    const Vec2 remove{c.response.rect.max.x - 12, c.response.rect.center().y};
    rig.frame(move_to(remove), show);
    EXPECT_EQ(body_fill(rig, c.response.rect), rest);
    bool circle = false;
    for (const auto& s : rig.all<CircleShape>()) circle |= s.radius == 7.5f && s.fill == p.hover;
    EXPECT_TRUE(circle);
    rig.frame(click_at(remove), show);
    // The two results exclude each other: a click on the control removes without clicking the
    // chip, and a click on the body below does the reverse.
    EXPECT_TRUE(c.removed);
    EXPECT_FALSE(c.response.clicked());
    // The body: hover then a click.
    rig.frame(move_to(c.response.rect.min + Vec2{8, 8}), show);
    EXPECT_EQ(body_fill(rig, c.response.rect), p.hover);
    rig.frame(click_at(c.response.rect.min + Vec2{8, 8}), show);
    EXPECT_TRUE(c.response.clicked());
    EXPECT_FALSE(c.removed);
    // Selected: accent-tinted.
    o.selected = true;
    o.removable = false;
    // Moves the pointer off the chip first, as the body would otherwise be judged while hovered.
    rig.frame(move_to({700, 500}), show);
    EXPECT_EQ(body_fill(rig, c.response.rect), mix_color(p.surface, p.accent, 0.16f));
    EXPECT_EQ(rig.node("Editing")->kind, AccessKind::selectable_label);
    EXPECT_EQ(rig.node("Editing")->selected, true);
    // Inert: never focused, reported as a label.
    o.inert = true;
    rig.frame(tap(Key::tab), show);
    rig.idle(show);
    // The chip is the only control shown, so Tab would have had nowhere else to go.
    EXPECT_FALSE(c.response.has_focus);
    EXPECT_EQ(rig.node("Editing")->kind, AccessKind::label);
}

TEST(IconButton, BoxesBadgeGhostIconAndTooltip) {
    Palette compact = default_light_palette();
    compact.comfortable = 0;
    struct Row {
        IconButtonSize size;
        Vec2 box;
        float icon;
        int radius;
    } rows[] = {{IconButtonSize::default_size, {24, 24}, 14.5f, 6}, {IconButtonSize::small, {24, 24}, 14, 6},
                {IconButtonSize::medium, {28, 28}, 16, 6},       {IconButtonSize::wide, {30, 26}, 15.5f, 6},
                {IconButtonSize::large, {34, 34}, 17.5f, 7}};
    for (const Row& r : rows) {
        const auto m = icon_button_metrics(r.size, compact);
        EXPECT_EQ(m.box, r.box);
        EXPECT_EQ(m.icon, r.icon);
        EXPECT_EQ(m.radius, r.radius);
    }
    // Only the palette differs from the first row: the comfortable density enlarges the default
    // box from 24 to 28.
    EXPECT_EQ(icon_button_metrics(IconButtonSize::default_size, default_light_palette()).box, (Vec2{28, 28}));

    Palette p = default_light_palette();
    p.reduced_motion = 1;
    Rig rig(p);
    Response r;
    IconButtonOptions o{"Loop", Icon::Search, 2, ButtonKind::ghost, IconButtonSize::large, false};
    auto show = [&](Ui& ui) { r = icon_button(ui, o); };
    rig.idle(show);
    // The badge: a panel ring and a success dot at the icon's top right, inside the box by 4.
    std::vector<CircleShape> circles;
    // The search icon's lens is a circle too, but only stroked; keeping the filled circles leaves
    // just the two of the badge, in paint order.
    for (const auto& c : rig.all<CircleShape>())
        if (c.fill.a > 0) circles.push_back(c);
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].fill, p.panel);
    EXPECT_EQ(circles[1].fill, p.success);
    EXPECT_EQ(circles[1].radius, 2.75f);
    // The large icon is 17.5 wide, so the dot's centre sits 8.75 + 0.5 = 9.25 right of the box's
    // centre and 8.75 - 0.5 = 8.25 above it.
    EXPECT_FLOAT_EQ(circles[1].center.x, r.rect.center().x + 17.5f / 2 + 0.5f);
    EXPECT_FLOAT_EQ(circles[1].center.y, r.rect.center().y - 17.5f / 2 + 0.5f);
    // The ghost icon brightens from text_muted to text while hovered.
    auto icon_colour = [&] {
        // Told apart from the badge's circles by its stroke, whose colour is the icon's colour.
        for (const auto& s : rig.all<CircleShape>())  // the lens of the search icon
            if (s.stroke.width > 0) return s.stroke.color;
        return Color32{};
    };
    EXPECT_EQ(icon_colour(), p.text_muted);
    rig.frame(move_to(r.rect.center()), show);
    EXPECT_EQ(icon_colour(), p.text);
    EXPECT_EQ(body_fill(rig, r.rect), p.hover);
    // After resting 0.5 s the label shows as hover text, in a tooltip layer.
    rig.idle(show, 0.6);
    bool tooltip = false;
    for (const auto& l : rig.last.layers) tooltip |= l.layer.order == Order::tooltip;
    EXPECT_TRUE(tooltip);
    const AccessNode* node = rig.node("Loop");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->kind, AccessKind::button);
    // An unselected icon button leaves the selected state out altogether instead of reporting
    // false.
    EXPECT_FALSE(node->selected.has_value());
    // No badge with 5, and an empty label gives no tooltip.
    o = {"", Icon::Search, no_badge, ButtonKind::secondary, IconButtonSize::small, true};
    // Two waits, 1.2 s together, give a tooltip ample time to appear, so its absence is due to the
    // empty label.
    rig.idle(show, 0.6);
    rig.idle(show, 0.6);
    for (const auto& l : rig.last.layers) EXPECT_NE(l.layer.order, Order::tooltip);
    // A badge would paint its panel-coloured ring as the first circle. The check for an empty list
    // has to come first, as it guards the index.
    EXPECT_TRUE(rig.all<CircleShape>().empty() || rig.all<CircleShape>()[0].fill != p.panel);
    // Secondary selected: accent-tinted outline inside the box.
    bool outline = false;
    for (const auto& s : rig.all<RectShape>())
        outline |= s.stroke.width == 1 && s.stroke.color == mix_color(p.border, p.accent, 0.35f);
    EXPECT_TRUE(outline);
}

}  // namespace
