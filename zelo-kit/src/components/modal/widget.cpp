/*
 * Lays out and runs one modal per call: scrim, shadow, header, scrolling body and optional footer,
 * then the ways to close it. show_modal fixes the sizes and entrance values first, draws the card
 * inside a modal area, and handles escape and scrim clicks after the content has run. The footer
 * height is only known once drawn, so it is kept in state under the modal's id and used for the
 * body height on the next pass. All close paths set the same flag, which goes back to the caller
 * with the card rectangle.
 */
#include "zelo-kit/components/modal/widget.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/components/modal/chrome.hpp"
#include "zelo-kit/components/modal/paint.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/components/icon_button.hpp"

namespace zelo_kit::components {
namespace {

namespace d = dialogs::detail;
using primitives::mix_color;
using theme::Palette;
using ui_toolkit::Color32;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

void separator(Ui& ui, float width, Color32 color) {
    const Rect r = ui.allocate_space({width, 1});
    ui.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, {1, color});
}

// The header band: icon tile, title and subtitle, close button. Returns its height.
float modal_header(Ui& ui, const ModalOptions& o, const Palette& p, float W, bool& closed) {
    const bool dark = p.dark != 0;
    d::FrameLook look;
    // The first two margins add up to the 36 taken off W for the row width below.
    look.margin = {20, 16, 15, 13};
    look.fill = dark ? mix_color(p.surface, p.panel, 0.24f) : p.surface;
    look.rounding = {12, 12, 0, 0};
    const Rect band = d::frame(
        ui, look,
        [&](Ui& in) {
            const float row_w = std::max(W - 36, 40.0f);
            const bool tile = o.tone != modal_no_tone;
            const float sx = in.spacing().x;
            const float c = o.closable ? 30 + sx : 0;
            const float t = tile ? 2 * sx + 44 : 0;
            // Text gets what the close button and tile leave: with W = 480 and sx = 8, the row is
            // 444, the button takes 38 and the tile 60, leaving 346. The floor of 32 keeps a wrap
            // width on narrow cards.
            const float col_w = std::max(W - 36 - c - t, 32.0f);
            // Both texts are wrapped before the row is made because its height depends on theirs.
            // The same galleys are then painted, so measured and drawn text agree.
            const auto title = d::wrapped(in.ctx(), o.title, d::strong_font(in, 15.5f), col_w);
            const auto sub = o.subtitle ? d::wrapped(in.ctx(), *o.subtitle, d::body_font(in, 12), col_w) : nullptr;
            const float text_h = title->size.y + (sub ? 2 + sub->size.y : 0);
            const float row_h = std::max({text_h, tile ? 34.0f : 0.0f, d::interaction_height});
            d::row_box(in, {row_w, row_h}, [&](Ui& row) {
                if (tile) {
                    icon_tile(row, p, o.icon, 34, theme::Tone(o.tone), false, 0);
                    row.add_space(8);
                }
                d::fixed_width(row, col_w, ui_toolkit::Layout::top_down(), [&](Ui& col) {
                    col.set_spacing({col.spacing().x, 2});
                    const auto r = col.allocate_exact_size(title->size, ui_toolkit::Sense::hover());
                    col.painter().galley(r.rect.min, title, p.text);
                    if (sub) {
                        const auto s = col.allocate_exact_size(sub->size, ui_toolkit::Sense::hover());
                        col.painter().galley(s.rect.min, sub, p.text_muted);
                    }
                });
                if (o.closable) {
                    // The child covers the rest of the row and is filled from the right, which
                    // puts the button at the right edge whatever the title's length.
                    const Rect rest{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max};
                    Ui right = row.child(rest, ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
                    if (close_icon_button(right, o.close_label, o.id.with("modal-close")).clicked())
                        closed = true;
                }
            });
        },
        W);
    return band.height();
}

// Stacks header, separator, body and footer in one frame and returns its rectangle. F is the
// footer height assumed for this pass; closed is only ever set to true here, by the close button.
Rect modal_card(const ModalOptions& o, ui_toolkit::Context& ctx, Ui& region, const Palette& p, const ModalSizes& s, float F,
                bool& closed, const ModalBody& body, const ModalBody& footer) {
    const bool dark = p.dark != 0;
    const Color32 band = dark ? mix_color(p.background, p.panel, 0.48f) : p.panel;
    const Color32 sep = dark ? mix_color(p.border, p.surface, 0.3f) : p.border;
    d::FrameLook card;
    card.fill = p.surface;
    card.rounding = Rounding::same(12);
    return d::frame(
        region, card,
        [&](Ui& ui) {
            const Vec2 saved = ui.spacing();
            // Vertical spacing is zeroed so the bands and separators touch. The body and footer
            // get the saved spacing back, so callers' widgets are spaced as usual.
            ui.set_spacing({saved.x, 0});
            const float HH = modal_header(ui, o, p, s.width, closed);
            separator(ui, s.width, sep);
            const float BH = modal_body_height(s.height_cap, HH, bool(footer), F);
            d::FrameLook body_look;
            // The side margins match the 40 that modal_sizes takes off for body_width, and the
            // vertical ones sum to the 30 or 36 that modal_body_height subtracts. Change them
            // together.
            body_look.margin = {20, 20, 16, footer ? 14.0f : 20.0f};
            d::frame(
                ui, body_look,
                [&](Ui& in) {
                    in.set_spacing(saved);
                    ui_toolkit::ScrollArea scroll{o.id.with("modal-body"), BH};
                    d::fixed_width(in, s.body_width, ui_toolkit::Layout::top_down(),
                                   [&](Ui& col) { scroll.show(col, [&](Ui& content) { body(content); }); });
                },
                s.width);
            if (footer) {
                separator(ui, s.width, sep);
                d::FrameLook foot;
                foot.margin = {20, 20, 12, 12};
                foot.fill = band;
                foot.rounding = {0, 0, 12, 12};
                const Rect fr = d::frame(
                    ui, foot,
                    [&](Ui& in) {
                        in.set_spacing(saved);
                        d::row_box(in, {s.body_width, d::interaction_height}, footer, ui_toolkit::Layout::top_down());
                    },
                    s.width);
                // The extra 1 is the separator above the footer. A height that differs from F by
                // more than half a unit is stored and a repaint requested, so the next pass sizes
                // the body with it; the tolerance keeps tiny differences from repainting forever.
                const float M = std::max(fr.height() + 1, modal_default_footer_height);
                if (std::fabs(M - F) > 0.5f) {
                    state::store_f32(ctx, o.id.with("footer-height"), M);
                    ctx.request_repaint();
                }
            }
        },
        s.width);
}

}  // namespace

ModalSizes modal_sizes(Vec2 safe, float max_width, std::optional<float> max_height) {
    const float rw = safe.x, rh = safe.y;
    const float mw = std::isnan(max_width) ? rw : max_width;
    // The requested width is raised to 180 but never past the safe width: asking for 100 gives 180
    // in an 800 wide area and 150 in a 150 wide one. Height follows the same pattern with 120. A
    // NaN limit counts as no limit.
    const float W = std::max(std::min(rw, mw), std::min(rw, 180.0f));
    float c = rh;
    if (max_height) c = std::min(rh, std::isnan(*max_height) ? rh : *max_height);
    const float H = std::max(c, std::min(rh, 120.0f));
    return {W, H, std::max(W - 40, 40.0f)};
}

float modal_body_height(float H, float HH, bool has_footer, float F) {
    // With H = 600, HH = 60 and a footer of 55 this leaves 600 - 60 - 30 - 55 - 3 = 452. A cap too
    // small for the fixed parts gives 0, not a negative height.
    return std::max(H - HH - (has_footer ? 30.0f : 36.0f) - F - 3, 0.0f);
}

ModalResult show_modal(const ModalOptions& o, ui_toolkit::Context& ctx, const ModalBody& body, const ModalBody& footer) {
    const Palette p = theme::context_theme(ctx);
    const Rect R = modal_safe_rect(ctx);
    const ModalSizes sizes = modal_sizes(R.size(), o.max_width, o.max_height);
    // Read before the body runs, so a popup that closes during this pass still keeps escape and
    // scrim clicks from closing the modal too.
    const bool popup = d::popup_open(ctx);
    const float F = footer ? state::load_f32(ctx, o.id.with("footer-height")).value_or(modal_default_footer_height) : 0;
    const ModalEntrance E = modal_enter_progress(ctx, o.id, o.without_motion);
    bool closed = false;
    const d::ModalArea area = d::show_modal_area(ctx, {o.id.with("dialog"), {0, E.offset}, o.title, std::string(o.subtitle.value_or("")), o.id.with("modal-close")}, [&](Ui& ui, bool sizing) {
        // Without motion the entrance values are at full strength from the first pass, so a sizing
        // pass would not be hidden by a fade.
        if (o.without_motion && sizing) ctx.request_discard("measure startup dialog before presenting the workspace");
        const Rect screen = ctx.viewport().inner_rect;
        paint_scrim_rect(ui.painter().with_clip(screen), screen, 0, p.dark != 0, E.fade);
        Ui region = ui.child(Rect{ui.max_rect().min, ui.max_rect().min + Vec2{sizes.width, sizes.height_cap}},
                             ui_toolkit::Layout::top_down());
        // The shadow must lie beneath the card, yet its rectangle is known only after the card is
        // laid out. An empty shape holds the place in paint order and is replaced below; if the
        // shadow is too faint it stays empty.
        const ui_toolkit::ShapeSlot shadow = region.painter().add(ui_toolkit::NoShape{});
        if (std::isfinite(E.content)) region.multiply_opacity(std::clamp(E.content, 0.0f, 1.0f));
        const Rect card = modal_card(o, ctx, region, p, sizes, F, closed, body, footer);
        if (auto sh = modal_shadow_shape(card, 12, p.dark != 0, E.lift)) ui.painter().set(shadow, *sh);
        // Painted after the card so that the edge lies over the header and footer fills.
        paint_modal_surface(ui.painter(), card, 12, p, E.content);
        return card;
    });
    // The key is consumed last in the chain, so escape is left for others when this modal is not
    // on top, does not close on escape or has a popup open.
    if (area.top && o.close_on_escape && !popup && input::consume_plain_key(ctx, ui_toolkit::Key::escape)) closed = true;
    if (area.remembered) {
        // A card whose size moved by more than half a unit from the remembered one asks for
        // another pass, so placement can catch up.
        const Vec2 shown = area.card.size();
        if (std::max(std::fabs(area.remembered_size.x - shown.x), std::fabs(area.remembered_size.y - shown.y)) > 0.5f)
            ctx.request_repaint();
        // A click that began before the modal was there (the one that opened it) is not for the scrim.
        if (area.top && o.close_on_scrim && !popup && !area.appeared && scrim_dismiss_clicked(ctx, o.id, area.backdrop, area.card))
            closed = true;
    }
    return {area.card, closed};
}

}  // namespace zelo_kit::components
