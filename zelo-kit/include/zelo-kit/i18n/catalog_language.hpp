#pragma once

#include <cstdint>

#include "ui-toolkit/context.hpp"
#include "zelo-kit/i18n/language.hpp"

// Where the chosen language lives in the GUI context.
namespace zelo_kit::i18n {

// Stores the code string (persisted entry "zelo.language.selection") and the value
// (temporary entry "zelo.language.active") in one write access.
void set_language(ui_toolkit::Context& ctx, Language language);
// The stored value, or 10 when none was set.
std::uint8_t active_language(const ui_toolkit::Context& ctx);

}  // namespace zelo_kit::i18n
