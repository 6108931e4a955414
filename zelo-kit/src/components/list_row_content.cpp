/*
 * Fills a list row with an optional 16-point icon cell and, beside it, a column whose texts are
 * drawn by the caller's callback.
 */
#include "zelo-kit/components/list_row_content.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;

void list_row_content(Ui& row, ListRowContent c, const ListRowTextColumn& text_column) {
    row.set_spacing({10, row.spacing().y});
    if (c.icon != icon::Icon::None) {
        const Response cell = row.allocate_exact_size({16, 16}, Sense::hover());
        const Vec2 m = cell.rect.center();
        // The icon is 15 points wide, centred in its cell. An empty callback leaves the column
        // blank.
        icon::paint_icon(c.icon, row.painter(), Rect{{m.x - 7.5f, m.y - 7.5f}, {m.x + 7.5f, m.y + 7.5f}}, c.icon_color);
    }
    row.with_layout(Layout::top_down(Align::min), [&](Ui& column) {
        if (text_column) text_column(column, std::move(c.title), c.text_width, c.description, c.description_color);
    });
}

}  // namespace zelo_kit::components
