#pragma once

#include <functional>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/text.hpp"

// The content of the kit's list row: an optional 16 x 16 icon cell, 10 points of space,
// then the row's text column (title over an optional description).
namespace zelo_kit::components {

struct ListRowContent {
    primitives::GalleyRef title;          // styled at 13 points in the palette's text colour
    icon::Icon icon = icon::Icon::None;
    ui_toolkit::Color32 description_color{};
    ui_toolkit::Color32 icon_color{};
    float text_width = 40;                // the row width less 26 with an icon, at least 40
    std::string_view description;         // empty without one
};

// The text column the row owner supplies: it runs in a top-down, left-aligned child.
using ListRowTextColumn = std::function<void(ui_toolkit::Ui&, primitives::GalleyRef title, float width,
                                             std::string_view description, ui_toolkit::Color32 description_color)>;

// Runs once in the row's left-to-right area, items centred vertically.
void list_row_content(ui_toolkit::Ui& row, ListRowContent content, const ListRowTextColumn& text_column);

}  // namespace zelo_kit::components
