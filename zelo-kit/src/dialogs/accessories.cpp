/*
 * Provides small dialog parts: a one-point divider and a file entry made of icon, name and tag.
 * file_chip works out how much width the name may take and hands it to file_name_row, which
 * shortens the name to fit and picks the icon by extension. Without a file name only the tag is
 * drawn, and the optional detail text follows below in both cases.
 */
#include "zelo-kit/dialogs/accessories.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/components/surfaces.hpp"

namespace zelo_kit::dialogs {

namespace d = detail;
using ui_toolkit::Rect;
using ui_toolkit::Ui;

void dialog_divider(Ui& ui, const theme::Palette& p) {
    // The minimum of 1 keeps the width positive when the parent has no room left.
    const Rect r = ui.allocate_space({std::max(ui.available_size().x, 1.0f), 1});
    ui.painter().rect_filled(r, {}, p.border);
}

icon::Icon file_kind_icon(std::string_view name) {
    std::string lower(name);
    // The cast is needed because std::tolower is undefined for negative values other than EOF, and
    // bytes outside ASCII are negative where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Kind {
        std::string_view ext;
        std::uint8_t icon;
    };
    static constexpr std::array<Kind, 13> kinds{{
        {".wav", 57}, {".mp3", 57}, {".flac", 57}, {".m4a", 57}, {".ogg", 57}, {".aiff", 57},
        {".mid", 115}, {".midi", 115}, {".mxl", 115}, {".musicxml", 115},
        {".pcap", 56}, {".pcapng", 56}, {".json", 56},
    }};
    // Matching is by suffix, so longer forms need entries of their own: a name ending in .midi
    // does not end in .mid.
    for (const Kind& k : kinds)
        if (lower.ends_with(k.ext)) return icon::Icon(k.icon);
    for (std::string_view ext : {".pdf", ".md", ".txt"})
        if (lower.ends_with(ext)) return icon::Icon(54);
    // Fallback for names without a listed extension, including an empty name.
    return icon::Icon(197);
}

void file_name_row(Ui& ui, std::string_view name, std::string_view tag, float name_width, ui_toolkit::Color32 name_color,
                   ui_toolkit::Color32 icon_color) {
    const auto font = d::mono_font(12.2f);
    const ui_toolkit::Painter painter = ui.painter();
    const auto el = primitives::elide_text(painter, name, font, name_width);
    const float h = std::max({el.galley->size.y, 20.0f, 14.0f});
    const float w = ui.available_size().x;
    d::row_box(ui, {w, h}, [&](Ui& row) {
        row.set_spacing({7, row.spacing().y});
        const auto icon_r = row.allocate_exact_size({14, 14}, ui_toolkit::Sense::hover());
        icon::paint_icon(file_kind_icon(name), row.painter(), icon_r.rect, icon_color);
        const auto name_r = row.allocate_exact_size(el.galley->size, ui_toolkit::Sense::hover());
        row.painter().galley(name_r.rect.min, el.galley, name_color);
        // A name that fits is already readable in the row, so only a shortened one gets the hover
        // text.
        if (el.elided && name_r.hovered) {
            // The full name as hover text.
            const auto tip = row.ctx().layout(name, font);
            // The tip goes on the tooltip layer and is clipped to the window instead of the row,
            // since it hangs 22 points below the top of the name and could be cut off there.
            const ui_toolkit::Painter tp =
                row.painter().with_layer({ui_toolkit::Order::tooltip, row.id().with("name-tip")}).with_clip(row.ctx().viewport().inner_rect);
            const Rect box = Rect::from_min_size(name_r.rect.min + ui_toolkit::Vec2{0, 22}, tip->size + ui_toolkit::Vec2{12, 8});
            tp.rect_filled(box, ui_toolkit::Rounding::same(5), ui_toolkit::Color32::from_unmultiplied(20, 24, 32, 235));
            tp.galley(box.min + ui_toolkit::Vec2{6, 4}, tip, ui_toolkit::Color32::white());
        }
        // The child covers what the icon and name leave of the row and fills from the right, so
        // the tag stays at the far end whatever the length of the name.
        Ui right = row.child(Rect{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max},
                             ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
        components::status_tag(right, tag, theme::Tone::neutral);
    });
}

void file_chip(Ui& ui, std::optional<std::string_view> file_name, std::string_view tag, std::optional<std::string_view> detail,
               ui_toolkit::Color32 name_color, ui_toolkit::Color32 icon_color) {
    const float width = std::max(ui.available_size().x, 180.0f);
    d::fixed_width(ui, width, ui_toolkit::Layout::top_down(), [&](Ui& col) {
        col.set_spacing({col.spacing().x, 6});
        if (file_name) {
            const float tag_w = col.ctx().layout(tag, d::body_font(col, 11))->size.x + 32;
            // A 300-point chip whose tag text is 40 wide has tag_w 72 and leaves 202 for the name.
            // At the minimum width of 180 the same tag leaves 82, and one 10 points longer stops
            // at the floor of 80.
            const float name_w = std::max(width - tag_w - 26, 80.0f);
            file_name_row(col, *file_name, tag, name_w, name_color, icon_color);
        } else {
            components::status_tag(col, tag, theme::Tone::neutral);
        }
        if (detail) d::text_label(col, *detail, d::body_font(col, 11.5f), theme::current_theme(col).text_muted, width);
    });
}

}  // namespace zelo_kit::dialogs
