#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui-toolkit/painter.hpp"

// Vector primitives on a 20 x 20 design grid, scaled into a square on screen. Every
// primitive ends in one toolkit shape; nothing is cached between frames.
namespace zelo_kit::icon {

using ui_toolkit::Color32;
using ui_toolkit::Painter;
using ui_toolkit::Rect;
using ui_toolkit::Vec2;

// Grid point; y points down, angles turn clockwise on screen.
struct GridPoint {
    float x = 0, y = 0;
};

// Rounds the corners of a path with six points per corner, never taking more than 45 % of
// either adjacent edge; an open path keeps its end points.
std::vector<GridPoint> round_path_corners(std::span<const GridPoint> points, float radius, bool closed);

// Hinting of small icons (up to 48 device pixels): the icon is first run without painting to
// collect its horizontal and vertical strokes and rectangle edges; each is given a place on the
// device pixel grid where it covers whole rows or columns (a stroke centre on a pixel centre
// for odd widths, on a pixel edge for even ones; filled edges on pixel edges), and every other
// coordinate is placed between its neighbours in proportion, so dots, rings, curves and
// diagonals keep their places relative to the snapped strokes.
inline constexpr float hinted_up_to_pixels = 48;

struct AxisKey {
    float grid = 0;    // grid coordinate
    float target = 0;  // where it lands on screen (points)
};
struct IconHints {
    std::vector<AxisKey> x, y;
    // Sorted, one key per coordinate, targets never decreasing.
    void settle();
};

class IconCanvas {
public:
    IconCanvas(const Painter& painter, Vec2 origin, float unit, Color32 color);

    Vec2 map(GridPoint p) const {
        if (hints_) return {hinted(hints_->x, p.x, origin_.x), hinted(hints_->y, p.y, origin_.y)};
        return {origin_.x + p.x * unit_, origin_.y + p.y * unit_};
    }
    float unit() const { return unit_; }
    float stroke_width() const { return stroke_width_; }
    const Painter& painter() const { return painter_; }

    // Device pixels per point when the icon is small enough to be hinted, else 0.
    float hint_pixels_per_point() const { return ppp_; }
    // While collecting, the primitives record their keys here and paint nothing.
    void collect_hints(IconHints* into) { collect_ = into; }
    // From now on coordinates go through these keys (settled).
    void use_hints(const IconHints* hints) { hints_ = hints; }

    void stroke_polyline(std::span<const GridPoint> points, float r) const;
    void stroke_polygon(std::span<const GridPoint> points, float r) const;
    void fill_polygon(std::span<const GridPoint> points, float r) const;
    void capsule_line(float x1, float y1, float x2, float y2, float w = 1.42f) const;
    void stroke_arc(float cx, float cy, float radius, float a0, float a1, int n) const;
    void stroke_ellipse_arc(float cx, float cy, float rx, float ry, float a0, float a1, int n) const;
    void stroke_cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, int n) const;
    void stroke_ellipse(float cx, float cy, float rx, float ry, int n) const;
    void fill_round_rect(float x1, float y1, float x2, float y2, float r) const;
    void stroke_round_rect_inside(float x1, float y1, float x2, float y2, float r) const;
    void stroke_round_rect(float x1, float y1, float x2, float y2, float r) const;
    void fill_dot(float cx, float cy, float r) const;
    void stroke_circle(float cx, float cy, float r) const;

    // An open path of screen points with the canvas stroke; round end discs when opaque.
    void stroke_open_path(std::vector<Vec2> points) const;

private:
    ui_toolkit::Stroke stroke() const;
    std::vector<Vec2> map_all(std::span<const GridPoint> points) const;
    Rect rect_of(float x1, float y1, float x2, float y2) const;
    float pixel_radius(float r) const;

    float hinted(const std::vector<AxisKey>& keys, float g, float origin) const;
    // Keys: a stroke centre of the given width (points) at grid coordinate g, offset by `inset`
    // points from it; the edges of a filled span.
    void key_stroke(bool x_axis, float g, float width, float inset = 0) const;
    void key_span(bool x_axis, float a, float b) const;
    void key_axis_segments(std::span<const GridPoint> points, bool closed, bool filled) const;

    Painter painter_;
    Vec2 origin_;
    float unit_;
    float stroke_width_;
    Color32 color_;
    Color32 fill_;
    float ppp_ = 0;
    IconHints* collect_ = nullptr;
    const IconHints* hints_ = nullptr;
};

// Points i = start .. end - 1 of an ellipse of n points per turn on the canvas's grid:
// angle i / n of a turn from (cx + rx, cy), clockwise on screen, in single precision. The
// list grows by end - start points, reserved before the first is computed.
void ellipse_points(std::uint64_t start, std::uint64_t end, std::uint64_t n, const IconCanvas& canvas, float cx, float cy,
                    float rx, float ry, std::vector<Vec2>& out);

// The largest square centred in the rectangle; none when its side is not a finite number
// above 0.
std::optional<IconCanvas> fit_icon_canvas(const Painter& painter, Rect rect, Color32 color);

}  // namespace zelo_kit::icon
