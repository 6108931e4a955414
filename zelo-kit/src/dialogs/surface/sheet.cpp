/*
 * Shows a modal sheet for one frame and tells the caller where it lies and whether it was asked to
 * close. show_dialog_sheet_frame fits the size to the window, then paints scrim, shadow, surface
 * and sections inside a modal area. Close buttons, Escape and scrim clicks all feed one closed
 * flag. Sizes come partly from earlier frames, so a repaint is requested when the shown card
 * differs from the remembered one.
 */
#include "zelo-kit/dialogs/surface/sheet.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "dialogs/surface/sections.hpp"
#include "zelo-kit/components/modal/paint.hpp"
#include "zelo-kit/dialogs/motion/effects.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::dialogs {

namespace d = detail;
using ui_toolkit::Rect;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// Margins are 4% of the window, at most 24 a side. A 1000 by 500 window leaves 952 by 460, so a
// request of 496 stays 496 and NaN means the full 952. The floors of 200 and 140 are themselves
// cut to the available space, so a small window wins over them.
SheetSizes sheet_sizes(Vec2 window, float requested, std::optional<float> max_height) {
    const float mx = std::min(0.04f * window.x, 24.0f), my = std::min(0.04f * window.y, 24.0f);
    const float aw = window.x - 2 * mx, ah = window.y - 2 * my;
    const float want = std::isnan(requested) ? aw : requested;
    const float W = std::max(std::min(want, aw), std::min(aw, 200.0f));
    float c = ah;
    if (max_height) c = std::min(std::isnan(*max_height) ? ah : *max_height, ah);
    return {W, std::max(c, std::min(ah, 140.0f))};
}

// A click without a known position counts as outside; a point exactly on the card's edge counts as
// inside.
bool sheet_scrim_dismissed(bool clicked, std::optional<Vec2> p, Rect r) {
    if (!clicked) return false;
    if (!p) return true;
    return p->x < r.min.x || p->x > r.max.x || p->y < r.min.y || p->y > r.max.y;
}

SheetResult show_dialog_sheet_frame(const SheetOptions& o, ui_toolkit::Context& ctx, const SheetBody& body,
                                    const SheetFooter& footer) {
    const theme::Palette p = theme::context_theme(ctx);
    const Rect R = d::round_32(ctx.viewport().inner_rect);
    const SheetSizes sizes = sheet_sizes(R.size(), o.width, o.max_height);
    const SheetEntrance E = sheet_entrance(ctx, o.id, o.without_motion);
    const float S = o.shake_id ? sheet_shake_offset(ctx, *o.shake_id) : 0;
    // Read before the body runs, so a popup that the body closes during this frame still blocks
    // Escape and scrim dismissal below.
    const bool popup = d::popup_open(ctx);
    // The key must match the one sheet_sections hands to the footer, which stores its measured
    // height there.
    const float F = footer ? state::load_f32(ctx, o.id.with("dk-footer-h")).value_or(sheet_default_footer_height) : 0;
    bool closed = false;
    std::string label = o.access_label, description = o.access_description;
    if (const auto* t = std::get_if<SheetHeaderTitled>(&o.header)) {
        label = t->title;
        // A titled header replaces both access texts, so a missing subtitle leaves the description
        // empty.
        description = t->subtitle.value_or(std::string());
    }
    const d::ModalArea area = d::show_modal_area(ctx, {o.id.with("dialog"), {S, E.offset}, label, description, o.id.with("dk-close")}, [&](Ui& ui, bool sizing) {
        if (o.without_motion && sizing) ctx.request_discard("measure zelo_kit::dialogs sheet before presenting workspace");
        components::paint_scrim_rect(ui.painter().with_clip(R), R, 0, p.dark != 0, E.backdrop_fade);
        Ui region = ui.child(Rect{ui.max_rect().min, ui.max_rect().min + Vec2{sizes.width, sizes.height_cap}},
                             ui_toolkit::Layout::top_down());
        // The shadow needs the final sheet rect but must lie beneath the sheet, so its place in
        // the paint order is reserved now and filled after layout.
        const ui_toolkit::ShapeSlot shadow = region.painter().add(ui_toolkit::NoShape{});
        // std::clamp lets NaN through, so a non-finite fade is replaced by full opacity.
        const bool fade_ok = std::isfinite(E.surface_fade);
        const float fade = fade_ok ? std::clamp(E.surface_fade, 0.0f, 1.0f) : 1.0f;
        Ui surface = region.child(region.max_rect(), ui_toolkit::Layout::top_down());
        surface.multiply_opacity(fade);
        d::FrameLook look;
        look.fill = p.surface;
        look.rounding = ui_toolkit::Rounding::same(12);
        const Rect sheet = d::frame(
            surface, look,
            [&](Ui& in) { sections::sheet_sections(in, sizes.width, sizes.height_cap, F, o, p, E, closed, body, footer); },
            sizes.width);
        if (auto sh = components::modal_shadow_shape(sheet, 12, p.dark != 0, E.lift)) ui.painter().set(shadow, *sh);
        components::paint_modal_surface(ui.painter(), sheet, 12, p, E.surface_fade);
        // A plain header has no band to hold a close button, so it is laid over the finished
        // sheet. This child does not descend from surface and needs the fade applied again.
        if (const auto* plain = std::get_if<SheetHeaderPlain>(&o.header); plain && plain->closable) {
            Ui corner = ui.child(ui.max_rect(), ui.layout());
            corner.multiply_opacity(fade);
            sections::sheet_corner_slot(corner, sheet, o.close_label, o.id, closed);
        }
        return sheet;
    });
    if (area.top && o.close_on_escape && !popup) {
        const bool escape = ctx.input([](ui_toolkit::InputState& in) {
            return in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::escape);
        });
        if (escape) closed = true;
    }
    if (area.remembered) {
        const Vec2 shown = area.card.size();
        if (std::max(std::fabs(area.remembered_size.x - shown.x), std::fabs(area.remembered_size.y - shown.y)) > 0.5f)
            ctx.request_repaint();
        // Clicks are ignored on the frame where the area appears, so the click that opened the
        // sheet cannot also dismiss it.
        if (area.top && o.close_on_scrim && !popup && !area.appeared) {
            const auto pos = ctx.input([](ui_toolkit::InputState& in) {
                return in.pointer().interact ? in.pointer().interact : in.pointer().latest;
            });
            if (sheet_scrim_dismissed(area.backdrop.clicked(), pos, area.card)) closed = true;
        }
    }
    return {area.card, closed};
}

}  // namespace zelo_kit::dialogs
