#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui-toolkit/access.hpp"

// How toolkit nodes look through the AT-SPI 2 interfaces: roles, states, interfaces, actions.
namespace ui_toolkit::atspi {

// AtspiRole numbers.
inline constexpr std::uint32_t role_application = 75;

std::uint32_t role_of(const AccessNode& node);
// The role's name as GetRoleName gives it.
std::string role_name_of(const AccessNode& node);

// AtspiStateType numbers used here.
enum class State : std::uint32_t {
    active = 1, busy = 3, checked = 4, editable = 7, enabled = 8, expandable = 9, expanded = 10, focusable = 11,
    focused = 12, horizontal = 14, modal = 16, pressed = 20, selectable = 22, selected = 23, sensitive = 24, showing = 25, single_line = 26,
    vertical = 29, visible = 30, selectable_text = 38, checkable = 41, has_popup = 42, read_only = 43,
};
using StateSet = std::array<std::uint32_t, 2>;  // bit n of word n / 32
bool has_state(const StateSet& set, State s);
StateSet states_of(const AccessNode& node, bool window_active);

// Interfaces a node offers besides Accessible.
struct Interfaces {
    bool component = true;
    bool action = false;
    bool value = false;
    bool text = false;
};
Interfaces interfaces_of(const AccessNode& node);

// The one action of an actionable node ("click", "toggle", "press"); empty when none.
std::string action_name(const AccessNode& node);

// What the Text interface reads: a text field's content, a label's text.
const std::string& text_of(const AccessNode& node);
// Whole characters of UTF-8 text and the byte offset of character n (clamped to the end).
std::size_t char_count(const std::string& utf8);
std::size_t byte_offset(const std::string& utf8, std::size_t chars);
// Characters [start, end) of the text; end beyond the text or negative means to the end.
std::string char_slice(const std::string& utf8, long start, long end);

}  // namespace ui_toolkit::atspi
