/*
 * Maps 32-bit integers to positions on a track and back, and builds a slider control on that
 * mapping. value_slider allocates the space, gathers one candidate value from pointer, keys and
 * assistive requests, writes it to the caller's options, then publishes the access node and
 * paints. One SliderGeometry serves both pointer mapping and painting, so the two agree on the
 * track. No state is kept here between passes; the caller owns the value.
 */
#include "murrel-quindle/views/controls/value_slider.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zelo-kit/components/plates.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/numeric.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

using ui_toolkit::Color32;
using ui_toolkit::Key;
using ui_toolkit::Rect;
using ui_toolkit::Stroke;
using ui_toolkit::Vec2;

// A reversed range gives nullopt, which value_slider shows as an inert slider; equal ends are
// valid with a span of 0. The span is subtracted in double because max - min can overflow 32 bits.
std::optional<SliderRange> slider_range(std::int32_t min, std::int32_t max) {
    if (min > max) return std::nullopt;
    return SliderRange{double(min), double(max), double(max) - double(min), min, max};
}

float range_value_to_fraction(const SliderRange& range, std::int32_t value) {
    const double v = std::clamp(double(value), range.min, range.max);
    // Equal ends are answered before the division, where 0 / 0 would give NaN.
    if (range.span == 0) return 0.0f;
    return float(std::clamp((v - range.min) / range.span, 0.0, 1.0));
}

namespace {

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and values beyond the 32-bit limits are
// caught before the cast, since converting them to an integer is undefined.
std::int32_t truncate_saturating(double x) {
    if (std::isnan(x)) return 0;
    if (x <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (x >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::trunc(x));
}

}  // namespace

// The ends return the stored integers exactly; between them the result is cut toward zero. For 50
// to 150, 0.509 gives 100.9 and so 100; for -6 to 6, 0.45 gives -0.6 and so 0.
std::optional<std::int32_t> range_fraction_to_value(const SliderRange& range, double fraction) {
    if (!std::isfinite(fraction)) return std::nullopt;
    if (fraction <= 0) return range.min_value;
    if (fraction >= 1) return range.max_value;
    return std::clamp(truncate_saturating(range.min + fraction * range.span), range.min_value, range.max_value);
}

// Moves by a share of the span, starting from the current value clamped into the range: 100 in 50
// to 150 with delta 0.05 becomes 105. nullopt means no move was asked for or possible, which
// differs from returning the current value.
std::optional<std::int32_t> range_drag_to_value(const SliderRange& range, std::int32_t current, double delta) {
    if (delta == 0 || !std::isfinite(delta) || range.span == 0) return std::nullopt;
    const double x = std::clamp(double(current), range.min, range.max) + delta * range.span;
    if (x <= range.min) return range.min_value;
    if (x >= range.max) return range.max_value;
    return std::clamp(truncate_saturating(x), range.min_value, range.max_value);
}

// Shift makes the arrow step five times finer but leaves Page steps alone. Home and End return -10
// and 10, far past any real step, and slider_key_value reads them as jumps to the ends.
std::optional<double> slider_key_fraction(Key key, ui_toolkit::Modifiers m) {
    if (m.alt || m.ctrl || m.command) return std::nullopt;
    const double step = m.shift ? 0.002 : 0.01;
    switch (key) {
        case Key::up:
        case Key::right: return step;
        case Key::down:
        case Key::left: return -step;
        case Key::page_up: return 0.05;
        case Key::page_down: return -0.05;
        case Key::home: return -10.0;
        case Key::end: return 10.0;
        default: return std::nullopt;
    }
}

std::optional<std::int32_t> slider_key_value(const SliderRange& range, std::int32_t base, double d) {
    if (d <= -5) return range.min_value;
    if (d >= 5) return range.max_value;
    auto v = range_drag_to_value(range, base, d);
    if (!v) return v;
    // Compared with the clamped base, because range_drag_to_value starts from the same clamp. In
    // -6 to 6 one arrow step is 0.12: from 0 it reaches 0.12, cuts to 0, and becomes 1 by the rule
    // below.
    const std::int32_t from = std::clamp(base, range.min_value, range.max_value);
    if (*v == from) {
        // A sub-unit step truncates to no move: take one whole unit instead.
        if (d > 0 && from < range.max_value) return from + 1;
        if (d < 0 && from > range.min_value) return from - 1;
    }
    return v;
}

std::string slider_value_text(const ValueSliderOptions& o) {
    return zelo_kit::primitives::format_number_text(double(o.value), o.precision, o.unit, o.is_signed, o.formatter);
}

// For a rect from x 10 to 210 the track starts at 16 and is 188 long. A narrow rect still gets a
// track of 20, so the divisions by track_len in value_slider do not meet zero.
SliderGeometry slider_geometry(Rect rect) {
    SliderGeometry g;
    g.track_x = rect.min.x + 6;
    g.track_len = std::max(rect.max.x - 6, g.track_x + 20) - g.track_x;
    g.centre_y = rect.max.y - 10.5f;
    g.band = {{rect.min.x, g.centre_y - 9}, {rect.max.x, g.centre_y + 9}};
    return g;
}

namespace {

// The first arrow, Page, Home or End press of the pass, taken out of the input.
std::optional<double> take_slider_key(ui_toolkit::Context& ctx) {
    return ctx.input([](ui_toolkit::InputState& in) -> std::optional<double> {
        const auto m = in.modifiers();
        if (m.alt || m.ctrl || m.command) return std::nullopt;
        auto& events = in.events();
        for (auto it = events.begin(); it != events.end(); ++it) {
            const auto* k = std::get_if<ui_toolkit::KeyEvent>(&*it);
            if (!k || !k->pressed) continue;
            if (k->modifiers.alt || k->modifiers.ctrl || k->modifiers.command) continue;
            if (const auto d = slider_key_fraction(k->key, k->modifiers)) {
                // Erasing invalidates the iterator and k, so the step is already copied into d and
                // the loop ends at once. Later presses stay in the list.
                events.erase(it);
                return d;
            }
        }
        return std::nullopt;
    });
}

Color32 fade(Color32 c, float f) { return c.linear_multiply(f); }

void paint_value_slider(ui_toolkit::Ui& ui, Rect rect, const SliderGeometry& g, const zelo_kit::theme::Palette& pal,
                        const ValueSliderOptions& o, const std::optional<SliderRange>& range,
                        const ui_toolkit::Response& r, bool dragging) {
    using zelo_kit::primitives::mix_color;
    namespace zp = zelo_kit::primitives;
    const bool dark = pal.dark != 0;
    const auto painter = ui.painter();
    const auto text_painter = painter.with_clip(rect);
    const float line_y = rect.min.y + 7.5f;

    // Value text at the right, label in what is left.
    const std::string value_text = slider_value_text(o);
    float value_w = 0;
    if (!value_text.empty()) {
        auto g1 = zp::layout_text(text_painter, value_text, {10.8f, ui_toolkit::text::FontFamily::monospace()});
        value_w = g1->size.x;
        zp::paint_galley(text_painter, g1, {rect.max.x - value_w, line_y - g1->size.y / 2},
                         dragging ? pal.accent_strong : pal.text);
    }
    // The label gets what the value leaves, less a gap of 8, but at least 16: with a width of 200
    // and a value 30 wide, 162.
    const float label_max = std::max(rect.width() - value_w - 8, 16.0f);
    auto label = zp::elide_text(text_painter, o.label, {11.4f, ui_toolkit::text::FontFamily::proportional()}, label_max);
    zp::paint_galley(text_painter, label.galley, {rect.min.x, line_y - label.galley->size.y / 2}, pal.text_muted);

    // Band.
    painter.rect_filled(g.band, ui_toolkit::Rounding::same(4),
                        dark ? mix_color(pal.background, pal.panel, 0.22f) : mix_color(pal.background, pal.border, 0.28f));
    zp::stroke_rect_inside(painter, g.band, ui_toolkit::Rounding::same(4), 1, fade(pal.border, dark ? 0.72f : 0.8f));

    // Ticks.
    for (int i = 0; i <= 8; ++i) {
        const bool major = i % 4 == 0;
        const float x = g.track_x + float(i) * g.track_len / 8;
        const float len = major ? 3.5f : 2.2f;
        const Stroke s{major ? 1.1f : 0.9f,
                       fade(pal.text_muted, major ? (dark ? 0.62f : 0.68f) : (dark ? 0.34f : 0.42f))};
        painter.line({x, g.band.min.y + 1.5f}, {x, g.band.min.y + 1.5f + len}, s);
        painter.line({x, g.band.max.y - 1.5f}, {x, g.band.max.y - 1.5f - len}, s);
    }

    // Reset mark.
    if (o.reset) {
        const float fr = range ? range_value_to_fraction(*range, *o.reset) : 0.5f;
        const float x = g.track_x + fr * g.track_len;
        const Stroke s{1.2f, fade(pal.text, dark ? 0.48f : 0.45f)};
        painter.line({x, g.band.min.y + 1.2f}, {x, g.band.min.y + 5.5f}, s);
        painter.line({x, g.band.max.y - 5.5f}, {x, g.band.max.y - 1.2f}, s);
    }

    // Groove and fill.
    painter.rect_filled({{g.track_x, g.centre_y - 2.2f}, {g.track_x + g.track_len, g.centre_y + 2.2f}},
                        ui_toolkit::Rounding::same(2),
                        dark ? Color32::premultiplied(4 * 215 / 255, 6 * 215 / 255, 10 * 215 / 255, 215)
                             : mix_color(pal.border, pal.text, 0.2f));
    const Color32 fill = (r.hovered || dragging) ? pal.accent : fade(pal.accent, 0.85f);
    const float f = range ? range_value_to_fraction(*range, o.value) : 0.5f;
    const float xv = g.track_x + f * g.track_len;
    if (o.is_signed) {
        float z = 0.5f;
        // A signed fill grows from zero instead of the left end. For -2 to 8 zero lies at 2 / 10 =
        // 0.2 of the track; a range without zero strictly inside it uses the middle.
        if (range && range->min < 0 && 0 < range->max) z = float(std::clamp(-range->min / range->span, 0.0, 1.0));
        const float zx = g.track_x + z * g.track_len;
        if (std::abs(xv - zx) > 0.75f)
            painter.rect_filled({{std::min(xv, zx), g.centre_y - 1.7f}, {std::max(xv, zx), g.centre_y + 1.7f}},
                                ui_toolkit::Rounding::same(2), fill);
    } else if (xv > g.track_x + 1.2f) {
        painter.rect_filled({{g.track_x + 0.5f, g.centre_y - 1.7f}, {xv, g.centre_y + 1.7f}},
                            ui_toolkit::Rounding::same(2), fill);
    }

    zelo_kit::components::paint_slider_thumb(painter, pal, g.band, g.centre_y, xv, r);

    if (r.has_focus)
        zp::stroke_rect_inside(painter, rect.expand(1.5f), ui_toolkit::Rounding::same(6), 1.5f, pal.accent);
}

}  // namespace

ui_toolkit::Response value_slider(ui_toolkit::Ui& ui, ValueSliderOptions& o) {
    auto& ctx = ui.ctx();
    const auto pal = zelo_kit::theme::current_theme(ui);
    const auto id = ui.make_id(o.id_salt);
    const auto range = slider_range(o.min, o.max);
    const float avail = ui.available_size().x;
    // A NaN width falls back to the available width; the minimum below then wins even where less
    // room is available.
    float w = o.width && !std::isnan(*o.width) ? std::min(*o.width, avail) : avail;
    w = std::max(w, value_slider_min_width);
    const auto sense = range ? ui_toolkit::Sense::click_and_drag() : ui_toolkit::Sense::hover();
    ui_toolkit::Response r = ui.allocate_exact_size({w, value_slider_height}, sense, id);
    const SliderGeometry g = slider_geometry(r.rect);
    const bool primary_down = ctx.input([](ui_toolkit::InputState& in) {
        return in.pointer().is_down(ui_toolkit::PointerButton::primary);
    });
    const bool dragging = r.dragged && primary_down;

    if (range && ui.enabled()) {
        if (r.clicked() || (r.drag_started && primary_down)) {
            ctx.request_focus(id);
            // r was filled in before the focus request, so the flag is set by hand; key handling
            // and the focus ring then work in this same pass.
            r.has_focus = true;
        }
        // Pointer, key and assistive request may each replace next, in that order, and o.value is
        // written once at the end.
        std::optional<std::int32_t> next;
        const auto pointer = ctx.input([](ui_toolkit::InputState& in) {
            return std::pair{in.pointer().interact, in.modifiers().shift};
        });
        const auto absolute = [&]() -> std::optional<std::int32_t> {
            if (!pointer.first) return std::nullopt;
            const double f = std::clamp(double(pointer.first->x - g.track_x) / double(g.track_len), 0.0, 1.0);
            return range_fraction_to_value(*range, f);
        };
        // Tested first, so that a double click resets rather than moving the thumb to the pointer.
        // With no reset value it does nothing.
        if (r.double_clicked) {
            if (o.reset) next = std::clamp(*o.reset, range->min_value, range->max_value);
        } else if (dragging) {
            if (pointer.second) {
                const float dx = ctx.input([](ui_toolkit::InputState& in) { return in.pointer_delta().x; });
                // Shift drags move at 15% of the pointer's travel: 20 along a track of 188 is
                // 0.016 of the span, so 100 in 50 to 150 becomes 101.
                next = range_drag_to_value(*range, o.value, double(dx) / double(g.track_len) * 0.15);
            } else {
                next = absolute();
            }
        } else if (r.clicked()) {
            next = absolute();
        }

        const bool window_focused = ctx.input([](ui_toolkit::InputState& in) { return in.window_focused(); });
        if (r.has_focus && window_focused) {
            ctx.set_focus_lock_filter(id, {true, true, false});
            if (const auto d = take_slider_key(ctx)) {
                ctx.cancel_focus_move();
                // The key step builds on the pointer's result of this pass, if there is one.
                next = slider_key_value(*range, next.value_or(o.value), *d);
            }
        }
        // An assistive client sets the value directly: a whole number within the range.
        if (const auto asked = ctx.access_value_request(id); asked && std::isfinite(*asked))
            next = std::int32_t(std::clamp(std::round(*asked), range->min, range->max));
        if (next && *next != o.value) {
            o.value = *next;
            r.mark_changed();
        }
    } else if (!range && ctx.has_focus(id)) {
        ctx.surrender_focus(id);
    }

    // Published after the value is written, so assistive tools are given the new value in the same
    // pass.
    ctx.access_node(
        id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::slider;
            n.min_value = double(o.min);
            n.max_value = double(o.max);
            n.rect = r.rect;
            n.enabled = ui.enabled() && range.has_value();
            n.label = o.label;
            n.value_text = slider_value_text(o);
            n.numeric_value = double(o.value);
        },
        r.access_parent);

    if (ui.clip_rect().intersect(r.rect).is_positive())
        paint_value_slider(ui, r.rect, g, pal, o, range, r, dragging);
    return r;
}

}  // namespace murrel_quindle::views
