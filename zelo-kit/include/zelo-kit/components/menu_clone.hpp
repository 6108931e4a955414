#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zelo-kit/state/records.hpp"

// Owned copies of the menu navigation records kept in the GUI memory.
namespace zelo_kit::components {

struct CloneError {
    std::string message;
    const std::string& describe() const { return message; }
};

// None gives none; the row and menu lists are copied entry by entry.
std::expected<std::optional<state::MenuNavigationState>, CloneError> clone_menu_navigation(const state::MenuNavigationState* stored);
std::expected<std::optional<state::MenuBarNavigationState>, CloneError> clone_menu_bar_navigation(
    const state::MenuBarNavigationState* stored);

}  // namespace zelo_kit::components
