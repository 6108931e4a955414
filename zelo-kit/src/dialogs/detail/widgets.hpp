#pragma once

#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// Stand-ins for the kit's search field and status tag, enough for the dialogs' layout and
// behaviour.
namespace zelo_kit::dialogs::detail {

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
