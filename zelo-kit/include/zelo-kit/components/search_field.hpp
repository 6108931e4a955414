#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's one-line search input: a framed editor with a leading search icon, a round
// clear button once something is typed, an optional key hint while empty, and two-stage
// Escape (clear, then leave) that stays out of the way of input-method composition.
namespace zelo_kit::components {

struct SearchFieldOptions {
    std::optional<float> width;   // 280 when absent
    std::uint64_t id = 0;         // combined with the Ui's id: the field id F
    std::string* text = nullptr;  // the query being edited
    std::string_view placeholder;
    std::string_view clear_label;
    std::optional<std::string_view> label;          // accessibility label; placeholder when absent
    std::optional<std::string_view> trailing_hint;  // key hint at the right end while empty
    theme::ControlSize size = theme::ControlSize::default_size;
};

struct SearchFieldResult {
    ui_toolkit::Response response;  // of the text input
    bool cleared = false;           // the kit emptied the text in this frame
};

SearchFieldResult search_field_widget(ui_toolkit::Ui& ui, const SearchFieldOptions& options);

// Empties the text through the input's state, with an undo step holding what was there.
void clear_search_text(ui_toolkit::Ui& ui, ui_toolkit::Id input_id, std::string& text);

// The input's id for a field id F: F.with("input").
ui_toolkit::Id search_input_id(ui_toolkit::Id field);

struct SearchFieldMetrics {
    float text_size, height;
    std::uint8_t radius;
};
SearchFieldMetrics search_field_metrics(theme::ControlSize size, const theme::Palette& palette);

// Insets of the text rectangle for a field of the width.
struct SearchInsets {
    float left, right;
    bool clear_button;
};
SearchInsets search_field_insets(float width, bool has_text, std::optional<float> hint_width);

}  // namespace zelo_kit::components
