#pragma once

#include <string_view>
#include <utility>

#include "zelo-kit/dialogs/surface/sheet.hpp"

// The sheet's sections as the sheet runs them.
namespace zelo_kit::dialogs::sections {

void line_strip(ui_toolkit::Ui& ui, float width, ui_toolkit::Color32 color);
// (HH, TP): a plain header draws nothing and gives (0, 22).
std::pair<float, float> sheet_header(ui_toolkit::Ui& ui, const SheetHeader& header, const theme::Palette& palette, float W,
                                     std::string_view close_label, ui_toolkit::Id id, bool& closed);
void sheet_corner_slot(ui_toolkit::Ui& ui, ui_toolkit::Rect sheet, std::string_view close_label, ui_toolkit::Id id,
                       bool& closed);
void sheet_sections(ui_toolkit::Ui& ui, float W, float H, float F, const SheetOptions& options, const theme::Palette& palette,
                    const SheetEntrance& entrance, bool& closed, const SheetBody& body, const SheetFooter& footer);

}  // namespace zelo_kit::dialogs::sections
