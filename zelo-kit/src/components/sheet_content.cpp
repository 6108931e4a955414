/*
 * Draws the parts of a sheet or dialog into the Ui passed in: close button, header titles and
 * footer. Nothing is stored here; a click on the close button only sets the caller's flag to true,
 * and the caller has to reset it.
 */
#include "zelo-kit/components/sheet_content.hpp"

#include <algorithm>

#include "kit_layout.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"

namespace zelo_kit::components {

std::optional<float> sheet_fade(float fade) {
    if (!std::isfinite(fade)) return std::nullopt;
    return std::clamp(fade, 0.0f, 1.0f);
}

void sheet_close_button(Ui& ui, std::string_view close_label, bool& close) {
    IconButtonOptions o;
    o.label = close_label;
    o.icon = icon::Icon::Close;
    o.badge = no_badge;
    o.kind = ButtonKind::ghost;
    o.size = IconButtonSize::medium;
    if (icon_button(ui, o).clicked()) close = true;
}

void sheet_close_slot_content(Ui& ui, float, Rect sheet, std::string_view close_label, bool& close) {
    sheet_corner_slot(ui, sheet, close_label, close);
}

void dialog_header_titles(Ui& ui, float column_width, std::string_view title, Color32 title_color, Color32 subtitle_color,
                          const std::optional<std::string>& subtitle) {
    detail::fixed_width(ui, column_width, ui_toolkit::Layout::top_down(), [&](Ui& col) {
        // Sets the gap between title and subtitle to 2 points.
        col.set_spacing({col.spacing().x, 2});
        detail::text_label(col, title, detail::strong(15.5f), title_color, true);
        if (subtitle) detail::text_label(col, *subtitle, detail::proportional(12), subtitle_color, true);
    });
}

void card_header_titles(Ui& ui, float column_width, const CardHeader& header, Color32 title_color, Color32 subtitle_color) {
    dialog_header_titles(ui, column_width, header.title, title_color, subtitle_color, header.subtitle);
}

float dialog_header_column_width(float header_width, bool closable) {
    // Sets aside 88 points, and 38 more for a closable header: a width of 400 leaves 312, or 274
    // when closable. Narrow headers still get 60.
    return std::max(header_width - 38 - 50 - (closable ? 38.0f : 0.0f), 60.0f);
}

void sheet_footer_content(Ui& ui, float width, const std::function<void(Ui&)>& footer) {
    detail::fixed_width(ui, width, ui.layout(), footer);
}

}  // namespace zelo_kit::components
