#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "ui-toolkit/color.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/id.hpp"
#include "ui-toolkit/text/galley.hpp"

namespace ui_toolkit {

class Context;

struct Stroke {
    float width = 0;
    Color32 color{};
    bool visible() const { return width > 0 && color.a > 0; }
};

// Corner radii, clockwise from the top left.
struct Rounding {
    float nw = 0, ne = 0, se = 0, sw = 0;
    static constexpr Rounding same(float r) { return {r, r, r, r}; }
    float max() const { return std::max(std::max(nw, ne), std::max(se, sw)); }
};

struct PathShape {
    std::vector<Vec2> points;
    bool closed = false;
    Color32 fill{};  // convex fill of a closed path
    Stroke stroke{};
};
struct RectShape {
    Rect rect{};
    Rounding rounding{};
    Color32 fill{};
    Stroke stroke{};
};
struct CircleShape {
    Vec2 center{};
    float radius = 0;
    Color32 fill{};
    Stroke stroke{};
};
struct LineShape {
    Vec2 a{}, b{};
    Stroke stroke{};
};
struct TextShape {
    Vec2 pos{};  // top left of the galley
    std::shared_ptr<const text::Galley> galley;
    Color32 color{};
    bool underline = false;
};
// Triangles with their own vertices; texture 0 is the glyph atlas (its white block at uv 0).
struct MeshVertex {
    Vec2 pos{};
    Vec2 uv{};
    Color32 color{};
};
struct MeshShape {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint64_t texture = 0;
};
// A soft shadow around a rounded rectangle: spread by blur, alpha falling off outwards.
struct ShadowShape {
    Rect rect{};
    Rounding rounding{};
    float blur = 8;
    float spread = 0;
    Vec2 offset{};
    Color32 color{};
};
// An empty slot kept for a shape set later.
struct NoShape {};

using Shape = std::variant<NoShape, PathShape, RectShape, CircleShape, LineShape, TextShape, MeshShape, ShadowShape>;

enum class Order : std::uint8_t { background, middle, foreground, tooltip };

// A painting layer: areas of one order are drawn in the order they were first shown.
struct LayerId {
    Order order = Order::middle;
    Id id{};
    friend bool operator==(const LayerId&, const LayerId&) = default;
};

struct ClippedShape {
    Rect clip{};
    Shape shape{};
};

// A place in a layer's shape list, to replace a shape once its content is known (e.g. a
// frame's background sized after the content drawn on it).
struct ShapeSlot {
    LayerId layer{};
    std::size_t index = 0;
};

// Paints into one layer with one clip rectangle.
class Painter {
public:
    Painter(Context& ctx, LayerId layer, Rect clip) : ctx_(&ctx), layer_(layer), clip_(clip) {}

    ShapeSlot add(Shape shape) const;
    void set(ShapeSlot slot, Shape shape) const;
    // A painter of the same layer clipped further.
    Painter with_clip(Rect clip) const { return Painter(*ctx_, layer_, clip_.intersect(clip), opacity_); }
    Painter with_layer(LayerId layer) const { return Painter(*ctx_, layer, clip_, opacity_); }
    // Everything painted from now on fades by the factor (multiplied with the current one).
    Painter with_opacity(float factor) const { return Painter(*ctx_, layer_, clip_, opacity_ * factor); }
    Painter(Context& ctx, LayerId layer, Rect clip, float opacity) : ctx_(&ctx), layer_(layer), clip_(clip), opacity_(opacity) {}
    float opacity() const { return opacity_; }

    void rect_filled(Rect r, Rounding rounding, Color32 fill) const { add(RectShape{r, rounding, fill, {}}); }
    void rect_stroke(Rect r, Rounding rounding, Stroke stroke) const { add(RectShape{r, rounding, {}, stroke}); }
    void circle(Vec2 c, float radius, Color32 fill, Stroke stroke = {}) const { add(CircleShape{c, radius, fill, stroke}); }
    void line(Vec2 a, Vec2 b, Stroke stroke) const { add(LineShape{a, b, stroke}); }
    void galley(Vec2 pos, std::shared_ptr<const text::Galley> g, Color32 color) const {
        add(TextShape{pos, std::move(g), color, false});
    }
    void shadow(Rect r, Rounding rounding, float blur, Color32 color, Vec2 offset = {}) const {
        add(ShadowShape{r, rounding, blur, 0, offset, color});
    }

    Context& ctx() const { return *ctx_; }
    LayerId layer() const { return layer_; }
    Rect clip_rect() const { return clip_; }

private:
    Context* ctx_;
    LayerId layer_;
    Rect clip_;
    float opacity_ = 1;
};

// The shape with every colour faded by the factor (clamped to [0, 1]).
Shape fade_shape(Shape shape, float factor);

}  // namespace ui_toolkit
