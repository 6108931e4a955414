#pragma once

#include <functional>
#include <string>

#include "ui-toolkit/layout.hpp"

// The modal layer under the kit's modal and dialog sheet: a foreground area centred on the
// window whose full-window backdrop takes every click outside the card, which traps the
// keyboard focus (ui_toolkit::Context::set_modal_layer) and which is raised above the other
// layers each time it appears.
namespace zelo_kit::dialogs::detail {

struct ModalAreaSpec {
    ui_toolkit::Id id;          // the area id (dialog id.with("dialog"))
    ui_toolkit::Vec2 offset{};  // moves the centred card
    std::string access_label;   // the dialog's accessible name
    std::string access_description;
    ui_toolkit::Id close_button{};  // the header's close button: the focus starts on the first other widget
};

struct ModalArea {
    ui_toolkit::Rect card{};
    ui_toolkit::Response backdrop{};
    bool top = false;             // the top-most modal layer
    bool remembered = false;      // the area was shown before (its size is known)
    ui_toolkit::Vec2 remembered_size{};
    bool sizing_pass = false;     // first layout of the area: nothing is known of its size
    bool appeared = false;        // shown in this pass after a pass without it
    ui_toolkit::LayerId layer{};
};

// content runs in the card's region (at most the window's size), told whether this is the
// area's sizing pass, and returns the card rect.
ModalArea show_modal_area(ui_toolkit::Context& ctx, const ModalAreaSpec& spec,
                          const std::function<ui_toolkit::Rect(ui_toolkit::Ui&, bool sizing_pass)>& content);

// A row of the size at the cursor (taller when its content is), items left to right and centred vertically.
ui_toolkit::Rect row_box(ui_toolkit::Ui& ui, ui_toolkit::Vec2 size, const std::function<void(ui_toolkit::Ui&)>& content,
                         ui_toolkit::Layout layout = ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center));

// The height of the toolkit's interactive controls.
inline constexpr float interaction_height = 28;

// Whether a popup (drop-down list, menu) of the toolkit is open: some foreground layer other
// than the modal layers and the toasts was drawn above the top-most modal layer in the
// previous pass.
bool popup_open(const ui_toolkit::Context& ctx);

}  // namespace zelo_kit::dialogs::detail
