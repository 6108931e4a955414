/*
 * Asks what to do with unsaved changes and returns the choice for this frame. build_unsaved_texts
 * first settles the wording; unsaved_changes_dialog then runs a sheet whose body shows the
 * question and whose footer holds the buttons. A button click is noted in a local number, and the
 * keyboard and the sheet's closed flag are consulted only when there was none. The result passes
 * through a latch before it is returned. While busy, the buttons, keys and closing are all
 * switched off.
 */
#include "zelo-kit/dialogs/unsaved_changes.hpp"

#include <algorithm>

#include "dialogs/detail/latch.hpp"
#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/dialogs/accessories.hpp"
#include "zelo-kit/dialogs/surface/sheet.hpp"
#include "zelo-kit/i18n/text_values.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/components/button.hpp"

namespace zelo_kit::dialogs {

namespace d = detail;
using ui_toolkit::Rect;
using ui_toolkit::Ui;

// Picks each text by priority. A given label wins even if it is empty; otherwise save_as comes
// before the reason, so CloseApp with save_as reads t.save_as rather than t.save_and_close.
UnsavedTexts build_unsaved_texts(const DialogTexts& t, const UnsavedReason& reason, bool offer_save, bool save_as,
                                 const std::optional<std::string>& save_label, const std::optional<std::string>& discard_label,
                                 const std::optional<std::string>& keep_label) {
    namespace r = unsaved_reason;
    UnsavedTexts out;
    // Set before the visit because a reason with its own text overwrites it with v.detail,
    // whatever offer_save says.
    out.warning = std::string(offer_save ? t.unsaved_warning_save : t.unsaved_warning_discard);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The last branch takes every remaining reason type, so a new one must have text and
            // detail or get a branch of its own.
            if constexpr (std::is_same_v<T, r::CloseApp>) out.message = i18n::fill_placeholders(t.unsaved_close_app, "product", v.product);
            else if constexpr (std::is_same_v<T, r::OpenFile>) out.message = std::string(t.unsaved_open_file);
            else if constexpr (std::is_same_v<T, r::NewDocument>) out.message = std::string(t.unsaved_new_document);
            else if constexpr (std::is_same_v<T, r::SwitchTo>) out.message = i18n::fill_placeholders(t.unsaved_switch_to, "target", v.target);
            else {
                out.message = v.text;
                out.warning = v.detail;
            }
        },
        reason);
    if (save_label) out.save_label = *save_label;
    else if (save_as) out.save_label = std::string(t.save_as);
    else if (std::holds_alternative<r::CloseApp>(reason)) out.save_label = std::string(t.save_and_close);
    else out.save_label = std::string(t.save_and_continue);
    out.discard_label = discard_label ? *discard_label : std::string(t.discard_changes);
    out.keep_label = keep_label ? *keep_label : std::string(t.keep_editing);
    return out;
}

UnsavedChoice unsaved_changes_dialog(const UnsavedDialog& o, ui_toolkit::Context& ctx) {
    const DialogTexts& texts = dialog_texts(ctx);
    const theme::Palette p = theme::context_theme(ctx);
    const UnsavedTexts t = build_unsaved_texts(texts, o.reason, o.offer_save, o.save_as, o.save_label, o.discard_label, o.keep_label);
    const bool popup = d::popup_open(ctx);

    SheetOptions s;
    s.header = SheetHeaderPlain{!o.busy};
    s.id = o.id;
    // Closing the sheet counts as keep editing, so the close button borrows that label by default.
    s.close_label = o.close_label.value_or(t.keep_label);
    // No title is shown: assistive tools name the question by its message.
    s.access_label = t.message;
    s.access_description = t.warning;
    s.width = 496;
    s.close_on_scrim = s.close_on_escape = !o.busy;
    // Buttons write 1 for save, 2 for discard and 3 for keep editing; 0 means no click. The number
    // is cast straight to UnsavedChoice, so these must match its values.
    std::uint8_t clicked = 0;
    const auto sheet = show_dialog_sheet(
        s, ctx,
        [&](Ui& ui, const SheetEntrance&) {
            const float w = ui.available_size().x;
            // The icon takes 42 and the gap 14, which leaves 32 spare: a body of 452 gives a text
            // column of 364.
            const float col_w = std::max(w - 88, 160.0f);
            // Wrapped here just to learn the row's height. Fonts and width must match the two
            // labels below, and the 5 their spacing: heights of 20 and 32 give a row of 57, while
            // shorter texts get the icon's 42.
            const auto msg = d::wrapped(ui.ctx(), t.message, d::body_font(ui, 16.5f), col_w);
            const auto warn = d::wrapped(ui.ctx(), t.warning, d::body_font(ui, 12.5f), col_w);
            d::row_box(ui, {w, std::max(42.0f, msg->size.y + 5 + warn->size.y)}, [&](Ui& row) {
                row.set_spacing({14, row.spacing().y});
                d::fixed_width(row, 42, ui_toolkit::Layout::top_down(),
                               [&](Ui& c) { components::icon_tile(c, p, icon::Icon(133), 42, theme::Tone::warning, false, 0); });
                d::fixed_width(row, col_w, ui_toolkit::Layout::top_down(), [&](Ui& col) {
                    col.set_spacing({col.spacing().x, 5});
                    d::text_label(col, t.message, d::body_font(ui, 16.5f), p.text, col_w);
                    d::text_label(col, t.warning, d::body_font(ui, 12.5f), p.text_muted, col_w);
                });
            }, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::min));
            if (o.info_a || o.info_b) {
                ui.add_space(14);
                d::FrameLook box;
                box.rounding = ui_toolkit::Rounding::same(9);
                box.stroke = {1, p.border};
                box.fill = p.dark ? p.panel : p.background;
                box.margin = {14, 14, 11, 11};
                d::frame(ui, box, [&](Ui& in) {
                    file_chip(in, o.info_a ? std::optional<std::string_view>(*o.info_a) : std::nullopt, texts.unsaved_tag,
                              o.info_b ? std::optional<std::string_view>(*o.info_b) : std::nullopt, p.text, p.accent_strong);
                }, w);
            }
            if (o.busy) {
                ui.add_space(12);
                d::row_box(ui, {w, 20}, [&](Ui& row) {
                    row.set_spacing({8, row.spacing().y});
                    // The remainder of the time gives a phase from 0 to below 1 that restarts each
                    // second: 12.25 becomes 0.25.
                    components::icon_tile(row, p, icon::Icon(230), 14, theme::Tone::accent, true,
                                          static_cast<float>(std::fmod(ctx.input_time(), 1.0)));
                    d::text_label(row, texts.saving_changes, d::body_font(row, 12), p.text_muted);
                });
                // Keeps frames coming while busy, so the phase advances without any input.
                ctx.request_repaint();
            }
        },
        [&](Ui& ui) {
            using components::ButtonKind;
            components::ButtonOptions discard;
            discard.size = theme::ControlSize::medium;
            discard.label = t.discard_label;
            // With saving offered, discard is toned down beside the primary save button; without
            // it, discard gets the full danger style.
            discard.kind = o.offer_save ? ButtonKind::danger_soft : ButtonKind::danger;
                    // keep copies discard and save copies keep, so the size set above reaches all
                    // three. Anything set on an earlier one before the copy carries over unless it
                    // is replaced.
                    components::ButtonOptions keep = discard;
            keep.label = t.keep_label;
            keep.kind = ButtonKind::secondary;
                    components::ButtonOptions save = keep;
            save.label = t.save_label;
            save.kind = ButtonKind::primary;
            save.leading_icon = icon::Icon(65);
                    const float W = ui.available_size().x;
            // Adds the button widths, the gaps and 16 to keep the two groups apart. At W 452,
            // widths of 120, 110 and 150 need 412 and fit in one row; 170, 150 and 150 need 502
            // and take two.
            const float needed = components::button_width(ui, discard) + components::button_width(ui, keep) +
                                 (o.offer_save ? components::button_width(ui, save) + 8 : 0) + 8 + 16;
            // Long labels (German, for one) put the discard button on a row of its own.
            const bool two_rows = needed > W;
            const float row_h = 32;
            d::fixed_width(ui, W, ui_toolkit::Layout::top_down(), [&](Ui& col) {
                col.set_spacing({8, 8});
                if (o.busy) col.disable();
                // Shared by the three layouts below, so the discard button keeps the same id
                // wherever it is placed.
                const auto discard_button = [&](Ui& row) {
                    if (components::button(row, discard, o.id.with("dk-discard")).clicked()) clicked = 2;
                };
                const auto group = [&](Ui& right) {
                    right.set_spacing({8, right.spacing().y});
                    // Right to left: with saving offered the save button ends the row and keep
                    // editing stands before it; without, discard ends it.
                    // The focus starts on what Enter does: save when offered, else keep editing.
                    if (o.offer_save) {
                        const auto r = components::button(right, save, o.id.with("dk-save"));
                        if (r.clicked()) clicked = 1;
                        right.ctx().offer_initial_focus(r.id);
                    } else {
                        discard_button(right);
                    }
                    const auto k = components::button(right, keep, o.id.with("dk-keep"));
                    if (k.clicked()) clicked = 3;
                    if (!o.offer_save) right.ctx().offer_initial_focus(k.id);
                };
                const auto trailing = ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center);
                // Without a save button the group contains discard itself, and the two-row test is
                // not used.
                if (!o.offer_save) {
                    d::row_box(col, {W, row_h}, group, trailing);
                } else if (two_rows) {
                    d::row_box(col, {W, row_h}, discard_button);
                    d::row_box(col, {W, row_h}, group, trailing);
                } else {
                    d::row_box(col, {W, row_h}, [&](Ui& row) {
                        row.set_spacing({8, row.spacing().y});
                        discard_button(row);
                        // Covers the rest of the row after the discard button. Filled from the
                        // right, it pushes the group to the far edge and leaves the free space in
                        // the middle.
                        Ui right = row.child(Rect{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max}, trailing);
                        group(right);
                    });
                }
            });
        });
    UnsavedChoice choice = UnsavedChoice(clicked);
    // Runs after the sheet, so a clicked button wins: if keep editing was activated this frame,
    // Enter is not read here as save.
    if (clicked == 0 && !o.busy) {
        // With a popup open, Enter and the save shortcut are left unconsumed here, and just a
        // closed sheet counts.
        if (popup) {
            if (sheet.closed) choice = UnsavedChoice::keep_editing;
        } else if (o.offer_save) {
            // Keys are tested before closed, so Enter and a close in the same frame save. Without
            // a save offer both lead to keep editing, and no key handled here discards.
            if (input::consume_save_shortcut(ctx) || input::consume_enter_key(ctx)) choice = UnsavedChoice::save;
            else if (sheet.closed) choice = UnsavedChoice::keep_editing;
        } else if (input::consume_enter_key(ctx) || sheet.closed) {
            choice = UnsavedChoice::keep_editing;
        }
    }
    // Zero stands for no choice. The caller gets what the latch returns under this id, which need
    // not be the choice made in this frame.
    const std::uint8_t out = d::pass_through_latch<std::uint8_t>(
        ctx, o.id.with("decision"), std::uint8_t(choice), 0, state::no_unsaved_choice,
        [](ui_toolkit::Context& c, ui_toolkit::Id k, std::uint8_t v) { state::store_pending_unsaved_choice(c, k, v); },
        [](ui_toolkit::Context& c, ui_toolkit::Id k) { return state::take_pending_unsaved_choice(c, k); });
    return UnsavedChoice(out);
}

}  // namespace zelo_kit::dialogs
