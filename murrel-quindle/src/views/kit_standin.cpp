/*
 * Lays out, paints and handles input for a mixer channel strip in a single call, and draws two
 * decorative effects, a glow and an edge highlight. The strip is filled from both ends: the header
 * comes down from the top, while buttons, gain readout and badge stack up from the bottom, and the
 * fader and meter take what is left between. A changed gain is written through the pointer in the
 * spec; clicks and drag events are returned in the result. No state is kept here between calls.
 */
#include "views/kit_standin.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/workbench/split_layout.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views::kit {

namespace zp = zelo_kit::primitives;
using ui_toolkit::Rounding;
using ui_toolkit::Stroke;
using ui_toolkit::Vec2;
using ui_toolkit::text::FontFamily;
using ui_toolkit::text::FontId;

namespace {

// Lets a focused, enabled widget be triggered by Enter or Space. Both keys are consumed before
// they are combined; writing the calls directly into the || would leave Space unconsumed whenever
// Enter was pressed too.
bool keyboard_click(ui_toolkit::Context& ctx, const Response& r) {
    if (!r.has_focus || !r.enabled) return false;
    return ctx.input([](ui_toolkit::InputState& in) {
        const bool a = in.consume_key({}, ui_toolkit::Key::enter);
        const bool b = in.consume_key({}, ui_toolkit::Key::space);
        return a || b;
    });
}

Color32 dim(Color32 c, bool enabled) { return enabled ? c : c.gamma_multiply(0.45f); }

// Publishes the widget to the accessibility tree. The selected value stays empty for widgets that
// have no on/off state, such as the fader.
void report(ui_toolkit::Context& ctx, const Response& r, ui_toolkit::AccessKind kind, std::string_view label,
            std::optional<bool> selected = std::nullopt) {
    ctx.access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = kind;
            n.rect = r.rect;
            n.enabled = r.enabled;
            n.label = std::string(label);
            n.selected = selected;
        },
        r.access_parent);
}

}  // namespace

// Precondition: s.gain is not null, as it is read even when the strip is disabled, and gain_max is
// above gain_min, as the thumb position divides by their difference.
MixerStripResult mixer_strip(Ui& ui, MixerStripSpec& s) {
    auto& ctx = ui.ctx();
    MixerStripResult out;
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const auto painter = ui.painter();
    const ui_toolkit::Id id = ui.id().with(s.id);
    Response frame = ui.allocate_exact_size({s.width, s.height}, ui_toolkit::Sense::hover(), id);
    const Rect fr = frame.rect;
    // Affects the look only. A muted strip is dimmed, yet its fader still takes input, which
    // depends on enabled alone. A mute value of 2 counts as not muted.
    const bool active = s.enabled && s.mute != 1;
    const Color32 accent = s.accent.value_or(pal.accent);
    painter.rect_filled(fr, Rounding::same(8), pal.dark ? zp::mix_color(pal.background, pal.panel, 0.6f) : pal.surface);
    zp::stroke_rect_inside(painter, fr, Rounding::same(8), 1, pal.border);
    // Header.
    float y = fr.min.y + 7;
    float hx = fr.min.x + 8;
    if (s.icon != Icon::None && !s.compact) {
        zelo_kit::icon::paint_icon(s.icon, painter, {{hx, y}, {hx + 13, y + 13}}, dim(accent, active));
        hx += 17;
    }
    const auto label = zp::elide_text(painter, s.label, {s.compact ? 10.5f : 11.5f, FontFamily::proportional()}, fr.max.x - 6 - hx);
    zp::paint_galley(painter, label.galley, {hx, y}, dim(pal.text, active));
    y += 18;
    // Buttons at the bottom.
    const float bh = s.compact ? 18 : 20;
    const float by = fr.max.y - 7 - bh;
    // Each button needs its own salt, because its id is derived from the strip's id and that salt.
    // The enabled flag has to be set before keyboard_click, which reads it.
    auto small_button = [&](Rect br, std::string_view text, bool on, Color32 on_color, std::string_view tip, std::string_view salt) {
        Response br_r = ui.interact(br, id.with(salt), ui_toolkit::Sense::clicks());
        br_r.enabled = s.enabled && ui.enabled();
        const bool clicked = br_r.enabled && (br_r.clicked() || keyboard_click(ctx, br_r));
        painter.rect_filled(br, Rounding::same(5),
                            on ? dim(on_color, br_r.enabled) : (br_r.hovered && br_r.enabled ? pal.hover : zp::mix_color(pal.panel, pal.border, 0.5f)));
        const auto g = zp::layout_text(painter, text, {10.5f, FontFamily::proportional()});
        zp::paint_galley(painter, g, br.center() - g->size * 0.5f, dim(on ? pal.on_accent : pal.text_muted, br_r.enabled));
        attach_hover_tooltip(ui, br_r, tip);
        // The tooltip is preferred as the accessible name, since a bare "S" or "M" says little
        // when read aloud.
        report(ctx, br_r, ui_toolkit::AccessKind::button, tip.empty() ? text : tip, on);
        return clicked;
    };
    // Two 8 px margins and a 4 px gap are taken off: a strip 84 px wide leaves 32 px per button.
    const float bw = (fr.width() - 16 - 4) / 2;
    // A reset label replaces both solo and mute with one button across the full width.
    if (s.reset_label) {
        out.reset = small_button({{fr.min.x + 8, by}, {fr.max.x - 8, by + bh}}, *s.reset_label, false, accent, "", "reset");
    } else {
        if (s.solo != 2)
            out.solo = small_button({{fr.min.x + 8, by}, {fr.min.x + 8 + bw, by + bh}}, "S", s.solo == 1, pal.warning,
                                    s.solo_tip.value_or(""), "solo");
        // Anchored to the right edge, so the button keeps its place when there is no solo button.
        if (s.mute != 2)
            out.mute = small_button({{fr.max.x - 8 - bw, by}, {fr.max.x - 8, by + bh}}, "M", s.mute == 1, pal.danger,
                                    s.mute_tip.value_or(""), "mute");
    }
    // Readout and badge.
    const float gain = std::isfinite(*s.gain) ? *s.gain : s.reset_gain;
    const std::string readout = std::to_string(int(std::lround(gain * 100))) + "%";
    const auto rg = zp::layout_text(painter, readout, {10.5f, FontFamily::monospace()});
    const float ry = by - 5 - rg->size.y;
    zp::paint_galley(painter, rg, {fr.center().x - rg->size.x / 2, ry}, dim(pal.text_muted, active));
    float bottom = ry - 4;
    if (s.badge) {
        const auto bg = zp::layout_text(painter, s.badge->first, {9.5f, FontFamily::monospace()});
        const Rect b{{fr.center().x - bg->size.x / 2 - 5, bottom - bg->size.y - 2}, {fr.center().x + bg->size.x / 2 + 5, bottom}};
        painter.rect_filled(b, Rounding::same(4), s.badge->second ? zp::with_alpha(accent, 40) : zp::mix_color(pal.panel, pal.border, 0.5f));
        zp::paint_galley(painter, bg, {b.min.x + 5, b.min.y + 1}, s.badge->second ? accent : pal.text_muted);
        bottom = b.min.y - 4;
    }
    // Fader track and meter side by side.
    const Rect area{{fr.min.x + 8, y}, {fr.max.x - 8, std::max(bottom, y + 20)}};
    const float cx = area.center().x;
    const Rect track{{cx - 12, area.min.y + 4}, {cx - 8, area.max.y - 4}};
    const Rect meter{{cx + 6, area.min.y + 4}, {cx + 12, area.max.y - 4}};
    // The hit area extends 10 px to each side of the 4 px track, making it easy to grab, and ends
    // 4 px short of the meter.
    Response fader = ui.interact({{track.min.x - 10, area.min.y}, {track.max.x + 10, area.max.y}}, id.with("fader"),
                                 ui_toolkit::Sense::click_and_drag());
    if (s.enabled && ui.enabled()) {
        const auto p = ctx.input([](ui_toolkit::InputState& in) { return in.pointer().interact; });
        float next = gain;
        // Tested before the click branch, so a frame that reports both resets the gain rather than
        // jumping to the pointer.
        if (fader.double_clicked) {
            next = s.reset_gain;
        } else if ((fader.clicked() || fader.dragged || fader.drag_started) && p) {
            // The bottom of the track is gain_min and the top gain_max, rounded to hundredths to
            // match whole percents. With a range of 0..2 and a 150 px track, a pointer 50 px above
            // the bottom gives 0.333, then 0.667, stored as 0.67.
            const float f = std::clamp((track.max.y - p->y) / std::max(track.height(), 1.0f), 0.0f, 1.0f);
            next = std::round((s.gain_min + f * (s.gain_max - s.gain_min)) * 100) / 100;
        }
        out.drag_started = fader.drag_started;
        out.released = fader.drag_stopped;
        // NaN compares unequal to everything, so on an enabled strip a NaN gain is replaced by the
        // fallback here and reported as a change.
        if (next != *s.gain) {
            *s.gain = next;
            out.gain_changed = true;
        }
    }
    painter.rect_filled(track, Rounding::same(2), zp::mix_color(pal.panel, pal.border, 0.9f));
    // Reads the gain again instead of the earlier local copy, so the thumb follows a drag within
    // the same frame.
    const float gf = std::clamp((*s.gain - s.gain_min) / (s.gain_max - s.gain_min), 0.0f, 1.0f);
    const float ty = track.max.y - gf * track.height();
    painter.rect_filled({{track.min.x, ty}, track.max}, Rounding::same(2), dim(accent, active));
    painter.rect_filled({{track.center().x - 9, ty - 4}, {track.center().x + 9, ty + 4}}, Rounding::same(3),
                        dim(pal.dark ? zp::mix_color(pal.surface, pal.text, 0.2f) : pal.surface, active));
    zp::stroke_rect_inside(painter, {{track.center().x - 9, ty - 4}, {track.center().x + 9, ty + 4}}, Rounding::same(3), 1,
                           pal.border);
    painter.rect_filled(meter, Rounding::same(2), pal.dark ? Color32::rgb(18, 22, 32) : zp::mix_color(pal.panel, pal.border, 0.9f));
    // A non-finite level shows as an empty meter; above 0.9 the bar switches to the danger colour.
    const float level = std::isfinite(s.level) ? std::clamp(s.level, 0.0f, 1.0f) : 0.0f;
    if (level > 0)
        painter.rect_filled({{meter.min.x, meter.max.y - level * meter.height()}, meter.max}, Rounding::same(2),
                            dim(level > 0.9f ? pal.danger : accent, active));
    report(ctx, fader, ui_toolkit::AccessKind::other, s.label);
    return out;
}

// Paints ten discs from largest to smallest, so their alpha builds up towards the centre. At
// intensity 1 the outermost adds 0.02 and the innermost 0.22 * 0.81 + 0.02, about 0.198.
void paint_soft_glow(const ui_toolkit::Painter& p, Vec2 centre, float radius, Color32 colour, float intensity) {
    const int rings = 10;
    for (int i = rings; i >= 1; --i) {
        const float t = float(i) / rings;
        const float a = std::clamp(intensity * 0.22f * (1 - t) * (1 - t) + intensity * 0.02f, 0.0f, 1.0f);
        p.circle(centre, radius * t, colour.gamma_multiply(a));
    }
}

void paint_edge_highlight(const ui_toolkit::Painter& p, Rect rect, Color32 colour, float strength) {
    if (strength <= 0.002f) return;
    const float fade = std::clamp(0.08f * rect.width(), 8.0f, 18.0f);
    // Both fades and a solid middle of more than 4 px must fit, otherwise nothing is drawn. A
    // width of 200 gives a fade of 16 px.
    if (rect.width() <= 2 * fade + 4) return;
    const Color32 c = colour.linear_multiply(std::min(strength, 1.0f));
    const float y = rect.min.y + 1.5f;
    p.line({rect.min.x + fade, y}, {rect.max.x - fade, y}, {1, c});
    // Each fade is four short segments with factors 0.2, 0.4, 0.6 and 0.8 rising towards the
    // middle; the right end mirrors the left.
    for (int i = 0; i < 4; ++i) {
        const float f = float(i + 1) / 5;
        p.line({rect.min.x + fade * i / 4, y}, {rect.min.x + fade * (i + 1) / 4, y}, {1, c.gamma_multiply(f)});
        p.line({rect.max.x - fade * (i + 1) / 4, y}, {rect.max.x - fade * i / 4, y}, {1, c.gamma_multiply(f)});
    }
}

}  // namespace murrel_quindle::views::kit
