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

struct Metrics {
    float height, text;
};
Metrics metrics(ControlSize size, const Palette& p) {
    switch (size) {
        case ControlSize::small: return {24, 12};
        case ControlSize::medium: return {28, 13};
        case ControlSize::large: return {34, 13.5f};
        default: return p.comfortable ? Metrics{28, 13} : Metrics{24, 12};
    }
}

Color32 tone_color(const Palette& p, Tone t) {
    switch (t) {
        case Tone::accent: return p.accent;
        case Tone::success: return p.success;
        case Tone::warning: return p.warning;
        case Tone::danger: return p.danger;
        default: return p.text_muted;
    }
}

struct KindColors {
    Color32 fill, hover, text;
};
KindColors kind_colors(const Palette& p, ButtonKind kind, bool selected) {
    switch (kind) {
        case ButtonKind::primary: return {p.accent, p.accent_strong, p.on_accent};
        case ButtonKind::secondary:
            return {selected ? p.accent_soft : zp::mix_color(p.surface, p.text, 0.06f), zp::mix_color(p.surface, p.text, 0.12f), p.text};
        case ButtonKind::danger_soft: return {zp::mix_color(p.surface, p.danger, 0.12f), zp::mix_color(p.surface, p.danger, 0.2f), p.danger};
        case ButtonKind::danger: return {p.danger, p.danger, p.on_accent};
        default: return {selected ? p.accent_soft : Color32::transparent(), p.hover, selected ? p.accent_strong : p.text};
    }
}

bool keyboard_click(ui_toolkit::Context& ctx, const Response& r) {
    if (!r.has_focus || !r.enabled) return false;
    return ctx.input([](ui_toolkit::InputState& in) {
        const bool a = in.consume_key({}, ui_toolkit::Key::enter);
        const bool b = in.consume_key({}, ui_toolkit::Key::space);
        return a || b;
    });
}

Color32 dim(Color32 c, bool enabled) { return enabled ? c : c.gamma_multiply(0.45f); }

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

Response button(Ui& ui, const ButtonOptions& o) {
    auto& ctx = ui.ctx();
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const Metrics m = metrics(o.size, pal);
    const auto painter = ui.painter();
    const FontId font{m.text, FontFamily::proportional()};
    const auto galley = zp::layout_text(painter, o.label, font);
    const bool lead = o.leading_icon != Icon::None;
    const float icon = m.height <= 24 ? 13 : 14;
    float content = galley->size.x + (lead ? icon + (o.label.empty() ? 0 : 6) : 0);
    const float pad = o.label.empty() ? (m.height - icon) / 2 : 10;
    const float w = std::max(content + 2 * pad, std::max(o.min_width, m.height));
    Response r = ui.allocate_exact_size({w, m.height}, o.sense, ui.make_id(o.label.empty() ? "btn" : o.label).with(std::uint64_t(o.leading_icon)));
    r.enabled = ui.enabled();
    if (keyboard_click(ctx, r)) r.clicked_by[0] = true;
    if (!r.enabled) r.clicked_by = {};
    const auto c = kind_colors(pal, o.kind, o.selected);
    const Color32 fill = r.enabled && (r.hovered || r.is_pointer_button_down_on) ? c.hover : c.fill;
    painter.rect_filled(r.rect, Rounding::same(6), dim(fill, r.enabled));
    if (r.has_focus) zp::stroke_rect_inside(painter, r.rect, Rounding::same(6), 1.5f, pal.accent);
    float x = r.rect.center().x - content / 2;
    if (lead) {
        zelo_kit::icon::paint_icon(o.leading_icon, painter, {{x, r.rect.center().y - icon / 2}, {x + icon, r.rect.center().y + icon / 2}},
                                   dim(c.text, r.enabled));
        x += icon + 6;
    }
    zp::paint_galley(painter, galley, {x, r.rect.center().y - galley->size.y / 2}, dim(c.text, r.enabled));
    report(ctx, r, ui_toolkit::AccessKind::button, o.label, o.selected ? std::optional<bool>(true) : std::nullopt);
    return r;
}

Response icon_button(Ui& ui, const IconButtonOptions& o) {
    auto& ctx = ui.ctx();
    const Palette pal = zelo_kit::theme::current_theme(ui);
    Vec2 box{24, 24};
    switch (o.size) {
        case IconButtonSize::small: box = {24, 24}; break;
        case IconButtonSize::medium: box = {28, 28}; break;
        case IconButtonSize::wide: box = {26, 30}; break;
        case IconButtonSize::large: box = {34, 34}; break;
        default: box = pal.comfortable ? Vec2{28, 28} : Vec2{24, 24};
    }
    Response r = ui.allocate_exact_size(box, ui_toolkit::Sense::clicks(), ui.make_id(o.label).with(std::uint64_t(o.icon)));
    r.enabled = ui.enabled();
    if (keyboard_click(ctx, r)) r.clicked_by[0] = true;
    if (!r.enabled) r.clicked_by = {};
    const auto painter = ui.painter();
    const auto c = kind_colors(pal, o.kind, o.selected);
    const Color32 fill = r.enabled && (r.hovered || r.is_pointer_button_down_on) ? (o.selected ? c.fill : c.hover) : c.fill;
    painter.rect_filled(r.rect, Rounding::same(6), dim(fill, r.enabled));
    if (r.has_focus) zp::stroke_rect_inside(painter, r.rect, Rounding::same(6), 1.5f, pal.accent);
    const float s = std::min(box.x, box.y) <= 24 ? 14 : 16;
    const Vec2 ctr = r.rect.center();
    zelo_kit::icon::paint_icon(o.icon, painter, {{ctr.x - s / 2, ctr.y - s / 2}, {ctr.x + s / 2, ctr.y + s / 2}},
                               dim(o.selected ? pal.accent_strong : (r.hovered ? pal.text : zp::mix_color(pal.text_muted, pal.text, 0.4f)), r.enabled));
    if (o.badge < 5) painter.circle({r.rect.max.x - 5, r.rect.min.y + 5}, 3, tone_color(pal, Tone(o.badge)));
    attach_hover_tooltip(ui, r, o.label);
    report(ctx, r, ui_toolkit::AccessKind::button, o.label, o.selected ? std::optional<bool>(true) : std::nullopt);
    return r;
}

Response segmented_control_widget(Ui& ui, const SegmentedOptions& o, std::size_t& selected, std::span<const Segment> segments) {
    auto& ctx = ui.ctx();
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const Metrics m = metrics(o.size, pal);
    const auto painter = ui.painter();
    const FontId font{m.text - 0.5f, FontFamily::proportional()};
    std::vector<float> widths;
    float natural = 4;
    for (const auto& s : segments) {
        widths.push_back(zp::text_width(painter, s.label, font) + 20);
        natural += widths.back();
    }
    float w = o.width ? std::max(*o.width, 0.0f) : natural;
    const ui_toolkit::Id cid = ui.id().with(o.id);
    Response group = ui.allocate_exact_size({w, m.height}, ui_toolkit::Sense::hover(), cid);
    painter.rect_filled(group.rect, Rounding::same(7), dim(pal.dark ? zp::mix_color(pal.background, pal.panel, 0.5f)
                                                                     : zp::mix_color(pal.panel, pal.border, 0.35f),
                                                           ui.enabled()));
    const float scale = natural > 0 ? (w - 4) / (natural - 4) : 1;
    float x = group.rect.min.x + 2;
    const std::size_t before = selected;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const float sw = widths[i] * scale;
        const Rect sr{{x, group.rect.min.y + 2}, {x + sw, group.rect.max.y - 2}};
        x += sw;
        Response r = ui.interact(sr, cid.with("seg").with(std::uint64_t(i)), ui_toolkit::Sense::clicks());
        const bool enabled = ui.enabled() && segments[i].enabled;
        r.enabled = enabled;
        if (enabled && (r.clicked() || keyboard_click(ctx, r))) selected = i;
        if (r.has_focus && enabled) {
            const auto step = ctx.input([](ui_toolkit::InputState& in) {
                if (in.consume_key({}, ui_toolkit::Key::right)) return 1;
                if (in.consume_key({}, ui_toolkit::Key::left)) return -1;
                return 0;
            });
            if (step != 0 && !segments.empty()) {
                const std::size_t n = segments.size();
                selected = std::min((std::min(selected, n - 1) + n + std::size_t(step + int(n))) % n, n - 1);
                ctx.request_focus(cid.with("seg").with(std::uint64_t(selected)));
            }
        }
        const bool on = i == before;
        if (on) {
            painter.shadow(sr, Rounding::same(5), 3, Color32::premultiplied(0, 0, 0, pal.dark ? 60 : 24), {0, 1});
            painter.rect_filled(sr, Rounding::same(5), dim(pal.dark ? zp::mix_color(pal.surface, pal.text, 0.1f) : pal.surface, enabled));
        } else if (r.hovered && enabled) {
            painter.rect_filled(sr, Rounding::same(5), pal.hover);
        }
        if (r.has_focus) zp::stroke_rect_inside(painter, sr, Rounding::same(5), 1.5f, pal.accent);
        const auto g = zp::layout_text(painter, segments[i].label, font);
        zp::paint_galley(painter.with_clip(sr), g, sr.center() - g->size * 0.5f,
                         dim(on ? pal.text : pal.text_muted, enabled));
        report(ctx, r, ui_toolkit::AccessKind::radio_button, segments[i].label, on);
    }
    if (selected != before) group.mark_changed();
    return group;
}

Response toolbar_divider(Ui& ui) {
    Response r = ui.allocate_exact_size({13, 18}, ui_toolkit::Sense::hover());
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const float x = r.rect.center().x;
    ui.painter().line({x, r.rect.min.y + 1}, {x, r.rect.max.y - 1}, {1, pal.border});
    return r;
}

Response status_tag(Ui& ui, std::string_view text, Tone tone) {
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const auto painter = ui.painter();
    const auto g = zp::layout_text(painter, text, {11, FontFamily::proportional()});
    Response r = ui.allocate_exact_size(g->size + Vec2{14, 6}, ui_toolkit::Sense::hover());
    const Color32 c = tone_color(pal, tone);
    painter.rect_filled(r.rect, Rounding::same(6), zp::with_alpha(c, 20));
    zp::paint_galley(painter, g, r.rect.min + Vec2{7, 3}, c);
    report(ui.ctx(), r, ui_toolkit::AccessKind::label, text);
    return r;
}

bool attach_hover_tooltip(Ui& ui, const Response& r, std::string_view text) {
    auto& ctx = ui.ctx();
    const auto key = r.id.with("zelo-tooltip-since");
    if (text.empty() || !r.hovered || r.is_pointer_button_down_on) {
        ctx.memory_remove<double>(key);
        return false;
    }
    const double now = ctx.input_time();
    const double since = ctx.memory_get<double>(key).value_or(now);
    ctx.memory_put<double>(key, since);
    if (now - since < 0.5) {
        ctx.request_repaint_after(0.5 - (now - since));
        return false;
    }
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const auto pointer = ctx.input([](ui_toolkit::InputState& in) { return in.pointer().latest; });
    const Vec2 at = pointer.value_or(r.rect.max) + Vec2{10, 18};
    ui_toolkit::Area area;
    area.id = r.id.with("zelo-tooltip");
    area.order = ui_toolkit::Order::tooltip;
    area.pos = at;
    area.fill = pal.surface;
    area.rounding = 6;
    area.padding = 6;
    area.shadow = Color32::premultiplied(0, 0, 0, 60);
    area.show(ctx, [&](Ui& tip) {
        const auto g = zp::layout_text(tip.painter(), text, {12, FontFamily::proportional()});
        Response lr = tip.allocate_exact_size(g->size, ui_toolkit::Sense::hover());
        zp::paint_galley(tip.painter(), g, lr.rect.min, pal.text);
    });
    return true;
}

Response progress_bar_widget(Ui& ui, const ProgressBar& bar) {
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const float w = ui.available_size().x;
    Response r = ui.allocate_exact_size({w, bar.height}, ui_toolkit::Sense::hover());
    const auto painter = ui.painter();
    painter.rect_filled(r.rect, Rounding::same(bar.height / 2), zp::mix_color(pal.panel, pal.border, 0.8f));
    const float f = std::clamp(bar.fraction.value_or(0.3f), 0.0f, 1.0f);
    if (f > 0) {
        Rect fill = r.rect;
        fill.max.x = fill.min.x + std::max(f * r.rect.width(), bar.height);
        painter.rect_filled(fill, Rounding::same(bar.height / 2), tone_color(pal, bar.tone));
    }
    return r;
}

MixerStripResult mixer_strip(Ui& ui, MixerStripSpec& s) {
    auto& ctx = ui.ctx();
    MixerStripResult out;
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const auto painter = ui.painter();
    const ui_toolkit::Id id = ui.id().with(s.id);
    Response frame = ui.allocate_exact_size({s.width, s.height}, ui_toolkit::Sense::hover(), id);
    const Rect fr = frame.rect;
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
    auto small_button = [&](Rect br, std::string_view text, bool on, Color32 on_color, std::string_view tip, std::string_view salt) {
        Response br_r = ui.interact(br, id.with(salt), ui_toolkit::Sense::clicks());
        br_r.enabled = s.enabled && ui.enabled();
        const bool clicked = br_r.enabled && (br_r.clicked() || keyboard_click(ctx, br_r));
        painter.rect_filled(br, Rounding::same(5),
                            on ? dim(on_color, br_r.enabled) : (br_r.hovered && br_r.enabled ? pal.hover : zp::mix_color(pal.panel, pal.border, 0.5f)));
        const auto g = zp::layout_text(painter, text, {10.5f, FontFamily::proportional()});
        zp::paint_galley(painter, g, br.center() - g->size * 0.5f, dim(on ? pal.on_accent : pal.text_muted, br_r.enabled));
        attach_hover_tooltip(ui, br_r, tip);
        report(ctx, br_r, ui_toolkit::AccessKind::button, tip.empty() ? text : tip, on);
        return clicked;
    };
    const float bw = (fr.width() - 16 - 4) / 2;
    if (s.reset_label) {
        out.reset = small_button({{fr.min.x + 8, by}, {fr.max.x - 8, by + bh}}, *s.reset_label, false, accent, "", "reset");
    } else {
        if (s.solo != 2)
            out.solo = small_button({{fr.min.x + 8, by}, {fr.min.x + 8 + bw, by + bh}}, "S", s.solo == 1, pal.warning,
                                    s.solo_tip.value_or(""), "solo");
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
    Response fader = ui.interact({{track.min.x - 10, area.min.y}, {track.max.x + 10, area.max.y}}, id.with("fader"),
                                 ui_toolkit::Sense::click_and_drag());
    if (s.enabled && ui.enabled()) {
        const auto p = ctx.input([](ui_toolkit::InputState& in) { return in.pointer().interact; });
        float next = gain;
        if (fader.double_clicked) {
            next = s.reset_gain;
        } else if ((fader.clicked() || fader.dragged || fader.drag_started) && p) {
            const float f = std::clamp((track.max.y - p->y) / std::max(track.height(), 1.0f), 0.0f, 1.0f);
            next = std::round((s.gain_min + f * (s.gain_max - s.gain_min)) * 100) / 100;
        }
        out.drag_started = fader.drag_started;
        out.released = fader.drag_stopped;
        if (next != *s.gain) {
            *s.gain = next;
            out.gain_changed = true;
        }
    }
    painter.rect_filled(track, Rounding::same(2), zp::mix_color(pal.panel, pal.border, 0.9f));
    const float gf = std::clamp((*s.gain - s.gain_min) / (s.gain_max - s.gain_min), 0.0f, 1.0f);
    const float ty = track.max.y - gf * track.height();
    painter.rect_filled({{track.min.x, ty}, track.max}, Rounding::same(2), dim(accent, active));
    painter.rect_filled({{track.center().x - 9, ty - 4}, {track.center().x + 9, ty + 4}}, Rounding::same(3),
                        dim(pal.dark ? zp::mix_color(pal.surface, pal.text, 0.2f) : pal.surface, active));
    zp::stroke_rect_inside(painter, {{track.center().x - 9, ty - 4}, {track.center().x + 9, ty + 4}}, Rounding::same(3), 1,
                           pal.border);
    painter.rect_filled(meter, Rounding::same(2), pal.dark ? Color32::rgb(18, 22, 32) : zp::mix_color(pal.panel, pal.border, 0.9f));
    const float level = std::isfinite(s.level) ? std::clamp(s.level, 0.0f, 1.0f) : 0.0f;
    if (level > 0)
        painter.rect_filled({{meter.min.x, meter.max.y - level * meter.height()}, meter.max}, Rounding::same(2),
                            dim(level > 0.9f ? pal.danger : accent, active));
    report(ctx, fader, ui_toolkit::AccessKind::other, s.label);
    return out;
}

void show_split_pane(Ui& ui, const SplitPaneConfig& cfg, float& stored, const PaneContent& primary, const PaneContent& secondary) {
    auto& ctx = ui.ctx();
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const ui_toolkit::Id base = ui.id().with(cfg.id);
    const Vec2 avail = ui.available_size();
    const Rect area = ui.allocate_space({std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)});
    const auto side = SplitSide(std::uint8_t(cfg.side));
    const auto measure = split_measure(area, side);
    const auto bounds = split_bounds(measure.space, cfg.min_primary, cfg.min_secondary);
    float size = split_clamped_size(stored, cfg.preferred, bounds);
    const bool horizontal = side == SplitSide::left || side == SplitSide::right;
    auto rects = split_rects(area, side, size);
    Response div = ui.interact(rects.divider, base.with("handle"), ui_toolkit::Sense::click_and_drag());
    const auto anchor_key = base.with("handle").with("resize");
    const auto pointer = ctx.input([](ui_toolkit::InputState& in) { return in.pointer().interact; });
    if (div.double_clicked) {
        size = std::clamp(cfg.preferred, bounds.lower, bounds.upper);
        stored = size;
    } else if (div.drag_started && pointer) {
        ctx.memory_put<Vec2>(anchor_key, Vec2{horizontal ? pointer->x : pointer->y, size});
    } else if (div.dragged && pointer) {
        if (const auto a = ctx.memory_get<Vec2>(anchor_key)) {
            float move = (horizontal ? pointer->x : pointer->y) - a->x;
            if (side == SplitSide::right || side == SplitSide::bottom) move = -move;
            size = std::clamp(a->y + move, bounds.lower, bounds.upper);
            stored = size;
            ctx.request_repaint();
        }
    }
    rects = split_rects(area, side, size);
    auto run = [&](const Rect& r, const char* salt, const PaneContent& content) {
        Ui child = ui.child(r, ui_toolkit::Layout::top_down(), base.with(salt));
        child.set_clip_rect(ui.clip_rect().intersect(r));
        content(child);
    };
    run(rects.primary, "primary", primary);
    run(rects.secondary, "secondary", secondary);
    const bool hot = div.hovered || div.dragged;
    const auto painter = ui.painter();
    const Color32 line = hot ? pal.accent : zp::mix_color(pal.border, pal.background, 0.2f);
    const Vec2 c = rects.divider.center();
    if (horizontal) {
        painter.line({c.x, rects.divider.min.y}, {c.x, rects.divider.max.y}, {1.5f, line});
        painter.rect_filled({{c.x - 3.5f, c.y - 6.5f}, {c.x + 3.5f, c.y + 6.5f}}, Rounding::same(3), hot ? pal.accent : pal.border);
    } else {
        painter.line({rects.divider.min.x, c.y}, {rects.divider.max.x, c.y}, {1.5f, line});
        painter.rect_filled({{c.x - 6.5f, c.y - 3.5f}, {c.x + 6.5f, c.y + 3.5f}}, Rounding::same(3), hot ? pal.accent : pal.border);
    }
    if (hot) ctx.set_cursor(horizontal ? ui_toolkit::CursorIcon::resize_horizontal : ui_toolkit::CursorIcon::resize_vertical);
}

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
    if (rect.width() <= 2 * fade + 4) return;
    const Color32 c = colour.linear_multiply(std::min(strength, 1.0f));
    const float y = rect.min.y + 1.5f;
    p.line({rect.min.x + fade, y}, {rect.max.x - fade, y}, {1, c});
    for (int i = 0; i < 4; ++i) {
        const float f = float(i + 1) / 5;
        p.line({rect.min.x + fade * i / 4, y}, {rect.min.x + fade * (i + 1) / 4, y}, {1, c.gamma_multiply(f)});
        p.line({rect.max.x - fade * (i + 1) / 4, y}, {rect.max.x - fade * i / 4, y}, {1, c.gamma_multiply(f)});
    }
}

void paint_display_plate(const ui_toolkit::Painter& p, Rect rect, std::uint8_t radius, bool dark, Color32 accent,
                         std::string_view caption) {
    p.shadow(rect, Rounding::same(radius), 18, Color32::premultiplied(0, 0, 0, dark ? 110 : 40), {0, 6});
    p.rect_filled(rect, Rounding::same(radius), dark ? Color32::premultiplied(14, 18, 26, 232) : Color32::premultiplied(240, 244, 250, 236));
    zp::stroke_rect_inside(p, rect, Rounding::same(radius), 1.5f, accent);
    const auto g = zp::layout_text(p, caption, {15, FontFamily::proportional()});
    zp::paint_galley(p, g, rect.center() - g->size * 0.5f, dark ? Color32::rgb(235, 240, 248) : Color32::rgb(30, 36, 48));
}

bool window_controls(Ui& ui, const ChromeColors& colors, bool maximized, bool /*focused*/, const WindowControlLabels& labels) {
    auto& ctx = ui.ctx();
    Response group = ui.allocate_exact_size({55, 26}, ui_toolkit::Sense::hover());
    const auto painter = ui.painter();
    bool close = false;
    const char* names[3] = {"min", "max", "close"};
    for (int i = 0; i < 3; ++i) {
        const Vec2 c{group.rect.min.x + 8.5f + float(i) * 19, group.rect.center().y};
        Response r = ui.interact({{c.x - 8, c.y - 8}, {c.x + 8, c.y + 8}}, ui.id().with("window-controls").with(names[i]),
                                 ui_toolkit::Sense::clicks());
        const Color32 fill = i == 2 ? (r.hovered ? Color32::rgb(232, 72, 85) : zp::mix_color(colors.background, colors.border, 0.9f))
                                    : (r.hovered ? colors.accent : zp::mix_color(colors.background, colors.border, 0.9f));
        painter.circle(c, 6, fill);
        const std::string_view tip = i == 0 ? labels.minimize : i == 1 ? (maximized ? labels.restore : labels.maximize) : labels.close;
        attach_hover_tooltip(ui, r, tip);
        report(ctx, r, ui_toolkit::AccessKind::button, tip);
        if (!r.clicked()) continue;
        if (i == 0) ctx.send_viewport_command(ui_toolkit::viewport_command::Minimize{});
        if (i == 1) ctx.send_viewport_command(ui_toolkit::viewport_command::Maximize{!maximized});
        if (i == 2) close = true;
    }
    return close;
}

}  // namespace murrel_quindle::views::kit
