#pragma once

#include <functional>

#include "ui-toolkit/layout.hpp"

namespace ui_toolkit {

// A free-standing region in its own layer: the root panel, a popup, a tooltip. The area's
// rectangle from the last pass hides whatever lies under it from the pointer, so a popup
// isolates clicks from the widgets below it.
struct Area {
    Id id{};
    Order order = Order::middle;
    Vec2 pos{};
    std::optional<Vec2> size;       // none: as large as the content
    std::optional<Color32> fill;    // background painted under the content
    float rounding = 0;
    float padding = 0;
    std::optional<Color32> shadow;  // soft shadow colour around the area

    // Runs content in the area's Ui; returns the area's response (its rectangle).
    Response show(Context& ctx, const std::function<void(Ui&)>& content) const;
};

// The background panel covering the whole screen, filled with the style's window colour.
Response show_root(Context& ctx, const std::function<void(Ui&)>& content);

// A vertical scroll area of at most max_height inside a Ui; the wheel over it and its bar
// move the content. The offset is kept in the toolkit memory under the id.
struct ScrollArea {
    Id id{};
    float max_height = 200;
    Response show(Ui& ui, const std::function<void(Ui&)>& content) const;
};

}  // namespace ui_toolkit
