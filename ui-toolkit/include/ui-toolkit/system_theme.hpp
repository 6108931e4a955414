#pragma once

#include <optional>

#include "ui-toolkit/style.hpp"

namespace ui_toolkit {

// The freedesktop appearance setting ("color-scheme" of org.freedesktop.appearance through
// the desktop portal on the session bus): dark or light, none when there is no session bus
// address, no portal answering within 300 ms, or no preference.
std::optional<Theme> query_system_theme();

}  // namespace ui_toolkit
