#include "render/occlusion.hpp"

#include <algorithm>

namespace ui_toolkit::render {
namespace {

// Past a shape's outline: the anti-aliased fringe, and the half pixel a clip may gain when the
// scissor is rounded to whole pixels.
constexpr float edge = 1.5f;
// Only large covers are worth testing every earlier shape against.
constexpr float min_cover_area = 4000.0f;
constexpr std::size_t max_covers = 32;

Rect bounds_of(const Vec2* first, std::size_t count, float by) {
    Rect b{first[0], first[0]};
    for (std::size_t i = 1; i < count; ++i) {
        b.min = {std::min(b.min.x, first[i].x), std::min(b.min.y, first[i].y)};
        b.max = {std::max(b.max.x, first[i].x), std::max(b.max.y, first[i].y)};
    }
    return b.expand(by);
}

bool inside(Rect inner, Rect outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

// The part of an opaque rectangle fill that is fully opaque: inside its rounded corners (a
// square inset by 0.3 of the radius fits within a quarter circle, and the polygon standing for
// the arc lies at most a third of a pixel inside it) and its anti-aliased edge.
std::optional<Rect> opaque_core(const ClippedShape& cs, Rect clip) {
    const auto* r = std::get_if<RectShape>(&cs.shape);
    if (!r || r->fill.a != 255 || !r->rect.is_positive()) return std::nullopt;
    const Rect core = r->rect.expand(-(0.3f * std::max(0.0f, r->rounding.max()) + edge)).intersect(clip.expand(-edge));
    if (!core.is_positive() || core.width() * core.height() < min_cover_area) return std::nullopt;
    return core;
}

}  // namespace

std::optional<Rect> shape_extent(const Shape& shape) {
    struct Extent {
        std::optional<Rect> operator()(const NoShape&) const { return std::nullopt; }
        std::optional<Rect> operator()(const RectShape& r) const { return r.rect.expand(r.stroke.width + edge); }
        std::optional<Rect> operator()(const CircleShape& c) const {
            return Rect{c.center, c.center}.expand(c.radius + c.stroke.width + edge);
        }
        std::optional<Rect> operator()(const LineShape& l) const {
            const Vec2 ends[2] = {l.a, l.b};
            return bounds_of(ends, 2, l.stroke.width + edge);
        }
        std::optional<Rect> operator()(const PathShape& p) const {
            if (p.points.empty()) return std::nullopt;
            // Sharp joins of a thick stroke reach out well past the points.
            return bounds_of(p.points.data(), p.points.size(), 8.0f * p.stroke.width + edge);
        }
        std::optional<Rect> operator()(const TextShape& t) const {
            if (!t.galley) return std::nullopt;
            // Glyphs may overhang their box; a font size all round holds any of them.
            return Rect{t.pos, {t.pos.x + t.galley->size.x, t.pos.y + t.galley->size.y}}.expand(t.galley->font.size + edge);
        }
        std::optional<Rect> operator()(const MeshShape& m) const {
            if (m.vertices.empty()) return std::nullopt;
            Rect b{m.vertices[0].pos, m.vertices[0].pos};
            for (const MeshVertex& v : m.vertices) {
                b.min = {std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y)};
                b.max = {std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y)};
            }
            return b.expand(edge);
        }
        std::optional<Rect> operator()(const ShadowShape& s) const {
            return s.rect.translate(s.offset).expand(s.spread + std::max(0.5f, s.blur) + edge);
        }
    };
    return std::visit(Extent{}, shape);
}

std::vector<bool> covered_shapes(const FrameOutput& frame, Rect screen) {
    std::vector<const ClippedShape*> order;
    for (const LayerShapes& layer : frame.layers)
        for (const ClippedShape& cs : layer.shapes) order.push_back(&cs);
    std::vector<bool> covered(order.size(), false);
    std::vector<Rect> covers;  // of shapes drawn later than the one looked at
    for (std::size_t i = order.size(); i-- > 0;) {
        const ClippedShape& cs = *order[i];
        const Rect clip = cs.clip.intersect(screen);
        if (!clip.is_positive()) continue;
        if (!covers.empty()) {
            if (const auto extent = shape_extent(cs.shape)) {
                const Rect reach = extent->intersect(clip.expand(edge));
                covered[i] = !reach.is_positive() ||
                             std::any_of(covers.begin(), covers.end(), [&](const Rect& c) { return inside(reach, c); });
            }
        }
        if (covered[i] || covers.size() >= max_covers) continue;
        if (const auto core = opaque_core(cs, clip)) covers.push_back(*core);
    }
    return covered;
}

}  // namespace ui_toolkit::render
