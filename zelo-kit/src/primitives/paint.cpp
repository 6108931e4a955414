/*
 * Paints the surfaces of controls through a Painter: fills, strokes, shadows, highlights, focus
 * rings and vertical gradients. The simple helpers hand single shapes to the painter, and
 * paint_control_surface stacks them from back to front. The gradient builds its own mesh, from
 * sampled rows through a closed outline to triangles with a soft edge. Colours are premultiplied,
 * so changing an alpha goes through with_alpha.
 */
#include "zelo-kit/primitives/paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace zelo_kit::primitives {
namespace {

using ui_toolkit::Rounding;
using ui_toolkit::Stroke;
using ui_toolkit::Vec2;

// Changes each corner radius by the same amount and stops at zero, so a square corner stays square
// when the shape shrinks.
Rounding grow(Rounding r, float by) {
    auto g = [by](float v) { return std::max(0.0f, v + by); };
    return {g(r.nw), g(r.ne), g(r.se), g(r.sw)};
}

Color32 white_at(std::uint8_t alpha) { return Color32::premultiplied(alpha, alpha, alpha, alpha); }

}  // namespace

// Replaces the alpha rather than scaling it. The channels are unmultiplied first because they are
// stored scaled by the old alpha.
Color32 with_alpha(Color32 c, std::uint8_t alpha) {
    std::uint8_t s[4];
    c.to_unmultiplied(s);
    return Color32::from_unmultiplied(s[0], s[1], s[2], alpha);
}

// The stroke is centred on its path, so the path moves inwards by half the width. For width 1 and
// radius 6 it runs 0.5 inside with radius 5.5, and the outer edge meets the rectangle.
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

// The order matters: shadow beneath the fill, highlight above it, stroke last so that nothing
// covers the rim. A fully transparent fill drops shadow and highlight but keeps the stroke.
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
    // The line keeps clear of the rounded corners, by at least 2 px on each side. On a 20 px wide
    // rectangle with radius 10 nothing is left, and the next check gives up.
    const float x0 = rect.min.x + std::max<float>(radius.nw, 2), x1 = rect.max.x - std::max<float>(radius.ne, 2);
    if (x1 - x0 <= 2) return;
    // Translucent colours are weakened to 55 percent but stay visible: alpha 36 becomes 20, and
    // alpha 1 stays 1. An opaque colour is kept.
    std::uint8_t alpha = color.a == 255 ? 255 : std::max<std::uint8_t>(1, round_channel(color.a * 0.55f));
    const float y = rect.min.y + 1;
    p.line({x0, y}, {x1, y}, Stroke{1, with_alpha(color, alpha)});
}

void paint_focus_ring(const Painter& p, Rect rect, CornerRadius radius, Color32 color) {
    // Halo: 3 px outside the rectangle grown by 1.5, corners 2 rounder.
    const Rect halo = rect.expand(1.5f);
    auto sat = [](std::uint8_t v) { return float(std::min(255, v + 2)); };
    const Rounding halo_r{sat(radius.nw), sat(radius.ne), sat(radius.se), sat(radius.sw)};
    // The path lies 3 px outside rect, so the 3 px stroke covers 1.5 to 4.5 px and leaves a gap
    // before the ring drawn inside the edge.
    p.rect_stroke(halo.expand(1.5f), grow(halo_r, 1.5f), Stroke{3, with_alpha(color, 44)});
    stroke_rect_inside(p, rect, radius.rounding(), 1.5f, color);
}

namespace {

// How far a corner arc of radius r lies in from the side at depth d below its edge. For r = 10 the
// inset is 10 at d = 0, 10 - sqrt(100 - 64) = 4 at d = 2, and 0 from d = 10 on.
float corner_inset(float r, float d) {
    if (r <= 0.2f || d >= r) return 0;
    const float k = r - d;
    return r - std::sqrt(std::max(0.0f, r * r - k * k));
}

}  // namespace

void paint_gradient_rect(const Painter& p, Rect rect, CornerRadius radius, Color32 top, Color32 bottom) {
    const float w = rect.width(), h = rect.height();
    // Written as negated comparisons so that NaN sizes are turned away too.
    if (!(w > 0.5f) || !(h > 0.5f)) return;
    if (top == bottom) {
        p.rect_filled(rect, radius.rounding(), top);
        return;
    }
    // Radii are capped at half the shorter side, so opposite corners cannot overlap.
    const float limit = std::max(0.0f, std::min(w, h) / 2);
    const float nw = std::min<float>(radius.nw, limit), ne = std::min<float>(radius.ne, limit);
    const float sw = std::min<float>(radius.sw, limit), se = std::min<float>(radius.se, limit);
    const float tr = std::max(nw, ne), br = std::max(sw, se);
    const float y0 = rect.min.y, y1 = rect.max.y;
    std::vector<float> ys;
    constexpr float pi = std::numbers::pi_v<float>;
    // Cosine steps run from y0 to y0 + tr and crowd near the edge, where the arc's width changes
    // fastest. The bottom corners mirror this with sine.
    if (tr > 0.5f)
        for (int j = 0; j <= 8; ++j) ys.push_back(y0 + (1 - std::cos(j * pi / 16)) * tr);
    else
        ys.push_back(y0);
    // The straight part gets extra rows because colours blend linearly between vertices, and the
    // eased gradient needs close samples to look smooth.
    const float a = std::min(rect.center().y, y0 + tr), b = std::max(a, y1 - br);
    if (b - a > 1)
        for (int j = 1; j <= 31; ++j) ys.push_back(a + (b - a) * j / 32);
    if (br > 0.5f)
        for (int j = 0; j <= 8; ++j) ys.push_back(y1 - (1 - std::sin(j * pi / 16)) * br);
    else
        ys.push_back(y1);
    std::sort(ys.begin(), ys.end());
    // Corner and edge rows can coincide; duplicates would give bands of no height.
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    // The outline runs clockwise: the top-left point, down the right side, back up the left.
    const float cx = rect.center().x;
    const std::size_t m = ys.size();
    std::vector<Vec2> outline(2 * m);
    std::vector<Color32> colors(2 * m);
    for (std::size_t i = 0; i < m; ++i) {
        const float y = ys[i];
        const float u = std::clamp((y - y0) / std::max(h, 1.0f), 0.0f, 1.0f);
        // Eases the blend at both ends: a quarter of the way down, s is 0.0625 * 2.5 = 0.156.
        const float s = u * u * (3 - 2 * u);
        auto ch = [s](std::uint8_t t, std::uint8_t bt) { return round_channel(t + (float(bt) - float(t)) * s); };
        const Color32 c = Color32::premultiplied(ch(top.r, bottom.r), ch(top.g, bottom.g), ch(top.b, bottom.b), ch(top.a, bottom.a));
        // Clamping to the centre line keeps left and right from crossing where the corners use up
        // the width.
        const float left = std::min(cx, rect.min.x + std::max(corner_inset(nw, y - y0), corner_inset(sw, y1 - y)));
        const float right = std::max(cx, rect.max.x - std::max(corner_inset(ne, y - y0), corner_inset(se, y1 - y)));
        // For m = 3 the right side takes slots 1, 2, 3 and the left side 0, 5, 4, which makes the
        // outline clockwise. The fill loop below repeats this mapping, so both must change
        // together.
        const std::size_t li = i == 0 ? 0 : 2 * m - i, ri = 1 + i;
        outline[li] = {left, y}, colors[li] = c;
        outline[ri] = {right, y}, colors[ri] = c;
    }
    // Anti-aliasing as the toolkit's own fills do it: the solid part ends half a pixel inside
    // the edge and fades out to half a pixel beyond it.
    const float ppp = p.ctx().viewport().pixels_per_point;
    const float half = 0.5f / (ppp > 0 ? ppp : 1.0f);
    const std::size_t n = outline.size();
    std::vector<Vec2> edge_normal(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Vec2 d = outline[(k + 1) % n] - outline[k];
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // Points outwards only because the outline is clockwise with y growing downwards: the top
        // edge (1, 0) gives (0, -1).
        edge_normal[k] = len > 1e-4f ? Vec2{d.y / len, -d.x / len} : Vec2{0, 0};
    }
    ui_toolkit::MeshShape mesh;
    for (std::size_t k = 0; k < n; ++k) {
        // A zero-length edge (two corners meeting) borrows its neighbour's normal.
        Vec2 a = edge_normal[(k + n - 1) % n], b = edge_normal[k];
        if (a.x == 0 && a.y == 0) a = b;
        if (b.x == 0 && b.y == 0) b = a;
        Vec2 dm = (a + b) * 0.5f;
        const float d2 = dm.x * dm.x + dm.y * dm.y;
        // Dividing by the squared length makes a mitre. At a right angle the mean (0.5, -0.5)
        // becomes (1, -1), so both edges shift by the full half width. The cap limits spikes at
        // very sharp points.
        if (d2 > 1e-6f) dm = dm * std::min(1.0f / d2, 100.0f);
        // Each outline point yields an inner vertex at 2k and a transparent outer one at 2k + 1;
        // the index code relies on this pairing.
        mesh.vertices.push_back({outline[k] - dm * half, {}, colors[k]});
        mesh.vertices.push_back({outline[k] + dm * half, {}, Color32::transparent()});
    }
    const auto inner = [&](std::size_t k) { return static_cast<std::uint32_t>(2 * k); };
    // Fills the solid part with two triangles per band between neighbouring rows.
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const std::size_t l0 = i == 0 ? 0 : 2 * m - i, r0 = 1 + i, l1 = 2 * m - (i + 1), r1 = 2 + i;
        mesh.indices.insert(mesh.indices.end(), {inner(l0), inner(r0), inner(r1), inner(l0), inner(r1), inner(l1)});
    }
    // Joins inner and outer vertices into the fading rim; the remainder closes the ring from the
    // last point to the first.
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t i0 = inner(k), o0 = i0 + 1, i1 = inner((k + 1) % n), o1 = i1 + 1;
        mesh.indices.insert(mesh.indices.end(), {i0, i1, o1, i0, o1, o0});
    }
    p.add(std::move(mesh));
}

}  // namespace zelo_kit::primitives
