/*
 * Plain value types for points and axis-aligned boxes, a box being held as two corners. Nothing
 * forces max to lie beyond min, so an empty result is an inverted box that is_positive rejects.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui_toolkit {

// Points in screen space (logical pixels; the display scale maps them to device pixels).
struct Vec2 {
    float x = 0;
    float y = 0;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
    friend constexpr bool operator==(Vec2, Vec2) = default;
    float length() const { return std::hypot(x, y); }
};

struct Rect {
    Vec2 min{};
    Vec2 max{};

    static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    static constexpr Rect everything() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{-inf, -inf}, {inf, inf}};
    }
    // Inverted infinities make this the neutral start for union_with: the first finite box joined
    // replaces both corners. Its center is NaN.
    static constexpr Rect nothing() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{inf, inf}, {-inf, -inf}};
    }

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return {width(), height()}; }
    constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr bool is_positive() const { return max.x > min.x && max.y > min.y; }
    // The max edges are excluded, so boxes sharing an edge never both claim a point on it.
    constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    // Disjoint boxes give an inverted result: x spans 0 to 10 and 20 to 30 yield min 20, max 10,
    // width -10.
    constexpr Rect intersect(Rect o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    constexpr Rect union_with(Rect o) const {
        return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }
    // A negative amount shrinks, and inverts a box narrower than twice it: width 10 by -6 gives
    // -2.
    constexpr Rect expand(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
    constexpr Rect translate(Vec2 by) const { return {min + by, max + by}; }
    friend constexpr bool operator==(Rect, Rect) = default;
};

}  // namespace ui_toolkit
