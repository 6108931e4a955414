#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/painter.hpp"

// A menu popup bound to an anchor control: a framed foreground layer below (or, without
// room, above) the anchor that isolates the clicks on it, opened and closed by the anchor's
// clicks, closed by a press outside it and the anchor and by an Escape nothing inside took.
namespace zelo_kit::components {

// What the caller asks of the popup this frame.
enum class PopupRequest : std::uint8_t { keep = 0, toggle = 1, open = 2, close = 3 };

struct PopupFrame {
    ui_toolkit::Color32 fill{};
    ui_toolkit::Stroke stroke{};
    float radius = 10;
    float margin = 5;
    ui_toolkit::Vec2 shadow_offset{0, 14};
    float shadow_blur = 36;
    ui_toolkit::Color32 shadow_color{};
};

bool popup_is_open(const ui_toolkit::Context& ctx, ui_toolkit::Id popup);
void set_popup_open(ui_toolkit::Context& ctx, ui_toolkit::Id popup, bool open);
ui_toolkit::LayerId popup_layer(ui_toolkit::Id popup);

// The popup of an anchor; show() runs its content while it is open.
struct MenuPopup {
    ui_toolkit::Id id{};
    ui_toolkit::Response anchor{};
    PopupRequest request = PopupRequest::keep;

    // Applies the request, then, while open, lays the frame out at the width and runs the
    // content in it. The content's Ui is as wide as width less the frame's margins. Returns
    // the popup's rectangle while it is shown.
    std::optional<ui_toolkit::Rect> show(ui_toolkit::Ui& ui, float width, const PopupFrame& frame,
                                         const std::function<void(ui_toolkit::Ui&)>& content) const;
};

// The anchor's primary or keyboard click toggles the popup and raises its layer; other
// clicks raise it only while it is open.
MenuPopup open_popup_on_activate(ui_toolkit::Context& ctx, const ui_toolkit::Response& anchor, ui_toolkit::Id popup,
                                 PopupRequest request);

}  // namespace zelo_kit::components
