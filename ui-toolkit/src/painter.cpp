/*
 * Sends shapes to the context for a layer, each with the painter's clip rectangle. A painter's
 * opacity is multiplied into the shape's colours beforehand, so the stored shape already carries
 * it.
 */
#include "ui-toolkit/painter.hpp"

#include <algorithm>
#include <type_traits>

#include "ui-toolkit/context.hpp"

namespace ui_toolkit {
namespace {

Color32 fade(Color32 c, float k) { return c.gamma_multiply(k); }
Stroke fade(Stroke s, float k) { return {s.width, fade(s.color, k)}; }

}  // namespace

// The factor is limited to 0 to 1, so a shape can only get fainter. Shape kinds not named in the
// visitor pass through unchanged, so a new kind with colours needs its own branch.
Shape fade_shape(Shape shape, float factor) {
    const float k = std::clamp(factor, 0.0f, 1.0f);
    if (k >= 1) return shape;
    std::visit(
        [&](auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, PathShape> || std::is_same_v<T, RectShape> || std::is_same_v<T, CircleShape>) {
                s.fill = fade(s.fill, k);
                s.stroke = fade(s.stroke, k);
            } else if constexpr (std::is_same_v<T, LineShape>) {
                s.stroke = fade(s.stroke, k);
            } else if constexpr (std::is_same_v<T, TextShape> || std::is_same_v<T, ShadowShape>) {
                s.color = fade(s.color, k);
            } else if constexpr (std::is_same_v<T, MeshShape>) {
                for (MeshVertex& v : s.vertices) v.color = fade(v.color, k);
            }
        },
        shape);
    return shape;
}

ShapeSlot Painter::add(Shape shape) const {
    if (opacity_ < 1) shape = fade_shape(std::move(shape), opacity_);
    return ctx_->add_shape(layer_, ClippedShape{clip_, std::move(shape)});
}

// Uses this painter's clip and opacity, whichever painter the slot came from.
void Painter::set(ShapeSlot slot, Shape shape) const {
    if (opacity_ < 1) shape = fade_shape(std::move(shape), opacity_);
    ctx_->set_shape(slot, ClippedShape{clip_, std::move(shape)});
}

}  // namespace ui_toolkit
