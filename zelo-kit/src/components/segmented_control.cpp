/*
 * Draws a row of segments of which one is chosen, and changes the choice by click or by key.
 * segmented_control_widget measures the labels, applies a keyboard step to the focused segment,
 * then lays out, interacts with and paints the segments from left to right. Disabled segments are
 * left out of the list that the keys and the Tab stop work on, so positions in that list differ
 * from segment indices. The segments' responses are merged into the one for the group, which the
 * caller gets back.
 */
#include "zelo-kit/components/segmented_control.hpp"

#include <algorithm>
#include <vector>

#include "control_common.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;
using primitives::mix_color;
using theme::ControlSize;
using theme::Palette;

SegmentedMetrics segmented_metrics(ControlSize size, const Palette& palette) {
    switch (theme::resolve_control_size(size, palette)) {
        case ControlSize::small: return {12, 24, 6, 4};
        case ControlSize::large: return {12.5f, 34, 7, 5};
        default: return {12.5f, 28, 6, 4};
    }
}

// Must agree with the id that input::focus_segment reaches from the same parent and index, or a
// keyboard step would move the focus to a widget that is not there.
Id segment_widget_id(Id control, std::size_t index) { return input::segment_id(control.with("segments"), index); }

float measure_text_width(Ui& ui, std::string_view text, float text_size) {
    return primitives::text_width(ui.painter(), text, detail::regular_font(text_size));
}

// Moves position p in a list of n and wraps at both ends: with n = 3, Right from 2 gives 0 and
// Left from 0 gives (0 + 3 - 1) % 3 = 2. Adding n first keeps the unsigned subtraction from
// wrapping below zero. An empty list returns before the modulo, and nullopt means that no key was
// taken.
std::optional<std::size_t> step_segment_key(Context& ctx, std::size_t p, std::size_t n) {
    if (n == 0) return std::nullopt;
    return ctx.input([&](InputState& in) -> std::optional<std::size_t> {
        if (in.consume_key(Modifiers::none(), Key::right)) return (p + 1) % n;
        if (in.consume_key(Modifiers::none(), Key::left)) return (p + n - 1) % n;
        if (in.consume_key(Modifiers::none(), Key::home)) return std::size_t{0};
        if (in.consume_key(Modifiers::none(), Key::end)) return n - 1;
        return std::nullopt;
    });
}

// Picks the index that Tab reaches. With 3 selected and {0, 2} enabled it is 0. With nothing
// enabled the result is the largest size_t, which matches no segment, so Tab skips them all.
std::size_t segment_tab_stop(std::size_t selected, std::span<const std::size_t> enabled) {
    if (enabled.empty()) return std::size_t(-1);
    return std::ranges::find(enabled, selected) != enabled.end() ? selected : enabled.front();
}

namespace {

// Width left for a segment's label beside its icon and margins.
float segment_text_room(Rect segment, icon::Icon icon) {
    // The icon size and the 6 point gap must match those in paint_segment, since the same room
    // decides both the shortening there and the hover text. A segment 80 wide and 24 high with an
    // icon leaves 80 - 21 - 8 = 51.
    const float icon_size = segment.height() > 21 ? 15.0f : 13.5f;
    return std::max(segment.width() - (icon != icon::Icon::None ? 6 + icon_size : 0) - 8, 0.0f);
}

}  // namespace

Response paint_segment(Ui& ui, Rect group, Rect segment, const Palette& palette, float text_size, std::uint8_t radius,
                       std::string_view label, icon::Icon icon, bool selected, const Response& response) {
    Context& ctx = ui.ctx();
    const bool dark = palette.dark != 0;
    // Each segment eases its own selection value, so the old choice fades out in place while the
    // new one fades in.
    const float t = detail::eased(ctx, response.id.with("selection"), animation::selection_slide, selected, palette);
    // A disabled segment fades, also in a disabled Ui: the toolkit does not fade disabled
    // regions itself, and a disabled control must not look more prominent than an enabled one.
    const float k = !response.enabled ? detail::disabled_opacity : 1.0f;
    const Painter p = ui.painter().with_clip(segment);
    const auto f = [&](Color32 c, float extra = 1) { return detail::fade(c, k * extra); };
    if (t > 0) {
        const float o = std::min(1.0f, t);
        // The shadow is clipped to the group rather than the segment, so it can spill past the
        // segment's edge without leaving the control.
        const Painter g = ui.painter().with_clip(group);
        primitives::paint_soft_shadow(g, segment, radius,
                                      {detail::fade(Color32::premultiplied(0, 0, 0, dark ? 64 : 13), o), 0, 1,
                                       std::uint8_t(dark ? 4 : 3), 0});
        p.rect_filled(segment, Rounding::same(radius), f(dark ? mix_color(palette.surface, palette.hover, 0.65f) : palette.surface, o));
        const std::uint8_t a = dark ? 18 : 80;
        primitives::paint_top_highlight(p, segment, primitives::CornerRadius::same(radius),
                                        f(Color32::premultiplied(a, a, a, a), o));
    }
    // A disabled segment starts from the full text colour because the fade already weakens it;
    // muted text faded again would be fainter still.
    const Color32 content = f(selected ? palette.text : (response.enabled ? palette.text_muted : palette.text));
    const float icon_size = segment.height() > 21 ? 15.0f : 13.5f;
    const float icon_space = icon != icon::Icon::None ? 6 + icon_size : 0;
    const auto elided = primitives::elide_text(p, label, detail::regular_font(text_size), segment_text_room(segment, icon));
    const float content_w = elided.galley->size.x + icon_space;
    // Icon and label are centred as one block, and its left edge is rounded to a whole point.
    const float left = std::round(segment.center().x - content_w / 2);
    const float cy = segment.center().y;
    if (icon != icon::Icon::None)
        icon::paint_icon(icon, p, Rect::from_min_size({left, cy - icon_size / 2}, {icon_size, icon_size}), content);
    primitives::paint_galley(p, elided.galley, {left + icon_space, detail::centred_top(cy, elided.galley->size.y)}, content);
    if (focus_visible(ctx, response))
        p.rect_stroke(segment.expand(-0.75f), Rounding::same(5), Stroke{1.5f, palette.accent});
    return response;
}

Response segmented_control_widget(Ui& ui, const SegmentedOptions& o, std::size_t& selected, std::span<const Segment> segments) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const SegmentedMetrics m = segmented_metrics(o.size, palette);
    const Id control = ui.make_id(o.id);

    std::vector<float> natural, text_w;
    natural.reserve(segments.size());
    // Starts at the 2 point inset on each side, so total - 4 is later the sum of the natural
    // segment widths. With no segments the control is an empty frame 4 wide unless o.width asks
    // for more.
    float total = 4;
    for (const Segment& s : segments) {
        text_w.push_back(measure_text_width(ui, s.label, m.text_size));
        natural.push_back(text_w.back() + (s.icon != icon::Icon::None ? 38 : 22));
        total += natural.back();
    }
    const float wanted = o.width && !std::isnan(*o.width) ? *o.width : total;
    // fmin passes over a NaN and takes the other value. The lower limit of 4 keeps inner_w from
    // going negative.
    const float width = std::max(std::fmin(ui.available_size().x, wanted), 4.0f);
    const Rect area = ui.allocate_space({width, m.height});
    Response group = ui.interact(area, control, Sense::hover());
    const bool named = !o.name.empty() &&
                       ctx.access_node(control, [&](AccessNode& n) {
                           n.kind = AccessKind::group;
                           n.label = std::string(o.name);
                           n.rect = area;
                           n.enabled = ui.enabled();
                       }, ui.access_parent());

    // Keyboard step before any segment is shown, so the move shows in this frame.
    bool key_changed = false;
    // Stays empty in a disabled Ui, which turns off both the keyboard step and the Tab stop.
    std::vector<std::size_t> enabled_list;
    if (ui.enabled())
        for (std::size_t i = 0; i < segments.size(); ++i)
            if (segments[i].enabled) enabled_list.push_back(i);
    const Id focused = ctx.focused();
    for (std::size_t pos = 0; pos < enabled_list.size(); ++pos) {
        if (segment_widget_id(control, enabled_list[pos]) != focused) continue;
        if (const auto next = step_segment_key(ctx, pos, enabled_list.size())) {
            // The step counts positions among the enabled segments and is mapped back here. With
            // segment 1 of four disabled the list is {0, 2, 3}, so Right from segment 0 gives
            // position 1, which is segment 2.
            const std::size_t index = enabled_list[*next];
            // Compared before the assignment. Focus can rest on a segment that is not the chosen
            // one, so a step may land on the current choice and then counts as no change.
            key_changed = index != selected;
            selected = index;
            input::focus_segment(ctx, control.with("segments"), index);
        }
        break;
    }

    // One Tab stop for the whole choice, as for a group of radio buttons: the chosen segment
    // (the first enabled one while none is chosen); the arrows move among the others.
    const std::size_t tab_stop = segment_tab_stop(selected, enabled_list);

    ui.painter().rect_filled(area, Rounding::same(m.group_radius),
                             palette.dark ? mix_color(palette.background, palette.panel, 0.48f) : palette.panel);
    const float inner_w = area.width() - 4;
    float x = area.min.x + 2;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Shares the inner width in proportion to the natural widths. Naturals of 60 and 100 in an
        // inner width of 240 become 90 and 150; a narrow control shrinks its segments by the same
        // rule.
        const float w = total > 4 ? natural[i] / (total - 4) * inner_w : 0;
        const Rect rect{{x, area.min.y + 2}, {x + w, area.max.y - 2}};
        x += w;
        const Id id = segment_widget_id(control, i);
        Ui scope = ui.child(rect, Layout::left_to_right(), id.with("scope"));
        if (!s.enabled) scope.disable();
        Response r = scope.interact(rect, id, i == tab_stop ? Sense::clicks() : Sense::clicks().skipped_by_tab());
        apply_keyboard_click(ctx, r);
        if (r.clicked()) {
            // A click counts as the pointer's only with a primary release over the segment;
            // otherwise it came from a key or another source. A pointer click gives up the focus
            // unless o.keep_focus is set, while other clicks take it so the arrows can go on from
            // there.
            const bool by_pointer = ctx.input([](InputState& in) { return in.pointer_released_this_pass(PointerButton::primary); }) &&
                                    r.contains_pointer;
            if (!o.keep_focus && by_pointer) ctx.surrender_focus(id);
            else if (!(ctx.viewport().focused && r.has_focus)) ctx.request_focus(id);
            if (selected != i) {
                selected = i;
                // Must come before the merge below, which carries the change into the group's
                // response.
                r.mark_changed();
            }
            consume_activation_keys(ui, r);
        }
        if (ctx.viewport().focused && ctx.has_focus(id)) input::keep_horizontal_arrows_on_focus(ctx, id);
        access::report_widget_access(ctx, r, {access::WidgetKind::radio_button, ui.enabled() && s.enabled, selected == i,
                                              std::string(s.name.empty() ? s.label : s.name), {}});
        if (named) ctx.access_node(r.id, [&](AccessNode& n) { n.parent = control; });
        paint_segment(ui, area, rect, palette, m.text_size, m.indicator_radius, s.label, s.icon, selected == i, r);
        // A label cut short shows whole in the hover text (its accessible name is whole anyway).
        if (text_w[i] > segment_text_room(rect, s.icon) + 0.5f)
            attach_hover_tooltip(ui, r, s.label);
        group.merge(r);
    }
    // A step by arrow, Home or End clicks no segment, so the group itself has to be marked.
    if (key_changed) group.mark_changed();
    return group;
}

}  // namespace zelo_kit::components
