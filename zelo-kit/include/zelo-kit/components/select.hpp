#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/popup.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's drop-down chooser: a field-like button showing the choice (or a prompt) that
// opens a popup list, optionally with a search field filtering by label and description,
// driven from the keyboard (Up/Down move the choice, Enter confirms and closes).
namespace zelo_kit::components {

struct SelectOption {
    std::optional<std::string_view> description;  // second line; also searched
    std::string_view label;
    icon::Icon icon = icon::Icon::None;
    bool enabled = true;
};

struct SelectSearch {
    std::string* query = nullptr;  // the filter text
    std::string_view placeholder;
};

struct SelectOptions {
    std::optional<float> width;        // 180 when absent
    std::optional<float> popup_width;  // max(button width, 220) when absent
    std::uint64_t id = 0;              // combined with the Ui's id: the select id S
    std::optional<std::string_view> prompt;      // "select.prompt" when absent
    std::optional<SelectSearch> search;
    std::optional<std::string_view> empty_text;  // "select.empty" when absent
    std::optional<std::string_view> clear_label; // "search.clear" when absent
    theme::ControlSize size = theme::ControlSize::default_size;
    icon::Icon icon = icon::Icon::None;          // when the chosen option has none, or nothing is chosen
    // What the choice sets, for assistive tools: the button is heard as "name: choice" (the
    // choice alone does not say what it is).
    std::optional<std::string_view> access_name;
};

// Binds the select to a plain index; with n options it starts from min(index, n - 1).
ui_toolkit::Response select_index(ui_toolkit::Ui& ui, const SelectOptions& options, std::size_t& index,
                                  std::span<const SelectOption> items);
// The button's response, changed when the choice changed through the popup.
ui_toolkit::Response select_dropdown(ui_toolkit::Ui& ui, const SelectOptions& options, std::optional<std::size_t>& choice,
                                     std::span<const SelectOption> items);

// What the popup's body reads and writes in one frame.
struct SelectPopupInputs {
    ui_toolkit::Id select{};
    std::optional<SelectSearch> query;
    std::optional<std::string_view> empty_text_override;
    std::optional<std::string_view> clear_label_override;
    i18n::Catalog catalog{};
    std::span<const SelectOption> options;
    std::optional<std::size_t>* selection = nullptr;
    bool just_opened = false;
    theme::Palette palette{};
    float popup_width = 220;
};

// Settles the clear label and the empty text (override, else the catalogue) and runs
// show_select_popup; the changed flag receives its result.
void select_popup_body(ui_toolkit::Ui& ui, const SelectPopupInputs& inputs, bool& changed);

// Runs the popup's content in a child carrying the palette as a scoped theme.
bool show_select_popup(ui_toolkit::Ui& ui, ui_toolkit::Id select, std::optional<SelectSearch> query, std::string_view clear_label,
                       std::string_view empty_text, std::span<const SelectOption> options,
                       std::optional<std::size_t>& selection, bool search_focus, const theme::Palette& palette, float popup_width);

using SelectEntry = std::pair<std::size_t, const SelectOption*>;

// Options whose lowercased label or description contains the filter (trimmed, lowercased).
std::vector<SelectEntry> filter_select_options(std::span<const SelectOption> options, std::string_view query);

// Up/Down/Enter over the enabled entries. moved: an arrow was handled; close: Enter chose.
struct SelectStep {
    bool moved = false;
    bool close = false;
};
SelectStep step_select_option(ui_toolkit::Context& ctx, std::span<const SelectEntry> entries,
                              std::optional<std::size_t>& selection, bool take_enter = true);

// One option row; true when it changed the choice. A click on an enabled row also closes
// the popup of the select.
bool select_option_list(ui_toolkit::Ui& ui, ui_toolkit::Id select, std::size_t index, const SelectOption& option,
                        std::optional<std::size_t>& selection, const theme::Palette& palette, bool scroll_into_view);

// The option scroll area's content: one row per entry, 2 points apart; ORs into changed.
void select_option_rows(ui_toolkit::Ui& ui, ui_toolkit::Id select, std::span<const SelectEntry> entries, bool& changed,
                        std::optional<std::size_t>& selection, const theme::Palette& palette, bool keyboard_moved);

// The popup id of a select id S: S.with("popup").
ui_toolkit::Id select_popup_id(ui_toolkit::Id select);

}  // namespace zelo_kit::components
