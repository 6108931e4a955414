#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui-toolkit/geometry.hpp"

namespace zelo_kit::state {

// Codes of MenuMove; pending_move 2 means none (a step is never stored).
enum class MenuMove : std::uint8_t { first = 0, last = 1, step = 2 };
inline constexpr std::uint8_t no_pending_move = 2;

struct MenuRowEntry {
    std::uint64_t row = 0;
    bool enabled = false;
    friend bool operator==(const MenuRowEntry&, const MenuRowEntry&) = default;
};

// One per open menu or submenu, under menu id.with("zelo-menu-navigation").
struct MenuNavigationState {
    std::vector<MenuRowEntry> rows;  // drawing order, no duplicates
    std::uint64_t pass = 0;          // pass counter when the menu last reset the record
    std::uint64_t bar = 0;           // menu bar id; 0 without a bar
    float pass_width = 0;            // widest row measured in this pass
    float width = 0;                 // settled popup width
    bool keyboard = false;
    bool pointer = false;
    std::uint8_t pending_move = no_pending_move;
    friend bool operator==(const MenuNavigationState&, const MenuNavigationState&) = default;
};

struct MenuBarEntry {
    std::uint64_t menu = 0;
    bool enabled = false;
    friend bool operator==(const MenuBarEntry&, const MenuBarEntry&) = default;
};
struct PendingMenuSwitch {
    std::uint64_t menu = 0;
    bool flag = false;
    friend bool operator==(const PendingMenuSwitch&, const PendingMenuSwitch&) = default;
};
struct LeftMenuSwitch {
    std::uint64_t left_menu = 0;
    std::uint64_t focus_before = 0;
    friend bool operator==(const LeftMenuSwitch&, const LeftMenuSwitch&) = default;
};

// One per menu bar, under bar id.with("zelo-menu-bar-navigation").
struct MenuBarNavigationState {
    std::vector<MenuBarEntry> menus;
    std::optional<PendingMenuSwitch> pending_switch;
    std::uint64_t pass = 0;
    std::uint64_t open_next = 0;  // 0 = none
    std::optional<LeftMenuSwitch> left_switch;
    std::optional<ui_toolkit::Vec2> last_pointer;
    friend bool operator==(const MenuBarNavigationState&, const MenuBarNavigationState&) = default;
};

// The bar's top-level menus as drawn in the previous pass (bar navigation key.with("complete")).
struct MenuBarComplete {
    std::vector<MenuBarEntry> menus;
};
// The top-level menu a submenu chain starts from (0 = none).
struct MenuRootHeading {
    std::uint64_t menu = 0;
};

struct CopyFeedbackStart {
    double seconds = 0;
};
struct ShakeStart {
    double seconds = 0;
};
struct ShortcutQuery {
    std::string text;
};
// The chosen group of the shortcuts dialog; none means all groups.
struct ShortcutCategory {
    std::optional<std::uint64_t> index;
};

// Result bytes of the dialog layer's decision and unsaved-changes dialogs.
using DecisionOutcome = std::uint8_t;
inline constexpr DecisionOutcome no_decision = 6;
using UnsavedChoice = std::uint8_t;
inline constexpr UnsavedChoice no_unsaved_choice = 4;
struct PendingDecision {
    DecisionOutcome outcome = no_decision;
};
struct PendingUnsavedChoice {
    UnsavedChoice choice = no_unsaved_choice;
};

struct SplitDragAnchor {
    float pointer = 0;  // pointer coordinate along the split axis at the press
    float value = 0;    // split value at the press
    friend bool operator==(const SplitDragAnchor&, const SplitDragAnchor&) = default;
};

struct WindowControlsRect {
    std::uint64_t frame = 0;
    ui_toolkit::Rect rect{};
    friend bool operator==(const WindowControlsRect&, const WindowControlsRect&) = default;
};

}  // namespace zelo_kit::state
