#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ui-toolkit/access.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/response.hpp"

namespace zelo_kit::access {

using WidgetKind = ui_toolkit::AccessKind;

// The text of a text edit: current text, the previous one only when it changed in this pass,
// and the hint.
struct TextEditValue {
    std::string current;
    std::optional<std::string> previous;
    std::string hint;
};

// What a kit widget tells the accessibility layer about itself.
struct WidgetAccessReport {
    WidgetKind kind = WidgetKind::label;
    bool enabled = true;
    std::optional<bool> selected;
    std::optional<std::string> label;
    std::variant<std::monostate, double, TextEditValue> value;
};

// Fills the widget's node in this pass; false (and nothing copied) when accessibility is off.
bool report_widget_access(ui_toolkit::Context& ctx, const ui_toolkit::Response& widget, const WidgetAccessReport& report);
// Sets the node's label and clears its description.
bool set_access_text(ui_toolkit::Context& ctx, ui_toolkit::Id node, std::string text);

// A progress bar's value: the fraction in whole percent, none while indeterminate.
std::optional<double> progress_percent(std::optional<float> fraction);

}  // namespace zelo_kit::access
