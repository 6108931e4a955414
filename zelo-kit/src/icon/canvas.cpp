/*
 * Draws icons given in grid coordinates, 20 units to a side, through a toolkit painter. The
 * drawing methods work in two modes: while collect_ is set they paint nothing, and those with
 * straight edges record keys that pair a grid coordinate with a pixel-aligned target; otherwise
 * they map their points and paint. IconHints::settle has to order and thin the keys before hinted
 * interpolates between them.
 */
#include "zelo-kit/icon/canvas.hpp"

#include "ui-toolkit/context.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelo_kit::icon {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

}  // namespace

std::vector<GridPoint> round_path_corners(std::span<const GridPoint> pts, float radius, bool closed) {
    if (pts.size() < 3 || radius <= 0.02f) return {pts.begin(), pts.end()};
    std::vector<GridPoint> out;
    out.reserve(pts.size() * 5);
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const GridPoint p = pts[i];
        // The ends of an open path are not corners and stay where they are.
        if (!closed && (i == 0 || i == n - 1)) {
            out.push_back(p);
            continue;
        }
        // Neighbours wrap around for closed paths; adding n first keeps the unsigned index from
        // going below zero.
        const GridPoint a = pts[(i + n - 1) % n], b = pts[(i + 1) % n];
        const float e1x = a.x - p.x, e1y = a.y - p.y, e2x = b.x - p.x, e2y = b.y - p.y;
        const float l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
        // A repeated point gives an edge without direction, and the division below would fail on
        // its length.
        if (l1 < 0.0001f || l2 < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const float u1x = e1x / l1, u1y = e1y / l1, u2x = e2x / l2, u2y = e2y / l2;
        // Rounding can push the dot product just past 1, where acos gives NaN.
        const float c = std::clamp(u1x * u2x + u1y * u2y, -1.0f, 1.0f);
        // Edges within about 5 degrees of straight on or folded back keep their sharp point, as no
        // useful arc fits there.
        if (std::abs(c) > 0.996f) {
            out.push_back(p);
            continue;
        }
        // h is half the angle between the two edges; for a right angle t is 1 and s about 0.707.
        const float h = std::acos(c) / 2, t = std::tan(h), s = std::sin(h);
        if (std::abs(t) < 0.0001f || std::abs(s) < 0.0001f) {
            out.push_back(p);
            continue;
        }
        // d is the distance from the corner to where the arc touches each edge. The 0.45 limit
        // keeps the arcs at both ends of an edge from meeting. A right angle with radius 2 and
        // edges of 10 and 3 gives min(2, 4.5, 1.35), so d and rr are both 1.35.
        const float d = std::min({radius / t, 0.45f * l1, 0.45f * l2});
        const float rr = t * d;
        const float bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
        if (rr < 0.03f || bl < 0.0001f) {
            out.push_back(p);
            continue;
        }
        // The arc's centre lies on the bisector, rr / sin(h) away from the corner.
        const float cx = p.x + bx / bl * (rr / s), cy = p.y + by / bl * (rr / s);
        const float t1x = p.x + u1x * d, t1y = p.y + u1y * d, t2x = p.x + u2x * d, t2y = p.y + u2y * d;
        const float a0 = std::atan2(t1y - cy, t1x - cx), a1 = std::atan2(t2y - cy, t2x - cx);
        // The difference of two atan2 results can be a full turn off. From 3 to -3 it is -6, which
        // the loops turn into about 0.28, the short way round.
        float sweep = a1 - a0;
        while (sweep > pi) sweep -= 2 * pi;
        while (sweep < -pi) sweep += 2 * pi;
        // Six points, both touching points included.
        for (int j = 0; j <= 5; ++j) {
            const float g = a0 + sweep * j / 5;
            out.push_back({cx + rr * std::cos(g), cy + rr * std::sin(g)});
        }
    }
    return out;
}

IconCanvas::IconCanvas(const Painter& painter, Vec2 origin, float unit, Color32 color)
    : painter_(painter), origin_(origin), unit_(unit), stroke_width_(unit * 1.42f), color_(color), fill_(color) {
    const float ppp = painter.ctx().viewport().pixels_per_point;
    // Hinting needs a usable pixel ratio and an icon no larger than hinted_up_to_pixels in device
    // pixels; otherwise ppp_ keeps its default.
    if (ppp > 0 && std::isfinite(ppp) && unit * 20 * ppp <= hinted_up_to_pixels) ppp_ = ppp;
}

std::optional<IconCanvas> fit_icon_canvas(const Painter& painter, Rect rect, Color32 color) {
    const float w = rect.width(), h = rect.height();
    // std::min returns its first argument when a comparison with NaN fails, so a NaN width has to
    // be replaced by hand.
    const float side = std::isnan(w) ? h : std::min(w, h);
    if (!std::isfinite(side) || !(side > 0)) return std::nullopt;
    const Vec2 c = rect.center();
    // A 40 by 30 rectangle gives side 30, unit 1.5 and a margin of 5 on the left and right.
    return IconCanvas(painter, {c.x - side / 2, c.y - side / 2}, side / 20, color);
}

void IconHints::settle() {
    for (auto* keys : {&x, &y}) {
        // The sort is stable so that, of keys with the same coordinate, the one recorded first
        // stays in front and wins below.
        std::stable_sort(keys->begin(), keys->end(), [](const AxisKey& a, const AxisKey& b) { return a.grid < b.grid; });
        std::vector<AxisKey> out;
        for (const AxisKey& k : *keys) {
            if (!out.empty() && k.grid - out.back().grid < 0.02f) continue;  // the first key of a coordinate holds
            AxisKey kept = k;
            // Targets may not decrease, or the shape would fold over itself. Keys 4 to 10 and 5 to
            // 9.5 become 4 to 10 and 5 to 10.
            if (!out.empty()) kept.target = std::max(kept.target, out.back().target);
            out.push_back(kept);
        }
        *keys = std::move(out);
    }
}

float IconCanvas::hinted(const std::vector<AxisKey>& keys, float g, float origin) const {
    const float exact = origin + g * unit_;
    if (keys.empty()) return exact;
    // Outside the keyed range a point moves by the same correction as the nearest end key. With
    // origin 0, unit 1.5 and a first key of 4 at 6.5 instead of 6, coordinate 2 lands at 3.5.
    if (g <= keys.front().grid) return exact + (keys.front().target - (origin + keys.front().grid * unit_));
    if (g >= keys.back().grid) return exact + (keys.back().target - (origin + keys.back().grid * unit_));
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (g <= keys[i].grid) {
            const AxisKey& a = keys[i - 1];
            const AxisKey& b = keys[i];
            // settle leaves at least 0.02 between neighbours, so this never divides by zero. Keys
            // 4 at 6 and 8 at 13 put coordinate 6 at 9.5.
            const float t = (g - a.grid) / (b.grid - a.grid);
            return a.target + (b.target - a.target) * t;
        }
    // Reached by a NaN coordinate, for which none of the comparisons hold.
    return exact;
}

namespace {

float snap_to_pixels(float v, float width, float ppp) {
    const float pixels = std::max(1.0f, std::round(width * ppp));
    // A stroke of odd pixel width is crisp when centred in a pixel, an even one when centred on a
    // pixel edge. At ratio 1, position 10.3 becomes 10.5 for width 1 and 10 for width 2.
    const float phase = std::fmod(pixels, 2.0f) == 1.0f ? 0.5f : 0.0f;
    return (std::round(v * ppp - phase) + phase) / ppp;
}

}  // namespace

void IconCanvas::key_stroke(bool x_axis, float g, float width, float inset) const {
    // The inset leads from the keyed edge to the stroke's centre. The centre is what gets snapped,
    // and taking the inset off again gives the target for the edge itself.
    const float exact = (x_axis ? origin_.x : origin_.y) + g * unit_;
    (x_axis ? collect_->x : collect_->y).push_back({g, snap_to_pixels(exact + inset, width, ppp_) - inset});
}

void IconCanvas::key_span(bool x_axis, float a, float b) const {
    if (a > b) std::swap(a, b);
    const float o = x_axis ? origin_.x : origin_.y;
    const float ea = o + a * unit_, eb = o + b * unit_;
    // Rounding the width first, to at least one pixel, lets both edges land on pixel boundaries.
    // At ratio 1, edges at 3.2 and 6.4 get width 3 and centre 4.5, so they move to 3 and 6.
    const float w = std::max(1.0f, std::round((eb - ea) * ppp_)) / ppp_;
    const float c = snap_to_pixels((ea + eb) / 2, w, ppp_);
    auto& keys = x_axis ? collect_->x : collect_->y;
    keys.push_back({a, c - w / 2});
    keys.push_back({b, c + w / 2});
}

void IconCanvas::key_axis_segments(std::span<const GridPoint> points, bool closed, bool filled) const {
    const std::size_t n = points.size();
    if (n < 2) return;
    for (std::size_t i = 0; i < (closed ? n : n - 1); ++i) {
        const GridPoint a = points[i], b = points[(i + 1) % n];
        // A filled edge is crisp on a pixel edge: where an even-width stroke's centre goes.
        const float width = filled ? 2 / ppp_ : stroke_width_;
        // A vertical segment fixes an x and a horizontal one a y. Slanted segments and repeated
        // points give no key.
        if (std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) > 1e-3f) key_stroke(true, a.x, width);
        if (std::abs(a.y - b.y) < 1e-3f && std::abs(a.x - b.x) > 1e-3f) key_stroke(false, a.y, width);
    }
}

ui_toolkit::Stroke IconCanvas::stroke() const {
    if (stroke_width_ <= 0 || color_.is_transparent()) return {};
    return {stroke_width_, color_};
}

std::vector<Vec2> IconCanvas::map_all(std::span<const GridPoint> points) const {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (GridPoint p : points) out.push_back(map(p));
    return out;
}

void IconCanvas::stroke_open_path(std::vector<Vec2> points) const {
    if (collect_) return;
    if (points.size() < 2) return;
    // Copied before the vector is moved into the shape, as the end discs still need them.
    const Vec2 first = points.front(), last = points.back();
    const ui_toolkit::Stroke s = stroke();
    painter_.add(ui_toolkit::PathShape{std::move(points), false, {}, s});
    // The toolkit's paths have no caps: opaque strokes get round ends from discs; translucent
    // ones stay flat, since a disc over the stroke would show as a darker blob.
    if (fill_.a == 255) {
        painter_.circle(first, stroke_width_ / 2, fill_);
        painter_.circle(last, stroke_width_ / 2, fill_);
    }
}

void IconCanvas::stroke_polyline(std::span<const GridPoint> points, float r) const {
    // Keys come from the points as given, before corner rounding adds its arcs.
    if (collect_) return key_axis_segments(points, false, false);
    stroke_open_path(map_all(round_path_corners(points, r, false)));
}

void IconCanvas::stroke_polygon(std::span<const GridPoint> points, float r) const {
    if (collect_) return key_axis_segments(points, true, false);
    auto mapped = map_all(round_path_corners(points, r, true));
    if (mapped.size() < 3) return;
    painter_.add(ui_toolkit::PathShape{std::move(mapped), true, {}, stroke()});
}

void IconCanvas::fill_polygon(std::span<const GridPoint> points, float r) const {
    if (collect_) return key_axis_segments(points, true, true);
    auto mapped = map_all(round_path_corners(points, r, true));
    if (mapped.size() < 3) return;
    painter_.add(ui_toolkit::PathShape{std::move(mapped), true, fill_, {}});
}

void IconCanvas::capsule_line(float x1, float y1, float x2, float y2, float w) const {
    if (collect_) {
        const float width = std::max(w * unit_, 0.9f);
        if (std::abs(x1 - x2) < 1e-3f && std::abs(y1 - y2) > 1e-3f) key_stroke(true, x1, width);
        if (std::abs(y1 - y2) < 1e-3f && std::abs(x1 - x2) > 1e-3f) key_stroke(false, y1, width);
        return;
    }
    const Vec2 a = map({x1, y1}), b = map({x2, y2});
    // The floor of 0.45 is half the 0.9 used for the key above; the two must change together, or
    // the hint is computed for another width.
    const float half = std::max(w * 0.5f * unit_, 0.45f);
    const Vec2 d = b - a;
    // A line without length has no direction and is drawn as a disc, so it can serve as a dot.
    if (d.length() < 0.001f) {
        painter_.circle(a, half, fill_);
        return;
    }
    const float theta = std::atan2(d.y, d.x);
    std::vector<Vec2> pts;
    pts.reserve(14);
    // The outline is a half circle around b, from a quarter turn before the line's direction to a
    // quarter turn after it, then the opposite half around a. The jumps between the halves form
    // the straight sides.
    for (int i = 0; i <= 6; ++i) {
        const float g = theta - pi / 2 + i * pi / 6;
        pts.push_back({b.x + half * std::cos(g), b.y + half * std::sin(g)});
    }
    for (int i = 0; i <= 6; ++i) {
        const float g = theta + pi / 2 + i * pi / 6;
        pts.push_back({a.x + half * std::cos(g), a.y + half * std::sin(g)});
    }
    painter_.add(ui_toolkit::PathShape{std::move(pts), true, fill_, {}});
}

void IconCanvas::stroke_arc(float cx, float cy, float radius, float a0, float a1, int n) const {
    if (collect_) return;
    n = std::max(n, 4);
    std::vector<Vec2> pts;
    pts.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        // Blending both angles makes the last point fall on a1 exactly; with a1 below a0 the arc
        // simply runs the other way.
        const float t = float(i) / n, g = t * a1 + (1 - t) * a0;
        pts.push_back(map({cx + radius * std::cos(g), cy + radius * std::sin(g)}));
    }
    stroke_open_path(std::move(pts));
}

void IconCanvas::stroke_ellipse_arc(float cx, float cy, float rx, float ry, float a0, float a1, int n) const {
    if (collect_) return;
    n = std::max(n, 6);
    std::vector<Vec2> pts;
    pts.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / n, g = t * a1 + (1 - t) * a0;
        pts.push_back(map({cx + rx * std::cos(g), cy + ry * std::sin(g)}));
    }
    stroke_open_path(std::move(pts));
}

void IconCanvas::stroke_cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, int n) const {
    if (collect_) return;
    n = std::max(n, 8);
    std::vector<Vec2> pts;
    pts.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / n, u = 1 - t;
        // The four weights add up to 1. At t = 0 only the first point counts and at t = 1 only the
        // last, so the curve meets both ends.
        const float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
        pts.push_back(map({k0 * x0 + k1 * x1 + k2 * x2 + k3 * x3, k0 * y0 + k1 * y1 + k2 * y2 + k3 * y3}));
    }
    stroke_open_path(std::move(pts));
}

// Appends points start to end - 1 of a ring divided into n steps. Index n would repeat index 0, so
// a closed shape stops before it. With n = 12, index 3 is a quarter turn and gives (cx, cy + ry)
// before mapping.
void ellipse_points(std::uint64_t start, std::uint64_t end, std::uint64_t n, const IconCanvas& canvas, float cx, float cy,
                    float rx, float ry, std::vector<Vec2>& out) {
    if (end <= start) return;
    out.reserve(out.size() + (end - start));
    for (std::uint64_t i = start; i < end; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n) * 6.2831855f;
        out.push_back(canvas.map({std::cos(t) * rx + cx, std::sin(t) * ry + cy}));
    }
}

void IconCanvas::stroke_ellipse(float cx, float cy, float rx, float ry, int n) const {
    if (collect_) return;
    const auto count = static_cast<std::uint64_t>(std::max(n, 12));
    std::vector<Vec2> pts;
    ellipse_points(0, count, count, *this, cx, cy, rx, ry, pts);
    painter_.add(ui_toolkit::PathShape{std::move(pts), true, {}, stroke()});
}

Rect IconCanvas::rect_of(float x1, float y1, float x2, float y2) const {
    const Vec2 a = map({x1, y1}), b = map({x2, y2});
    // Corners may come in any order; sorting them after mapping keeps the size from going
    // negative.
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Rounded in the painter's units, not in device pixels, since ppp_ plays no part: unit 1.5 and r =
// 1 give 2.
float IconCanvas::pixel_radius(float r) const { return std::clamp(std::round(unit_ * r), 0.0f, 127.0f); }

void IconCanvas::fill_round_rect(float x1, float y1, float x2, float y2, float r) const {
    if (collect_) {
        // Opposite edges are keyed as a pair, so the filled width stays a whole number of pixels.
        key_span(true, x1, x2);
        key_span(false, y1, y2);
        return;
    }
    painter_.rect_filled(rect_of(x1, y1, x2, y2), ui_toolkit::Rounding::same(pixel_radius(r)), fill_);
}

void IconCanvas::stroke_round_rect_inside(float x1, float y1, float x2, float y2, float r) const {
    const float h = stroke_width_ / 2;
    if (collect_) {
        // min and max tell the two sides apart, so that the half-width inset points inward on
        // both.
        key_stroke(true, std::min(x1, x2), stroke_width_, h), key_stroke(true, std::max(x1, x2), stroke_width_, -h);
        key_stroke(false, std::min(y1, y2), stroke_width_, h), key_stroke(false, std::max(y1, y2), stroke_width_, -h);
        return;
    }
    // Shrinking by half a stroke puts the stroke's outer edge on the given rectangle; the radius
    // shrinks with it to keep the outer corner's curve.
    painter_.rect_stroke(rect_of(x1, y1, x2, y2).expand(-h), ui_toolkit::Rounding::same(std::max(0.0f, pixel_radius(r) - h)),
                         stroke());
}

void IconCanvas::stroke_round_rect(float x1, float y1, float x2, float y2, float r) const {
    if (collect_) {
        // Here the stroke is centred on the rectangle's edges, so no inset is needed.
        key_stroke(true, x1, stroke_width_), key_stroke(true, x2, stroke_width_);
        key_stroke(false, y1, stroke_width_), key_stroke(false, y2, stroke_width_);
        return;
    }
    painter_.rect_stroke(rect_of(x1, y1, x2, y2), ui_toolkit::Rounding::same(pixel_radius(r)), stroke());
}

void IconCanvas::fill_dot(float cx, float cy, float r) const {
    if (collect_) return;
    // The smallest radius keeps dots visible at small icon sizes.
    painter_.circle(map({cx, cy}), std::max(r * unit_, 0.75f), fill_);
}

void IconCanvas::stroke_circle(float cx, float cy, float r) const {
    if (collect_) return;
    painter_.circle(map({cx, cy}), r * unit_, {}, stroke());
}

}  // namespace zelo_kit::icon
