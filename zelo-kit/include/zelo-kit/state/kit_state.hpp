#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/state/records.hpp"

// The kit's typed records in the toolkit memory. Every operation is one access to the
// context (shared for plain reads, exclusive for writes, updates and takes); none may be
// called from inside another context access.
namespace zelo_kit::state {

using ui_toolkit::Context;
using ui_toolkit::Id;

// Keys the kit derives.
Id menu_navigation_key(Id menu);       // menu.with("zelo-menu-navigation")
Id menu_bar_navigation_key(Id bar);    // bar.with("zelo-menu-bar-navigation")
Id theme_key();                        // from_name("zelo-theme")
Id window_controls_key();              // from_name("corvane-window-controls-rect")
inline constexpr float min_menu_width = 232;

std::optional<MenuNavigationState> load_menu_navigation(const Context& ctx, Id key);
// Adds or refreshes a row of a menu that reset its record in this pass; otherwise nothing.
void register_menu_row(Context& ctx, Id key, std::uint64_t pass, const ui_toolkit::Response& row);
void note_menu_row_width(Context& ctx, Id key, std::uint64_t pass, float width);
void set_menu_keyboard_mode(Context& ctx, Id key, std::uint8_t move);
void mark_menu_pointer_mode(Context& ctx, Id menu);
// max(width, 232), and 232 without a record.
float menu_popup_width(const Context& ctx, Id key);
std::optional<std::uint64_t> load_menu_root_heading(const Context& ctx, Id menu);

std::optional<MenuBarNavigationState> load_menu_bar_navigation(const Context& ctx, Id key);
void store_menu_bar_navigation(Context& ctx, Id key, std::uint64_t menu);
std::optional<std::vector<MenuBarEntry>> load_menu_bar_complete(const Context& ctx, Id bar_key);

bool load_flag(const Context& ctx, Id key);
std::optional<bool> load_flag_or(const Context& ctx, Id key);
void store_flag(Context& ctx, Id key, bool value);
void clear_flag(Context& ctx, Id key);
std::optional<bool> take_flag(Context& ctx, Id key);

std::optional<float> load_f32(const Context& ctx, Id key);
void store_f32(Context& ctx, Id key, float value);

std::optional<double> load_copy_feedback_start(const Context& ctx, Id button);
void store_copy_feedback_start(Context& ctx, Id button, double seconds);
std::optional<double> load_shake_start(const Context& ctx, Id dialog);

std::optional<std::string> load_shortcut_query(const Context& ctx, Id dialog);
// none: no record; some(none): a record meaning all groups.
std::optional<std::optional<std::uint64_t>> load_shortcut_category(const Context& ctx, Id dialog);
void store_shortcut_filter(Context& ctx, Id dialog, std::string text, std::optional<std::uint64_t> category);
void clear_shortcut_filter(Context& ctx, Id dialog);

void store_pending_decision(Context& ctx, Id key, DecisionOutcome outcome);
DecisionOutcome take_pending_decision(Context& ctx, Id key);
void store_pending_unsaved_choice(Context& ctx, Id key, UnsavedChoice choice);
UnsavedChoice take_pending_unsaved_choice(Context& ctx, Id key);

std::optional<SplitDragAnchor> load_split_drag_anchor(const Context& ctx, Id key);
void store_split_drag_anchor(Context& ctx, Id key, float pointer, float value);
void clear_split_drag_anchor(Context& ctx, Id key);

std::optional<WindowControlsRect> load_window_controls_rect(const Context& ctx);
void store_window_controls_rect(Context& ctx, std::uint64_t frame, ui_toolkit::Rect rect);

// The installed theme record; its type belongs to the theme module.
template <class ThemeRecord>
std::optional<ThemeRecord> load_theme_record(const Context& ctx, Id key) {
    return ctx.memory_get<ThemeRecord>(key);
}
template <class ThemeRecord>
void store_theme_record(Context& ctx, Id key, ThemeRecord record) {
    ctx.memory_put<ThemeRecord>(key, std::move(record));
}
template <class ThemeRecord>
std::optional<ThemeRecord> load_installed_theme(const Context& ctx) {
    return ctx.memory_get<ThemeRecord>(theme_key());
}

}  // namespace zelo_kit::state
