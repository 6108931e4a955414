#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/icon/icon.hpp"

// The pieces application dialogs are built from: a card that groups rows, a settings row
// (icon, title and description on the left, a control on the right, stacked when narrow),
// and the mapping between an integer value and a 0..1 position for value knobs.
namespace zelo_kit::components {

using SettingsControl = std::function<void(ui_toolkit::Ui&)>;

// A rounded, outlined panel around the content.
ui_toolkit::Response show_card(ui_toolkit::Ui& ui, const std::function<void(ui_toolkit::Ui&)>& content);

ui_toolkit::Response show_settings_row(ui_toolkit::Ui& ui, icon::Icon icon, std::string_view title,
                                       std::string_view description, const SettingsControl& control);

// The row's layout at an available width, as show_settings_row lays it out.
struct SettingsRowLayout {
    bool stacked = false;
    float row_width = 0;       // wide layout: w
    float text_estimate = 0;   // wide layout: tw
};
SettingsRowLayout settings_row_layout(float available_width, bool has_description);
// The wide row's height for the text block's height.
float settings_row_height(float text_height, float interaction_height);
// The height the 13-point title and 11-point description need at the width (less 26 with an icon, at least 40).
float row_text_block(ui_toolkit::Ui& ui, icon::Icon icon, std::string_view title, std::string_view description, float width);

// The application's rows: catalogue keys and icons.
enum class SettingsRowKind : std::uint8_t {
    follow_playhead, try_groove, auto_separate, chord_display, accent, audition, open_project, language, open_audio, theme,
};
struct SettingsRowSpec {
    std::string_view title_key;
    std::string_view description_key;
    icon::Icon icon;
};
SettingsRowSpec settings_row_spec(SettingsRowKind kind);
ui_toolkit::Response show_settings_row_of(ui_toolkit::Ui& ui, SettingsRowKind kind, const i18n::Catalog& catalog,
                                          const SettingsControl& control);

struct ValueRange {
    double min = 0, max = 0, span = 0;
    std::int32_t min_value = 0, max_value = 0;
    // None unless minimum <= maximum.
    static std::optional<ValueRange> make(std::int32_t minimum, std::int32_t maximum);
};
float range_value_to_fraction(const ValueRange& range, std::int32_t value);
std::optional<std::int32_t> range_fraction_to_value(const ValueRange& range, double fraction);
std::optional<std::int32_t> range_drag_to_value(const ValueRange& range, std::int32_t current, double delta);

}  // namespace zelo_kit::components
