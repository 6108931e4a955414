#pragma once

#include <optional>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// Small pieces of the kit dialogs' bodies: a divider and the document chip (file-kind icon,
// file name, status tag and detail line).
namespace zelo_kit::dialogs {

void dialog_divider(ui_toolkit::Ui& ui, const theme::Palette& palette);

// The icon of a file by its extension (ASCII case ignored): audio, notation and MIDI, data,
// documents, or the generic file icon.
icon::Icon file_kind_icon(std::string_view name);

void file_chip(ui_toolkit::Ui& ui, std::optional<std::string_view> file_name, std::string_view tag,
               std::optional<std::string_view> detail, ui_toolkit::Color32 name_color, ui_toolkit::Color32 icon_color);
void file_name_row(ui_toolkit::Ui& ui, std::string_view name, std::string_view tag, float name_width,
                   ui_toolkit::Color32 name_color, ui_toolkit::Color32 icon_color);

}  // namespace zelo_kit::dialogs
