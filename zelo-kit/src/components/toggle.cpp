/*
 * Draws an on/off switch with an optional label and flips the caller's bool when it is clicked or
 * activated by key. Input is settled first, then the accessibility report is sent and painting
 * comes last, so both work with the new value. A switch outside the clip rectangle is not painted,
 * but it still takes input and is still reported.
 */
#include "zelo-kit/components/toggle.hpp"

#include "control_common.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;
using primitives::mix_color;

Response toggle_switch(Ui& ui, const ToggleOptions& o) {
    Context& ctx = ui.ctx();
    const theme::Palette palette = theme::current_theme(ui);
    const theme::ControlMetrics metrics = theme::control_metrics(o.size, palette);
    // Without a bound value the switch works on this local, which starts false on each call, so a
    // click reports a change that does not stick.
    bool scratch = false;
    bool& value = o.value ? *o.value : scratch;
    const auto label = primitives::layout_single_line(ctx, o.label, detail::regular_font(metrics.text_size));
    const bool labelled = o.show_label && !o.label.empty();
    // The track ends 35 points from the left, the label starts 8 after it and 6 stay free at the
    // end: a 40-point label gives 89.
    const float width = labelled ? label->size.x + 8 + 35 + 6 : 38;
    Response r = ui.allocate_exact_size({width, metrics.height}, Sense::clicks());
    apply_keyboard_click(ctx, r);
    if (r.clicked()) {
        value = !value;
        r.mark_changed();
        consume_activation_keys(ui, r);
    }
    access::report_widget_access(ctx, r, {access::WidgetKind::check_box, ui.enabled(), value, std::string(o.label), {}});

    if (r.rect.intersect(ui.clip_rect()).is_positive()) {
        const float t = detail::eased(ctx, r.id.with("checked"), animation::selection_slide, value, palette);
        const float h = detail::eased(ctx, r.id.with("hover"), animation::hover_fade, r.hovered, palette);
        const Painter p = ui.painter();
        // In a disabled Ui the switch fades (the toolkit does not fade disabled regions).
        const float k = ui.enabled() ? 1.0f : detail::disabled_opacity;
        const auto f = [k](Color32 c) { return detail::fade(c, k); };
        const float left = r.rect.min.x, cy = r.rect.center().y;
        const Rect track{{left + 3, cy - 9}, {left + 35, cy + 9}};
        const Color32 off = mix_color(palette.panel, palette.border, palette.dark ? 0.72f : 0.85f);
        p.rect_filled(track, Rounding::same(9), f(mix_color(off, palette.accent, t)));
        primitives::stroke_rect_inside(p, track, Rounding::same(9), 1, f(mix_color(palette.border, palette.accent, t * 0.85f)));
        if (h > 0) {
            const Rect halo = track.expand(1);
            p.rect_stroke(halo.expand(0.5f), Rounding::same(10.5f), Stroke{1, palette.accent.linear_multiply(h * 0.35f)});
        }
        // The knob centre travels 14 points, from left + 12 at t = 0 to left + 26 at t = 1, so at
        // rest it is 9 points from the nearer end of the track.
        const float knob_x = (track.min.x + 9) * (1 - t) + t * (track.max.x - 9);
        const float radius = r.is_pointer_button_down_on ? 6.0f : 7.0f;
        p.circle({knob_x, cy + 0.5f}, radius, f(Color32::premultiplied(0, 0, 0, 30)));
        p.circle({knob_x, cy}, radius, ui.enabled() ? Color32::white() : mix_color(off, Color32::white(), 0.7f));
        if (labelled && !label->glyphs.empty())
            primitives::paint_galley(p, label, {track.max.x + 8, detail::centred_top(cy, label->size.y)}, f(palette.text));
        if (focus_visible(ctx, r)) {
            const Rect ring = track.expand(2.5f);
            p.rect_stroke(ring.expand(0.75f), Rounding::same(11.75f), Stroke{1.5f, palette.accent});
        }
    }
    // With the visible label turned off, its text is still offered as a tooltip.
    if (!o.show_label) attach_hover_tooltip(ui, r, o.label);
    return r;
}

}  // namespace zelo_kit::components
