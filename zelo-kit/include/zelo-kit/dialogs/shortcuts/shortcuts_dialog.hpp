#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"

// The keyboard-shortcut reference: a filter field, one chip per group and the groups' rows
// with their keys drawn as key caps. The filter lives while the dialog is open.
namespace zelo_kit::dialogs {

struct ShortcutEntry {
    std::string keys;   // alternatives separated by " / ", chord keys by "+"
    std::string label;
};
struct ShortcutGroup {
    std::string title;
    std::vector<ShortcutEntry> entries;
    icon::Icon icon = icon::Icon::None;
};
struct ShortcutsDialog {
    ui_toolkit::Id id;
    std::vector<ShortcutGroup> groups;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    float width = 520;
};

struct FilteredEntry {
    std::string display_keys;
    std::string label;
    friend bool operator==(const FilteredEntry&, const FilteredEntry&) = default;
};
struct FilteredGroup {
    std::vector<FilteredEntry> entries;
    std::string title;
    icon::Icon icon = icon::Icon::None;
    std::size_t index = 0;
};
struct ShortcutFilterResult {
    std::vector<FilteredGroup> groups;
    std::size_t kept = 0;
    std::size_t total = 0;
};

// True in the frame the user closed it (Escape, a scrim click or the close button); the
// filter is forgotten then, so the next opening starts empty.
bool shortcuts_dialog(const ShortcutsDialog& options, ui_toolkit::Context& ctx);

std::string normalize_key_label(std::string_view keys);
ShortcutFilterResult filter_shortcut_groups(const std::vector<ShortcutGroup>& groups, std::string_view query,
                                            std::optional<std::size_t> category);
std::vector<std::string> split_chord_keys(std::string_view alternative);
std::vector<std::string> split_alternatives(std::string_view keys);
float measure_key_caps(ui_toolkit::Ui& ui, std::string_view keys);
// Lower case over the whole of Unicode's simple mappings that the kit's languages use.
std::string lower_text(std::string_view text);

}  // namespace zelo_kit::dialogs
