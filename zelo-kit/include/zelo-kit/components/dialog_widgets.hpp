#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/theme/palette.hpp"

// The small widgets the kit's dialogs share: links, the copy button with its confirmation,
// the status badge, close and footer buttons, the sheet's corner slot, one shortcut row, the
// modal entrance curve and the scrim.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Id;
using ui_toolkit::Painter;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;

struct OpenAddressError {
    std::string message;
    const std::string& describe() const { return message; }
};
// Opens an http(s) address in the desktop's browser (xdg-open, started without a shell).
// Any other scheme is refused.
std::expected<void, OpenAddressError> open_web_address(std::string_view address);
// The hook tests use instead of starting a browser: when MURREL_QUINDLE_OPEN_URL_LOG names
// a file, addresses are appended to it, one a line, and nothing is started.
inline constexpr const char* open_url_log_variable = "MURREL_QUINDLE_OPEN_URL_LOG";

// An 11 px text link: muted, easing toward accent_strong while hovered, underlined then;
// a click opens the address.
Response link_label(Ui& ui, const theme::Palette& palette, Id id, std::string_view text, std::string_view address);

// True in the frame of a click, which puts the text on the clipboard; the button then shows
// the "Copied" text for 1.8 s with a ring expanding over the first 0.46 s.
bool copy_button_with_feedback(Ui& ui, Id id, const dialogs::DialogTexts& texts, std::string_view label,
                               std::string_view text_to_copy);

// Badge width: max(label width + 16 with an icon + 29 with the dot else 16, 28); 22 tall.
float status_badge_width(float label_width, bool has_icon, bool dot);
Response status_badge(Ui& ui, const theme::Palette& palette, std::uint8_t icon, std::string_view label, theme::Tone tone,
                      bool pulsing_dot, float dot_phase = 0);

// A ghost icon button with the close icon, 24 x 24; nothing when not enabled.
bool dialog_close_button(Ui& ui, bool enabled, std::string_view label);
// A small button: kind 3 for the danger tone, kind 1 otherwise.
Response dialog_footer_button(Ui& ui, std::string_view label, theme::Tone tone, float min_width);

// The sheet's close button in the 30 x 30 square 10 px inside its top-right corner.
Rect sheet_corner_rect(Rect sheet);
void sheet_corner_slot(Ui& ui, Rect sheet, std::string_view close_label, bool& close);

struct ShortcutRowData {
    std::vector<std::string> keys;  // one key cap each, e.g. {"Ctrl", "S"}
};
// Width of the row's key caps at 11 px monospace, 6 px between caps.
float shortcut_keys_width(Ui& ui, const ShortcutRowData& row);
void shortcut_row_layout(Ui& ui, const ShortcutRowData& row, std::string_view label, float key_cap_width);

struct ModalEntrance {
    float fade = 1;
    float content = 1;
    float lift = 1;
    float offset = 0;
};
// The modal's entrance from its start time (restarted when it was not drawn in the
// previous pass); settled at once without motion.
ModalEntrance modal_enter_progress(ui_toolkit::Context& ctx, Id modal, bool without_motion);
// The curve alone, at t seconds after the start.
ModalEntrance modal_entrance_at(float t);

// The scrim colour for a fade (transparent when nothing would be drawn).
Color32 scrim_color(bool dark, float fade);
void paint_scrim_rect(const Painter& painter, Rect rect, std::uint8_t radius, bool dark, float fade);

}  // namespace zelo_kit::components
