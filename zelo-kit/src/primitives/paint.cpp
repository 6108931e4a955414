#include "zelo-kit/primitives/paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "zelo-kit/primitives/color.hpp"

namespace zelo_kit::primitives {
namespace {

using ui_toolkit::Rounding;
using ui_toolkit::Stroke;
using ui_toolkit::Vec2;

Rounding grow(Rounding r, float by) {
    auto g = [by](float v) { return std::max(0.0f, v + by); };
    return {g(r.nw), g(r.ne), g(r.se), g(r.sw)};
}

Color32 white_at(std::uint8_t alpha) { return Color32::premultiplied(alpha, alpha, alpha, alpha); }

}  // namespace

Color32 with_alpha(Color32 c, std::uint8_t alpha) {
    std::uint8_t s[4];
    c.to_unmultiplied(s);
    return Color32::from_unmultiplied(s[0], s[1], s[2], alpha);
}

void stroke_rect_inside(const Painter& p, Rect rect, Rounding rounding, float width, Color32 color) {
    const float h = width / 2;
    p.rect_stroke(rect.expand(-h), grow(rounding, -h), Stroke{width, color});
}

void fill_rounded_rect(const Painter& p, Rect rect, std::uint8_t radius, Color32 color) {
    p.rect_filled(rect, Rounding::same(radius), color);
}

void paint_soft_shadow(const Painter& p, Rect rect, std::uint8_t radius, Shadow s) {
    if (rect.width() <= 1 || rect.height() <= 1 || s.color.a == 0) return;
    p.add(ui_toolkit::ShadowShape{rect, Rounding::same(radius), float(s.blur), float(s.spread),
                                  Vec2{float(s.offset_x), float(s.offset_y)}, s.color});
}

void paint_control_surface(const Painter& p, Rect rect, std::uint8_t radius, Color32 fill, std::optional<Color32> stroke,
                           const theme::Palette& palette, std::uint8_t kind, bool raised) {
    const bool dark = palette.dark != 0;
    if (fill.a > 0) {
        if (raised && kind != 2 && kind != 3)
            paint_soft_shadow(p, rect, radius,
                              Shadow{Color32::premultiplied(0, 0, 0, dark ? 64 : 13), 0, 1, std::uint8_t(dark ? 4 : 3), 0});
        fill_rounded_rect(p, rect, radius, fill);
        if (raised) {
            if (kind == 0 || kind == 4) paint_top_highlight(p, rect, CornerRadius::same(radius), white_at(dark ? 24 : 36));
            else if (kind == 1) paint_top_highlight(p, rect, CornerRadius::same(radius), white_at(dark ? 14 : 90));
        }
    }
    if (stroke) stroke_rect_inside(p, rect, Rounding::same(radius), 1, *stroke);
}

void paint_top_highlight(const Painter& p, Rect rect, CornerRadius radius, Color32 color) {
    if (color.a == 0 || rect.width() <= 4 || rect.height() <= 3) return;
    const float x0 = rect.min.x + std::max<float>(radius.nw, 2), x1 = rect.max.x - std::max<float>(radius.ne, 2);
    if (x1 - x0 <= 2) return;
    std::uint8_t alpha = color.a == 255 ? 255 : std::max<std::uint8_t>(1, round_channel(color.a * 0.55f));
    const float y = rect.min.y + 1;
    p.line({x0, y}, {x1, y}, Stroke{1, with_alpha(color, alpha)});
}

void paint_focus_ring(const Painter& p, Rect rect, CornerRadius radius, Color32 color) {
    // Halo: 3 px outside the rectangle grown by 1.5, corners 2 rounder.
    const Rect halo = rect.expand(1.5f);
    auto sat = [](std::uint8_t v) { return float(std::min(255, v + 2)); };
    const Rounding halo_r{sat(radius.nw), sat(radius.ne), sat(radius.se), sat(radius.sw)};
    p.rect_stroke(halo.expand(1.5f), grow(halo_r, 1.5f), Stroke{3, with_alpha(color, 44)});
    stroke_rect_inside(p, rect, radius.rounding(), 1.5f, color);
}

namespace {

float corner_inset(float r, float d) {
    if (r <= 0.2f || d >= r) return 0;
    const float k = r - d;
    return r - std::sqrt(std::max(0.0f, r * r - k * k));
}

}  // namespace

void paint_gradient_rect(const Painter& p, Rect rect, CornerRadius radius, Color32 top, Color32 bottom) {
    const float w = rect.width(), h = rect.height();
    if (!(w > 0.5f) || !(h > 0.5f)) return;
    if (top == bottom) {
        p.rect_filled(rect, radius.rounding(), top);
        return;
    }
    const float limit = std::max(0.0f, std::min(w, h) / 2);
    const float nw = std::min<float>(radius.nw, limit), ne = std::min<float>(radius.ne, limit);
    const float sw = std::min<float>(radius.sw, limit), se = std::min<float>(radius.se, limit);
    const float tr = std::max(nw, ne), br = std::max(sw, se);
    const float y0 = rect.min.y, y1 = rect.max.y;
    std::vector<float> ys;
    constexpr float pi = std::numbers::pi_v<float>;
    if (tr > 0.5f)
        for (int j = 0; j <= 8; ++j) ys.push_back(y0 + (1 - std::cos(j * pi / 16)) * tr);
    else
        ys.push_back(y0);
    const float a = std::min(rect.center().y, y0 + tr), b = std::max(a, y1 - br);
    if (b - a > 1)
        for (int j = 1; j <= 31; ++j) ys.push_back(a + (b - a) * j / 32);
    if (br > 0.5f)
        for (int j = 0; j <= 8; ++j) ys.push_back(y1 - (1 - std::sin(j * pi / 16)) * br);
    else
        ys.push_back(y1);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    ui_toolkit::MeshShape mesh;
    const float cx = rect.center().x;
    for (float y : ys) {
        const float u = std::clamp((y - y0) / std::max(h, 1.0f), 0.0f, 1.0f);
        const float s = u * u * (3 - 2 * u);
        auto ch = [s](std::uint8_t t, std::uint8_t bt) { return round_channel(t + (float(bt) - float(t)) * s); };
        const Color32 c = Color32::premultiplied(ch(top.r, bottom.r), ch(top.g, bottom.g), ch(top.b, bottom.b), ch(top.a, bottom.a));
        const float left = std::min(cx, rect.min.x + std::max(corner_inset(nw, y - y0), corner_inset(sw, y1 - y)));
        const float right = std::max(cx, rect.max.x - std::max(corner_inset(ne, y - y0), corner_inset(se, y1 - y)));
        mesh.vertices.push_back({{left, y}, {}, c});
        mesh.vertices.push_back({{right, y}, {}, c});
    }
    for (std::uint32_t i = 0; i + 1 < ys.size(); ++i) {
        const std::uint32_t l0 = 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        mesh.indices.insert(mesh.indices.end(), {l0, r0, r1, l0, r1, l1});
    }
    p.add(std::move(mesh));
}

}  // namespace zelo_kit::primitives
