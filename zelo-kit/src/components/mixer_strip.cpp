/*
 * Draws one mixer channel as a fixed-width column: colour bar, icon, name, value, a fader with a
 * level meter, an optional badge and a row of buttons. mixer_strip lays this out and passes the
 * fader's response through pointer, keyboard and assistive input before painting it, so the knob
 * shows the value just set. Those inputs change the caller's value through write_value, while
 * button clicks are only reported in the result. Between passes of a drag, an unrounded value is
 * kept in context memory. The soft glow, edge highlight and enabled_button are standalone helpers.
 */
#include "zelo-kit/components/mixer_strip.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit_layout.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using primitives::mix_color;
using theme::Palette;
using ui_toolkit::Align;
using ui_toolkit::Id;
using ui_toolkit::Layout;
using ui_toolkit::Rounding;
using ui_toolkit::Sense;

// The values are positional, so they must stay in the order in which StripMetrics declares its
// members.
StripMetrics strip_metrics(bool compact) {
    if (compact) return {5, 6, 2, 2, 13, 11, 4, 20};
    return {7, 8, 3, 4, 15, 11.5f, 6, 22};
}

// Keeps the maximum from falling below the minimum, which std::clamp requires: with both at 0 the
// result is 0.0001. NaN is tested separately because std::max would hand it back when it is the
// first argument.
float effective_strip_max(float min, float max) {
    const float floor = min + 0.0001f;
    return std::isnan(max) ? floor : std::max(max, floor);
}

namespace {

// Rounds in double to whole percent steps: 0.837 becomes 0.84.
float round_hundredths(float v) { return static_cast<float>(std::round(double(v) * 100) / 100); }
// Snaps a length to 1/32 point: 3.3 becomes 3.3125.
float round_32nd(float v) { return std::round(v * 32) / 32; }

// Writes a new fader value when it differs (or the current one is not a number).
void write_value(const MixerStripOptions& o, float next, MixerStripResult& result) {
    // A strip without a value pointer shows the default and has nothing to write to.
    if (!o.value) return;
    // A comparison with NaN is false, so without the first test a broken value could never be
    // replaced.
    if (!std::isfinite(*o.value) || std::fabs(*o.value - next) > 0.0001f) {
        *o.value = next;
        result.value_changed = true;
    }
}

}  // namespace

// Maps a height on the fader to a value, with the top as max. For a fader starting at 100 and 200
// high, y = 150 gives t = 0.25; in a range of 0 to 1.5 that is 1.125, rounded to 1.13.
float fader_value_at(float y, Rect fader, float min, float max) {
    const float t = std::clamp((y - fader.min.y) / std::max(fader.height(), 1.0f), 0.0f, 1.0f);
    const float acc = min + (1 - t) * (max - min);
    // Clamped after rounding, since rounding can step over a limit: with a max of 0.996, the
    // rounded 1.0 has to come back down.
    return std::clamp(round_hundredths(acc), min, max);
}

// Shows whole percent, so 0.837 reads "84%". The early return matters because converting NaN or
// infinity to an integer is undefined.
std::string strip_value_text(float value) {
    if (!std::isfinite(value)) return "–%";
    return std::to_string(static_cast<long long>(std::nearbyint(double(value) * 100))) + "%";
}

// Applies pointer input in order of precedence: a double click restores the default, a drag moves
// the value, and a plain click jumps to the pointer.
void strip_fader(const MixerStripOptions& o, Ui& ui, const Response& r, Rect rect, float min, float max, float fader_height,
                 MixerStripResult& result) {
    auto& ctx = ui.ctx();
    // Built from the surrounding Ui and the strip's id, so strips with different ids in the same
    // Ui do not share a drag value.
    const Id key = ui.id().with(o.id).with("strip-fader-acc");
    const auto in = ctx.input([](ui_toolkit::InputState& s) {
        struct Snap {
            bool down, shift, double_click;
            float dy;
            std::optional<Vec2> interact;
            bool released;
        };
        return Snap{s.pointer().is_down(ui_toolkit::PointerButton::primary), s.modifiers().shift, s.pointer().double_click,
                    s.pointer_delta().y, s.pointer().interact ? s.pointer().interact : s.pointer().latest, s.pointer_released_this_pass(ui_toolkit::PointerButton::primary)};
    });
    if (r.drag_started && in.down) result.drag_started = true;
    const float current = o.value ? *o.value : o.default_value;
    if (r.clicked() && (in.double_click || r.double_clicked)) {
        // Forgets the drag value so that a later drag starts from the restored default.
        ctx.memory_remove<float>(key);
        write_value(o, std::clamp(o.default_value, min, max), result);
    } else if (r.dragged && in.down) {
        ctx.set_cursor(ui_toolkit::CursorIcon::resize_vertical);
        const float start = std::isfinite(current) ? current : o.default_value;
        // The unrounded value carries over from pass to pass. Starting from the caller's rounded
        // value each time would lose movements smaller than half a hundredth.
        float acc = state::load_f32(ctx, key).value_or(start);
        const float range = max - min;
        // Shift moves relative to the current value at a quarter of the speed: with a range of 1
        // and a height of 200, 4 points upwards add 0.005. The sign is negative because y grows
        // downwards.
        if (in.shift) acc = std::clamp(acc - 0.25f * range * in.dy / std::max(fader_height, 1.0f), min, max);
        else if (in.interact) {
            // Without Shift the value follows the pointer's absolute position, and the stored
            // value with it, so pressing Shift mid-drag continues from there.
            const float t = std::clamp((in.interact->y - rect.min.y) / std::max(rect.height(), 1.0f), 0.0f, 1.0f);
            acc = min + (1 - t) * range;
        }
        state::store_f32(ctx, key, acc);
        write_value(o, std::clamp(round_hundredths(acc), min, max), result);
    } else {
        // Outside a drag the stored value must go, or the next drag would resume from an old
        // position.
        ctx.memory_remove<float>(key);
        if (r.clicked() && in.interact) write_value(o, fader_value_at(in.interact->y, rect, min, max), result);
    }
    // A drag that stops without a button release in this pass clears the stored value but is not
    // reported as released.
    if (r.drag_stopped && in.released) {
        ctx.memory_remove<float>(key);
        result.drag_released = true;
    }
}

// A one-letter button is named for assistive tools by its own name ("Solo Bass"), else by
// its hover text with the strip as the description.
void name_toggle(Ui& ui, const Response& r, const std::optional<std::string>& name, const std::optional<std::string>& tooltip,
                 std::string_view strip) {
    const bool named = name && !name->empty();
    // With neither text available, the label from strip_toggle_button stays.
    if (!named && (!tooltip || tooltip->empty())) return;
    ui.ctx().access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.label = named ? *name : *tooltip;
            // The hover text becomes the description only when it is not already serving as the
            // label.
            n.description = named && tooltip ? *tooltip : std::string(strip);
        },
        r.access_parent);
}

// Applies unmodified navigation keys and returns the final value, or nothing when none was
// pressed. From 0.5, two presses of Up and one of Page Up in a single pass give 0.62.
std::optional<float> strip_fader_keys(ui_toolkit::Context& ctx, float current, float min, float max) {
    using ui_toolkit::Key;
    return ctx.input([&](ui_toolkit::InputState& in) -> std::optional<float> {
        if (!in.window_focused()) return std::nullopt;
        std::optional<float> v;
        // A value that is not a number starts from the bottom, where the fader also draws it.
        const float base = std::isfinite(current) ? current : min;
        // Each press counts, in order.
        std::erase_if(in.events(), [&](const ui_toolkit::Event& e) {
            const auto* k = std::get_if<ui_toolkit::KeyEvent>(&e);
            // The modifiers must be exactly none, so a combination such as Shift+Up stays in the
            // queue for others.
            if (!k || !k->pressed || !(k->modifiers == ui_toolkit::Modifiers{})) return false;
            const float at = v.value_or(base);
            switch (k->key) {
                case Key::up:
                case Key::right: v = at + 0.01f; break;
                case Key::down:
                case Key::left: v = at - 0.01f; break;
                case Key::page_up: v = at + 0.1f; break;
                case Key::page_down: v = at - 0.1f; break;
                case Key::home: v = min; break;
                case Key::end: v = max; break;
                default: return false;
            }
            // Rounding after each step keeps repeated additions of 0.01 from drifting off whole
            // percents.
            v = std::clamp(round_hundredths(*v), min, max);
            return true;
        });
        return v;
    });
}

void strip_fader_access(const MixerStripOptions& o, Ui& ui, const Response& fader, float max, MixerStripResult& result) {
    // Assistive clients see a slider in the percent the strip shows, and may set it.
    auto& ctx = ui.ctx();
    // Requests arrive in percent and are divided by 100, so 85 sets 0.85. A disabled strip does
    // not take them.
    if (o.enabled && ui.enabled())
        if (const auto asked = ctx.access_value_request(fader.id))
            write_value(o, std::clamp(round_hundredths(float(*asked / 100)), o.min, max), result);
    const float shown = o.value ? *o.value : o.default_value;
    ctx.access_node(
        fader.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::slider;
            n.rect = fader.rect;
            n.enabled = o.enabled && ui.enabled();
            n.label = o.fader_name && !o.fader_name->empty() ? *o.fader_name : o.name;
            // Percent with two decimals, so 0.8375 is reported as 83.75. A value that is not
            // finite becomes 0, as the field needs a number.
            n.numeric_value = std::isfinite(shown) ? std::round(double(shown) * 10000) / 100 : 0.0;
            n.min_value = std::round(double(o.min) * 10000) / 100;
            n.max_value = std::round(double(max) * 10000) / 100;
            n.value_text = strip_value_text(shown);
        },
        fader.access_parent);
}

// The middle of the segment's share of the scale, so a segment lights once the level has covered
// half of it.
float meter_threshold(int segment) { return (segment + 0.5f) / meter_segments; }

bool meter_segment_lit(int segment, float level, bool active) { return active && level >= meter_threshold(segment); }

// Segment 0 is at the bottom, with gaps of 1.5 between segments. The horizontal position and the
// 7-point insets repeat those in paint_strip_fader and must change together with them.
Rect meter_segment_rect(Rect rect, int i) {
    const float cx = rect.center().x - 6;
    const float mx = std::min(cx + 15, rect.max.x - 4);
    const float top = rect.min.y + 7, bottom = rect.max.y - 7;
    // The lower bound keeps segments visible on a short fader.
    const float s = std::max((bottom - top - 16.5f) / meter_segments, 2.0f);
    return {{mx - 1.7f, bottom - (i + 1) * s - 1.5f * i}, {mx + 1.7f, bottom - i * s - 1.5f * i}};
}

// Paints back to front: track, default marks, filled part, knob, then the meter. The track sits 6
// points left of centre to leave room for the meter on its right.
void paint_strip_fader(const Painter& p, Rect rect, float value, float min, float max, float def, float level, Color32 colour,
                       bool active, const Palette& pal) {
    const bool dark = pal.dark != 0;
    const float cx = rect.center().x - 6;
    const float top = rect.min.y + 7, bottom = rect.max.y - 7, h = bottom - top;
    // Prevents a division by zero when min and max coincide.
    const float range = std::max(max - min, 0.0001f);
    const Color32 track = mix_color(pal.background, pal.text, 0.1f);
    p.rect_filled({{cx - 3, top}, {cx + 3, bottom}}, Rounding::same(3), track);
    // The marks on both sides of the track show the default; clamping keeps them on it even when
    // the default is out of range.
    const float td = std::clamp((def - min) / range, 0.0f, 1.0f);
    const float yd = bottom - td * h;
    const Color32 mark = pal.text_muted.linear_multiply(dark ? 0.45f : 0.55f);
    p.line({cx - 9, yd}, {cx - 5, yd}, {1, mark});
    p.line({cx + 5, yd}, {cx + 9, yd}, {1, mark});
    // A value that is not a number draws as the bottom of the range.
    const float tv = std::isfinite(value) ? std::clamp((value - min) / range, 0.0f, 1.0f) : 0.0f;
    const float yv = bottom - tv * h;
    // Below one percent the bar would be too short to draw sensibly, and at zero it would turn
    // upside down, as it ends a point above the bottom.
    if (tv > 0.01f) p.rect_filled({{cx - 2, yv}, {cx + 2, bottom - 1}}, Rounding::same(2), active ? colour : colour.linear_multiply(0.32f));
    const Rect knob{{cx - 11, yv - 6}, {cx + 11, yv + 6}};
    p.rect_filled(knob, Rounding::same(4), dark ? mix_color(pal.surface, pal.hover, 0.55f) : pal.surface);
    const Color32 outline = active ? colour : pal.text_muted;
    primitives::stroke_rect_inside(p, knob, Rounding::same(4), 1.1f, outline);
    p.line({cx - 6.5f, yv}, {cx + 6.5f, yv}, {1.5f, outline});
    const float mx = std::min(cx + 15, rect.max.x - 4);
    p.rect_filled({{mx - 2.5f, top}, {mx + 2.5f, bottom}}, Rounding::same(2), track);
    const Color32 unlit = mix_color(track, pal.border, 0.35f);
    const float shown = std::isfinite(level) ? level : 0.0f;
    for (int i = 0; i < meter_segments; ++i) {
        const bool lit = meter_segment_lit(i, shown, active);
        // Lit segments in the upper part of the scale warn with the danger colour; the choice
        // depends on the segment, not on the current level.
        const Color32 c = !lit ? unlit : meter_threshold(i) > 0.85f ? pal.danger : colour;
        p.rect_filled(meter_segment_rect(rect, i), Rounding::same(1), c);
    }
}

float strip_badge_height(bool compact) { return compact ? 14 : 16; }

// A centred pill as wide as its text plus padding, but no wider than the row: a text of 30 points
// gives 40 by 16 in the normal size.
Rect strip_badge_rect(Rect row, float text_width, bool compact) {
    const float w = std::min(text_width + (compact ? 8 : 10), row.width());
    const float h = strip_badge_height(compact);
    return Rect::from_min_size({row.center().x - w / 2, row.min.y}, {w, h});
}

void paint_strip_badge(const Painter& painter, Rect row, std::string_view text, bool lit, bool compact, Color32 colour,
                       const Palette& p) {
    const auto g = primitives::layout_text(painter, text, detail::monospace(compact ? 9 : 9.5f));
    const Rect pill = strip_badge_rect(row, g->size.x, compact);
    painter.rect_filled(pill, Rounding::same(4), lit ? colour.linear_multiply(0.18f) : mix_color(p.background, p.border, 0.5f));
    primitives::stroke_rect_inside(painter, pill, Rounding::same(4), 1, lit ? colour.linear_multiply(0.7f) : p.border);
    primitives::paint_galley(painter, g, pill.center() - g->size * 0.5f, lit ? colour : p.text_muted);
}

// Picks a readable label for a filled button from the brightness of its fill: pure red comes to
// about 54 and gets white, pure yellow to about 237 and gets the dark tone.
Color32 strip_toggle_label_color(Color32 c) {
    const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    return luma < 142 ? Color32::white() : Color32::rgb(0x10, 0x12, 0x18);
}

// Draws the state it is given and returns the response; flipping the state is left to the caller.
// The id comes from the label, so labels within one Ui must differ. Latching affects only what
// assistive tools are told.
Response strip_toggle_button(Ui& ui, std::string_view label, bool on, Color32 colour, float width, float height, const Palette& p,
                             bool latching) {
    Response r = ui.allocate_exact_size({width, height}, Sense::clicks(), ui.make_id(label));
    apply_keyboard_click(ui.ctx(), r);
    access::WidgetAccessReport rep;
    rep.kind = latching ? access::WidgetKind::toggle_button : access::WidgetKind::button;
    rep.enabled = ui.enabled();
    // A momentary button has no lasting state, so none is reported.
    if (latching) rep.selected = on;
    rep.label = std::string(label);
    access::report_widget_access(ui.ctx(), r, rep);
    if (r.rect.intersect(ui.clip_rect()).is_positive()) {
        Color32 fill, outline, text;
        if (on) {
            fill = outline = colour;
            text = strip_toggle_label_color(colour);
        } else {
            fill = mix_color(p.background, p.surface, p.dark ? 0.65f : 0.85f);
            text = p.text;
            outline = r.hovered ? colour.linear_multiply(0.65f) : p.border;
        }
        // Each colour is faded by itself, since fill, outline and text are painted separately.
        if (!ui.enabled()) {
            const float k = ui.style().disabled_opacity;
            fill = fill.gamma_multiply(k), outline = outline.gamma_multiply(k), text = text.gamma_multiply(k);
        }
        const Painter painter = ui.painter();
        painter.rect_filled(r.rect, Rounding::same(5), fill);
        primitives::stroke_rect_inside(painter, r.rect, Rounding::same(5), 1, outline);
        const auto g = primitives::layout_text(painter, label, detail::monospace(10.5f));
        primitives::paint_galley(painter, g, r.rect.center() - g->size * 0.5f, text);
        if (focus_visible(ui.ctx(), r)) primitives::paint_focus_ring(painter, r.rect, primitives::CornerRadius::same(5), p.accent);
    }
    if (r.hovered && ui.enabled()) ui.ctx().set_cursor(ui_toolkit::CursorIcon::pointing_hand);
    consume_activation_keys(ui, r);
    return r;
}

Response enabled_button(Ui& ui, bool enabled, const ButtonOptions& options) {
    // When the Ui is already disabled, the button inherits that and needs no child.
    if (enabled || !ui.enabled()) return button(ui, options);
    // The toolkit cannot enable a Ui again, so the disabled button gets a disabled child of
    // its own at the cursor; what follows in the Ui stays enabled.
    Response out;
    ui.scope([&](Ui& inner) {
        inner.disable();
        out = button(inner, options);
    });
    return out;
}

// Builds a disc of 28 spokes that fades from the centre through a middle ring at 52 percent of the
// radius to a transparent rim.
void paint_soft_glow(const Painter& p, Vec2 c, float radius, Color32 colour, float intensity) {
    // Written as negated comparisons so that NaN is rejected as well.
    if (!(radius > 1) || !(intensity > 0.002f)) return;
    const float a = std::min(intensity, 1.0f);
    const Color32 core = colour.linear_multiply(0.44f * a), middle = colour.linear_multiply(0.16f * a);
    ui_toolkit::MeshShape mesh;
    // One centre plus 28 spokes of two vertices makes 57, and 28 sectors of three triangles need
    // 252 indices.
    mesh.vertices.reserve(57);
    mesh.indices.reserve(252);
    mesh.vertices.push_back({c, {}, core});
    for (int k = 0; k < 28; ++k) {
        const float th = float(k) * 2 * std::numbers::pi_v<float> / 28;
        const Vec2 d{std::cos(th), std::sin(th)};
        mesh.vertices.push_back({c + d * (0.52f * radius), {}, middle});
        mesh.vertices.push_back({c + d * radius, {}, Color32::transparent()});
    }
    for (std::uint32_t k = 0; k < 28; ++k) {
        // Wraps the last sector to the first spoke: for k = 27 the neighbours are vertices 1 and
        // 2, which closes the disc.
        const std::uint32_t k2 = (k + 1) % 28;
        const std::uint32_t ik = 2 * k + 1, ok = 2 * k + 2, ik2 = 2 * k2 + 1, ok2 = 2 * k2 + 2;
        // One triangle from the centre to the middle ring, then two for the band out to the rim.
        for (std::uint32_t i : {0u, ik, ik2, ik, ok, ik2, ik2, ok, ok2}) mesh.indices.push_back(i);
    }
    p.add(std::move(mesh));
}

// Draws a thin line just below the top edge, brightest in the middle and transparent at both ends.
// A width of 200 insets the ends by 16, so it runs from 16 to 184.
void paint_edge_highlight(const Painter& p, Rect rect, Color32 colour, float intensity) {
    if (!(intensity > 0.002f)) return;
    const float w = rect.width();
    const float fade = std::clamp(0.08f * w, 8.0f, 18.0f);
    // Too narrow a rectangle leaves no room between the insets; at a width of 20 they are 8 each
    // and nothing is drawn.
    if (!(2 * fade + 4 < w)) return;
    const float y = rect.min.y + 1;
    const Color32 mid = colour.linear_multiply(std::min(intensity, 1.0f));
    const float xs[3] = {rect.min.x + fade, rect.center().x, rect.max.x - fade};
    const Color32 cs[3] = {Color32::transparent(), mid, Color32::transparent()};
    ui_toolkit::MeshShape mesh;
    for (int i = 0; i < 3; ++i) {
        mesh.vertices.push_back({{xs[i], y - 0.55f}, {}, cs[i]});
        mesh.vertices.push_back({{xs[i], y + 0.55f}, {}, cs[i]});
    }
    // Two quads that share the middle pair of vertices, so the colour blends continuously across.
    mesh.indices = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    p.add(std::move(mesh));
}

// Lays out and runs one strip. The caller keeps the value, solo, mute and toggle states and acts
// on the returned flags.
MixerStripResult mixer_strip(Ui& ui, const MixerStripOptions& o) {
    const Palette p = theme::current_theme(ui);
    const StripMetrics m = strip_metrics(o.compact);
    const Color32 colour = o.colour.value_or(p.accent);
    // An absent mute counts as not muted, so a strip without that button stays active.
    const bool active = o.enabled && o.mute != std::optional<bool>(true);
    const float max = effective_strip_max(o.min, o.max);
    MixerStripResult result;
    Frame f;
    f.margin_left = f.margin_right = m.margin_x;
    f.margin_top = f.margin_bottom = m.margin_y;
    f.fill = mix_color(p.background, p.panel, p.dark ? 0.45f : 0.72f);
    f.stroke_width = 1;
    f.stroke = o.solo == std::optional<bool>(true) ? p.warning : p.border;
    f.rounding = Rounding::same(8);
    // Leaves room for both margins and a one-point outline on each side; the minimum keeps the
    // contents usable in a tiny strip.
    const float inner_w = std::max(o.width - 2 * m.margin_x - 2, 34.0f);
    const float inner_h = std::max(o.height - 2 * m.margin_y - 2, 96.0f);
    show_frame(ui, f, [&](Ui& frame_ui) {
        detail::fixed_width(frame_ui, inner_w, Layout::top_down(Align::center), [&](Ui& c) {
            c.set_spacing({c.spacing().x, m.header_spacing});
            // Fixed before anything is placed, because the fader height and the filler at the end
            // are both measured against it.
            const float target_bottom = c.cursor().y + inner_h;
            const Response bar = c.allocate_exact_size({std::max(c.available_size().x - 8, 24.0f), 3}, Sense::hover());
            c.painter().rect_filled(bar.rect, Rounding::same(2), active ? colour : p.border);
            c.add_space(m.bar_space);
            // Values from 230 up mean that no icon is drawn and no space is taken.
            if (o.icon < 230) {
                const Response ic = c.allocate_exact_size({m.icon, m.icon}, Sense::hover());
                icon::paint_icon(static_cast<icon::Icon>(o.icon), c.painter(), ic.rect, active ? colour : p.text_muted);
            }
            detail::text_label(c, o.name, detail::proportional(m.name_size), active ? p.text : p.text_muted);
            detail::text_label(c, strip_value_text(o.value ? *o.value : o.default_value), detail::monospace(10),
                               active ? p.text_muted : p.border);
            // With spacing at zero, the gaps added by hand below are the only ones, which the
            // height calculation depends on.
            c.set_spacing({c.spacing().x, 0});
            const bool buttons = o.solo || o.mute || o.toggle;
            float remaining = std::max(target_bottom - c.cursor().y, 0.0f);
            if (buttons) remaining -= m.button_gap + m.row_height;
            if (o.badge) remaining -= m.button_gap + strip_badge_height(o.compact);
            // The fader gets what the badge and button rows leave, between 20 and 210 points. With
            // 300 left over it stops at 210, and the filler at the end takes up the rest.
            const float fader_h = std::min(std::max(remaining, 20.0f), 210.0f);
            const float fader_w = std::max(std::min(inner_w, c.available_size().x), 32.0f);
            const Sense sense = o.enabled ? Sense::click_and_drag() : Sense::hover();
            const Response fader = c.allocate_exact_size({fader_w, fader_h}, sense, c.id().with(o.id).with("fader"));
            // Input comes before strip_fader_access and painting, so both use the new value.
            if (o.enabled) strip_fader(o, c, fader, fader.rect, o.min, max, fader_h, result);
            if (o.enabled && fader.has_focus && c.enabled()) {
                // The focused fader keeps the arrows instead of moving the focus on.
                c.ctx().set_focus_lock_filter(fader.id, {true, true, false});
                if (const auto keyed = strip_fader_keys(c.ctx(), o.value ? *o.value : o.default_value, o.min, max))
                    write_value(o, *keyed, result);
            }
            strip_fader_access(o, c, fader, max, result);
            paint_strip_fader(c.painter(), fader.rect, o.value ? *o.value : o.default_value, o.min, max, o.default_value,
                              active ? o.level : 0.0f, colour, active, p);
            if (focus_visible(c.ctx(), fader))
                primitives::paint_focus_ring(c.painter(), fader.rect.expand(-1.5f), primitives::CornerRadius::same(6), colour);
            if (o.badge) {
                c.add_space(round_32nd(m.button_gap));
                const Rect row = c.allocate_exact_size({inner_w, strip_badge_height(o.compact)}, Sense::hover()).rect;
                // An empty badge still takes up its row, so its strip keeps the same fader height
                // as neighbours with a text.
                if (!o.badge->empty()) paint_strip_badge(c.painter(), row, *o.badge, o.badge_lit && active, o.compact, colour, p);
            }
            if (buttons) {
                c.add_space(round_32nd(m.button_gap));
                const Rect row_rect = Rect::from_min_size({c.max_rect().min.x, c.cursor().y}, {inner_w, m.row_height});
                // Advances the column past the row that the child Ui below fills.
                c.allocate_space({inner_w, m.row_height});
                Ui row = c.child(row_rect, Layout::left_to_right(Align::center), c.id().with(o.id).with("buttons"));
                // Disables only this row's child, so the rest of the column is unaffected.
                if (!o.enabled) row.disable();
                // A toggle takes the whole row, and solo and mute are then not drawn.
                if (o.toggle) {
                    const Response t =
                        strip_toggle_button(row, o.toggle_label, *o.toggle, colour, inner_w, m.row_height, p, o.toggle_latches);
                    // Unlike S and M, the toggle has a label chosen by the caller, so a hover text
                    // alone does not replace it.
                    if (o.toggle_name && !o.toggle_name->empty()) name_toggle(row, t, o.toggle_name, o.toggle_tooltip, o.name);
                    if (o.toggle_tooltip) attach_hover_tooltip(row, t, *o.toggle_tooltip);
                    if (t.clicked() && o.enabled) result.toggle_clicked = true;
                } else {
                    const int n = (o.solo ? 1 : 0) + (o.mute ? 1 : 0);
                    // Shares the row equally after the 4-point gap: two buttons in 60 points are
                    // 28 wide each, and a single one gets the full width.
                    const float bw = std::max((inner_w - 4 * std::max(n - 1, 0)) / std::max(n, 1), 18.0f);
                    row.set_spacing({4, 0});
                    if (o.solo) {
                        const Response s = strip_toggle_button(row, "S", *o.solo, p.warning, bw, m.row_height, p);
                        name_toggle(row, s, o.solo_name, o.solo_tooltip, o.name);
                        if (o.solo_tooltip) attach_hover_tooltip(row, s, *o.solo_tooltip);
                        if (s.clicked() && o.enabled) result.solo_clicked = true;
                    }
                    if (o.mute) {
                        const Response mu = strip_toggle_button(row, "M", *o.mute, p.danger, bw, m.row_height, p);
                        name_toggle(row, mu, o.mute_name, o.mute_tooltip, o.name);
                        if (o.mute_tooltip) attach_hover_tooltip(row, mu, *o.mute_tooltip);
                        if (mu.clicked() && o.enabled) result.mute_clicked = true;
                    }
                }
            }
            // Fills up to the planned bottom, so strips with different rows but the same height
            // option end level.
            if (c.cursor().y < target_bottom) c.add_space(round_32nd(target_bottom - c.cursor().y));
            c.allocate_space({0, 0});
        });
    });
    return result;
}

}  // namespace zelo_kit::components
