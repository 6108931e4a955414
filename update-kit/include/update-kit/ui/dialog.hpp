#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui-toolkit/context.hpp"
#include "update-kit/release/status.hpp"
#include "update-kit/ui/texts.hpp"

// The update dialog: a kit modal showing the running version, a panel for the controller's
// status, the automatic-check switch and the one action that fits the state. It keeps
// nothing between frames and hands back what the user asked for.
namespace update_kit::ui {

using release::UpdateDialogResult;
using release::UpdateStatus;

// The modal's id, derived from "corvane.website.update".
ui_toolkit::Id update_dialog_id();

UpdateDialogResult show_update_dialog(ui_toolkit::Context& ctx, ui_toolkit::Id id, std::string_view current_version,
                                      bool automatic, const UpdateStatus& status, const UpdateTexts& texts);

struct HeaderLook {
    std::uint8_t icon;
    std::uint8_t tone;  // a kit Tone
    friend bool operator==(const HeaderLook&, const HeaderLook&) = default;
};
HeaderLook update_header_look(const UpdateStatus& status);

struct PrimaryButton {
    std::string_view label;
    std::uint8_t icon;
};
// The footer's accent button for the state; none while something runs.
std::optional<PrimaryButton> update_primary_button(const UpdateStatus& status, const UpdateTexts& texts);

// Decimal megabytes with one decimal: 12,345,678 bytes read "12.3 MB".
std::string format_megabytes(std::uint64_t bytes);
// "3.5 / 12.3 MB".
std::string download_detail(std::uint64_t received, std::uint64_t total);
// received ÷ total in single precision, at most 1; 0 for a total of 0.
float download_fraction(std::uint64_t received, std::uint64_t total);

}  // namespace update_kit::ui
