/*
 * Fills accessibility nodes through the context's access_node callback. One function writes a
 * widget's whole report, another replaces only the text of a node, and both return what
 * access_node returns. progress_percent brings a fraction to the 0 to 100 scale used for progress
 * indicators.
 */
#include "zelo-kit/access/widget_report.hpp"

#include <cmath>

namespace zelo_kit::access {

bool report_widget_access(ui_toolkit::Context& ctx, const ui_toolkit::Response& widget, const WidgetAccessReport& report) {
    return ctx.access_node(widget.id, [&](ui_toolkit::AccessNode& node) {
        node.kind = report.kind;
        node.enabled = report.enabled;
        node.selected = report.selected;
        node.label = report.label;
        node.rect = widget.rect;
        // All value fields are cleared first, so only what this report supplies remains when a
        // widget changes its kind of value.
        node.numeric_value.reset();
        node.min_value.reset();
        node.max_value.reset();
        node.text_value.reset();
        if (const auto* number = std::get_if<double>(&report.value)) node.numeric_value = *number;
        if (report.kind == ui_toolkit::AccessKind::progress_indicator) {
            // Whole percent: the range lets a screen reader say "67 percent".
            node.min_value = 0.0;
            node.max_value = 100.0;
        }
        if (const auto* text = std::get_if<TextEditValue>(&report.value))
            node.text_value = ui_toolkit::AccessTextValue{text->current, text->previous, text->hint};
    }, widget.access_parent);
}

bool set_access_text(ui_toolkit::Context& ctx, ui_toolkit::Id node, std::string text) {
    return ctx.access_node(node, [&](ui_toolkit::AccessNode& n) {
        n.label = std::move(text);
        n.description.reset();
    });
}

// 0.666 gives 67. The fraction is not clamped, so 1.5 gives 150; an absent, NaN or infinite one
// gives no value.
std::optional<double> progress_percent(std::optional<float> fraction) {
    if (!fraction || !std::isfinite(*fraction)) return std::nullopt;
    return std::round(static_cast<double>(*fraction) * 100.0);
}

}  // namespace zelo_kit::access
