#include "ui-toolkit/painter.hpp"

#include "ui-toolkit/context.hpp"

namespace ui_toolkit {

ShapeSlot Painter::add(Shape shape) const { return ctx_->add_shape(layer_, ClippedShape{clip_, std::move(shape)}); }

void Painter::set(ShapeSlot slot, Shape shape) const { ctx_->set_shape(slot, ClippedShape{clip_, std::move(shape)}); }

}  // namespace ui_toolkit
