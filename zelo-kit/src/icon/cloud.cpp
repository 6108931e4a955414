/*
 * Builds a cloud outline from three arcs whose ends meet, shifted vertically by dy, and strokes it
 * closed or with a gap in its bottom edge.
 */
#include <cmath>
#include <vector>

#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {

// Three lobes on one point list: left, top and right.
void cloud_outline(float dy, bool open_bottom, const IconCanvas& canvas) {
    std::vector<GridPoint> pts;
    // 12 + 14 + 11 lobe points, plus the 2 end points of the open form.
    pts.reserve(39);
    if (open_bottom) pts.push_back({6.6f, dy + 3.2f});
    auto lobe = [&](float cx, float cy, float r, float start, float sweep, int from, int to, int div) {
        for (int i = from; i <= to; ++i) {
            const float a = start + static_cast<float>(i) / div * sweep;
            pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    };
    lobe(5.8f, dy, 3.2f, 1.5707963f, 3.217003f, 0, 11, 11);
    // Starts at 1 because step 0 would repeat the last point of the lobe before it.
    lobe(10.3f, dy - 2.6f, 4.3f, 3.2795f, 3.003685f, 1, 14, 14);
    lobe(14.5f, dy + 0.3f, 2.9f, -1.5363f, 3.107096f, 1, 11, 11);
    if (open_bottom) {
        pts.push_back({13.4f, dy + 3.2f});
        canvas.stroke_polyline(pts, 0.35f);
    } else {
        canvas.stroke_polygon(pts, 0.35f);
    }
}

}  // namespace zelo_kit::icon
