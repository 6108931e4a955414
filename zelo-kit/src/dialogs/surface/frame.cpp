/*
 * Stacks a sheet's header, scrolling body and footer within a given width W and height H.
 * sheet_sections draws the header first, because its measured height decides what is left for the
 * body, then the body, then the footer if there is one. The footer's height F is known in advance
 * only from an earlier frame, so the footer measures itself and stores a new value when F was off.
 * Close buttons report through a shared closed flag, which is raised here and not cleared.
 */
#include "zelo-kit/dialogs/surface/frame.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "dialogs/surface/sections.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/components/icon_button.hpp"

namespace zelo_kit::dialogs {

namespace d = detail;
using primitives::mix_color;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// BW drops the body's side margins of 22 each; BH is what remains of H. With W 496, H 600, HH 0,
// no title and a footer of 60: TP 22, BP 16, BW 452, BH 600 - 22 - 16 - 60 - 4 = 498. The 14 and
// 22 must agree with the paddings sheet_header returns.
SheetSectionSizes sheet_section_sizes(float W, float H, float HH, bool titled, bool has_footer, float F) {
    const float TP = titled ? 14 : 22;
    const float BP = has_footer ? 16 : 20;
    const float BW = std::max(W - 44, 60.0f);
    const float BH = std::max(H - HH - TP - BP - F - 4, 40.0f);
    return {HH, TP, BP, BW, BH};
}

// Takes off the header's side margins (22 + 16), the icon tile with its gap (38 + 12) and, if
// closable, 38 for the close button: W 496 gives 370.
float sheet_title_width(float W, bool closable) { return std::max(W - 38 - 50 - (closable ? 38.0f : 0.0f), 60.0f); }

namespace sections {

void line_strip(Ui& ui, float width, ui_toolkit::Color32 color) {
    const Rect r = ui.allocate_space({width, 1});
    ui.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, {1, color});
}

bool close_button(Ui& ui, std::string_view label, ui_toolkit::Id id) {
    return components::close_icon_button(ui, label, id).clicked();
}

// Both texts are wrapped before the row opens, because the row needs its height up front: a title
// of 20 and a subtitle of 15 make 37, raised to the icon tile's 38. The height returned includes
// the line strip below the band.
std::pair<float, float> sheet_header(Ui& ui, const SheetHeader& header, const theme::Palette& p, float W,
                                     std::string_view close_label, ui_toolkit::Id id, bool& closed) {
    const auto* titled = std::get_if<SheetHeaderTitled>(&header);
    if (!titled) return {0, 22};
    d::FrameLook look;
    look.fill = p.dark ? mix_color(p.surface, p.panel, 0.24f) : p.surface;
    look.margin = {22, 16, 16, 14};
    look.rounding = {12, 12, 0, 0};
    const Rect band = d::frame(
        ui, look,
        [&](Ui& in) {
            const float inner = std::max(W - 38, 40.0f);
            const float TW = sheet_title_width(W, titled->closable);
            const auto tg = d::wrapped(in.ctx(), titled->title, d::strong_font(in, 15.5f), TW);
            const auto sg = titled->subtitle ? d::wrapped(in.ctx(), *titled->subtitle, d::body_font(in, 12), TW) : nullptr;
            const float text_h = tg->size.y + (sg ? 2 + sg->size.y : 0);
            d::row_box(in, {inner, std::max(text_h, 38.0f)}, [&](Ui& row) {
                row.set_spacing({12, row.spacing().y});
                components::icon_tile(row, p, titled->icon, 38, titled->tone, false, 0);
                d::fixed_width(row, TW, ui_toolkit::Layout::top_down(), [&](Ui& col) {
                    col.set_spacing({col.spacing().x, 2});
                    const auto r = col.allocate_exact_size(tg->size, ui_toolkit::Sense::hover());
                    col.painter().galley(r.rect.min, tg, p.text);
                    if (sg) {
                        const auto s = col.allocate_exact_size(sg->size, ui_toolkit::Sense::hover());
                        col.painter().galley(s.rect.min, sg, p.text_muted);
                    }
                });
                if (titled->closable) {
                    Ui right = row.child(Rect{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max},
                                         ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
                    if (close_button(right, close_label, id.with("dk-close"))) closed = true;
                }
            });
        },
        W);
    line_strip(ui, W, p.border);
    return {band.height() + 1, 14};
}

void sheet_body(Ui& ui, ui_toolkit::Id id, float BW, float TP, float BP, float BH, Vec2 saved, const SheetEntrance& e,
                const SheetBody& body, float W) {
    d::FrameLook look;
    look.margin = {22, 22, std::round(std::clamp(TP, -128.0f, 127.0f)), std::round(std::clamp(BP, -128.0f, 127.0f))};
    d::frame(
        ui, look,
        [&](Ui& in) {
            // Brings back the caller's spacing, whose vertical part sheet_sections has set to 0.
            in.set_spacing(saved);
            d::fixed_width(in, BW, ui_toolkit::Layout::top_down(), [&](Ui& col) {
                ui_toolkit::ScrollArea scroll{id.with("dk-body-scroll"), BH};
                scroll.show(col, [&](Ui& content) {
                    content.set_spacing(saved);
                    body(content, e);
                });
            });
        },
        W);
}

void sheet_footer(ui_toolkit::Context& ctx, Ui& ui, float W, float BW, Vec2 saved, ui_toolkit::Id footer_id, float F,
                  const theme::Palette& p, const SheetFooter& footer) {
    line_strip(ui, W, p.border);
    d::FrameLook look;
    look.fill = p.dark ? mix_color(p.background, p.panel, 0.48f) : p.panel;
    look.margin = {22, 22, 13, 13};
    look.rounding = {0, 0, 12, 12};
    const Rect fr = d::frame(
        ui, look,
        [&](Ui& in) {
            in.set_spacing(saved);
            d::row_box(in, {BW, std::max(d::interaction_height, 28.0f)}, footer, ui_toolkit::Layout::top_down());
        },
        W);
    // The 1 is the line strip above the band. Differences up to 0.5 are ignored, so rounding does
    // not cause endless repaints; a larger one is stored and the next frame sizes the body with
    // it.
    const float measured = std::max(fr.height() + 1, sheet_default_footer_height);
    if (std::fabs(measured - F) > 0.5f) {
        state::store_f32(ctx, footer_id, measured);
        ctx.request_repaint();
    }
}

// Places a 30 by 30 slot, 10 in from the sheet's top and right edges. It uses the same button id
// as the titled header, which is drawn for the other header kind.
void sheet_corner_slot(Ui& ui, Rect r, std::string_view close_label, ui_toolkit::Id id, bool& closed) {
    Ui slot = ui.child(Rect{{r.max.x - 40, r.min.y + 10}, {r.max.x - 10, r.min.y + 40}}, ui.layout());
    if (close_button(slot, close_label, id.with("dk-close"))) closed = true;
}

void sheet_sections(Ui& ui, float W, float H, float F, const SheetOptions& o, const theme::Palette& p, const SheetEntrance& e,
                    bool& closed, const SheetBody& body, const SheetFooter& footer) {
    const Vec2 saved = ui.spacing();
    // Zero vertical spacing makes the sections touch; a gap here would be missing from the height
    // sum in sheet_section_sizes.
    ui.set_spacing({saved.x, 0});
    const auto [HH, TP] = sheet_header(ui, o.header, p, W, o.close_label, o.id, closed);
    const SheetSectionSizes s =
        sheet_section_sizes(W, H, HH, std::holds_alternative<SheetHeaderTitled>(o.header), bool(footer), F);
    sheet_body(ui, o.id, s.body_width, TP, s.bottom_padding, s.body_height, saved, e, body, W);
    if (footer) sheet_footer(ui.ctx(), ui, W, s.body_width, saved, o.id.with("dk-footer-h"), F, p, footer);
}

}  // namespace sections
}  // namespace zelo_kit::dialogs
