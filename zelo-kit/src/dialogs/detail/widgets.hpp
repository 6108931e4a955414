#pragma once

#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// Stand-ins for the kit's shared dialog widgets (status badge, copy button, search field,
// status tag), enough for the dialogs' layout and behaviour.
namespace zelo_kit::dialogs::detail {

ui_toolkit::Response status_badge(ui_toolkit::Ui& ui, const theme::Palette& palette, icon::Icon icon, std::string_view label,
                                  theme::Tone tone, bool pulsing_dot, float dot_phase);
// Switches to the "Copied" text for 1.8 s after a click and puts the text on the clipboard.
ui_toolkit::Response copy_button_with_feedback(ui_toolkit::Ui& ui, ui_toolkit::Id id, const DialogTexts& texts,
                                               std::string_view label, std::string_view text_to_copy);
void status_tag(ui_toolkit::Ui& ui, std::string_view text, theme::Tone tone);

struct SearchResult {
    ui_toolkit::Response response;
    bool changed = false;
    bool cleared = false;
};
// A one-line text field edited in place: typed text while focused, Backspace, and a clear button.
SearchResult search_field(ui_toolkit::Ui& ui, ui_toolkit::Id id, std::string& text, std::string_view placeholder,
                          std::string_view clear_label, float width);

}  // namespace zelo_kit::dialogs::detail
