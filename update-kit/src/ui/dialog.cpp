/*
 * Draws the update dialog for a given status and reports what the user asked for. It performs no
 * update step itself: clicks become events in the result, and the caller acts on them and passes a
 * status in again. The header look, the status panel and the primary button are each derived from
 * that status, so the three have to agree on what each alternative means. The panel picks its
 * branch by type, while the look and the button go by the alternative's position in the variant.
 * The small helpers at the top wrap the toolkit's layout and painting.
 */
#include "update-kit/ui/dialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/cards.hpp"
#include "zelo-kit/components/modal/widget.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/components/toggle.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace update_kit::ui {

namespace st = release::status;
namespace ev = release::event;
using ui_toolkit::Color32;
using ui_toolkit::Id;
using ui_toolkit::Layout;
using ui_toolkit::Rect;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;
using zelo_kit::theme::Palette;
using zelo_kit::theme::Tone;

namespace {

constexpr std::uint8_t tone_byte(Tone t) { return static_cast<std::uint8_t>(t); }
zelo_kit::icon::Icon icon(unsigned v) { return static_cast<zelo_kit::icon::Icon>(v); }

// One line of text at a size in a colour.
void text(Ui& ui, std::string_view s, float size, Color32 color) {
    const auto galley = zelo_kit::primitives::layout_single_line(
        ui.ctx(), s, ui_toolkit::text::FontId{size, ui.style().font(ui_toolkit::TextStyle::body).family});
    // Without a layout nothing is drawn and no space is taken.
    if (!galley) return;
    const auto r = ui.allocate_exact_size(galley->size, ui_toolkit::Sense::hover());
    zelo_kit::primitives::paint_galley(ui.painter(), galley, r.rect.min, color);
    // The glyphs are painted directly, so the string is registered separately as a label, with the
    // rectangle it was drawn in.
    ui.ctx().access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::label;
            n.rect = r.rect;
            n.label = std::string(s);
        },
        ui.access_parent());
}

void glyph(Ui& ui, unsigned which, float size, Color32 color) {
    const auto r = ui.allocate_exact_size({size, size}, ui_toolkit::Sense::hover());
    zelo_kit::icon::paint_icon(icon(which), ui.painter(), r.rect, color);
}

// A row as wide as the area: `left` from the left edge, `right` from the right edge.
void row(Ui& ui, float height, float spacing, const std::function<void(Ui&)>& left,
         const std::function<void(Ui&)>& right = {}) {
    const Vec2 at = ui.cursor();
    const Rect r{at, {at.x + ui.available_size().x, at.y + height}};
    Ui line = ui.child(r, Layout::left_to_right(ui_toolkit::Align::center));
    line.set_spacing({spacing, spacing});
    left(line);
    if (right) {
        // The right part starts where the left one stopped, so the two share the width. It is laid
        // out from the right edge, which puts the first item added furthest right.
        Ui end = line.child(Rect{{line.cursor().x, r.min.y}, r.max}, Layout::right_to_left(ui_toolkit::Align::center));
        end.set_spacing({spacing, spacing});
        right(end);
    }
    // The children were placed at explicit rectangles, so the row's space is claimed in the parent
    // here, at full height whatever they used.
    ui.allocate_rect(r, ui_toolkit::Sense::hover(), line.id());
}

void divider(Ui& ui, Color32 color) {
    const Rect r = ui.allocate_space({ui.available_size().x, 1});
    ui.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, {1, color});
}

// The status card: light background or dark panel, a border drawn after the content.
void status_card(Ui& ui, const Palette& p, const std::function<void(Ui&)>& content) {
    const Vec2 at = ui.cursor();
    const float w = ui.available_size().x;
    // Reserves a place in the paint order before the content is drawn. The background needs the
    // content's height, which is known only afterwards, and if added then it would cover the
    // content.
    const ui_toolkit::ShapeSlot fill = ui.painter().add(ui_toolkit::NoShape{});
    // The large height leaves the content unbounded downwards; only the part it uses counts below.
    Ui inner = ui.child(Rect{{at.x + 14, at.y + 13}, {at.x + w - 14, at.y + 100000}}, Layout::top_down());
    content(inner);
    // Content that ends 26 below the inner top gives a card of 13 + 26 + 13 = 52.
    const Rect used{at, {at.x + w, inner.min_rect().max.y + 13}};
    const Color32 bg = p.dark ? p.panel : p.background;
    ui.painter().set(fill, ui_toolkit::RectShape{used, ui_toolkit::Rounding::same(10), bg, {}});
    ui.painter().rect_stroke(used, ui_toolkit::Rounding::same(10), {1, p.border});
    ui.allocate_rect(used, ui_toolkit::Sense::hover(), inner.id());
}

void callout(Ui& ui, std::string_view id_text, Tone tone, std::string_view title, std::string_view body) {
    zelo_kit::components::NoticeCardOptions o;
    o.action = std::string("Dismiss");
    o.title = std::string(title);
    o.detail = std::string(body);
    const Id id = Id::from_name(id_text);
    // A null id is replaced by 1, so the card always gets a usable one.
    o.id = id.is_null() ? Id(1) : id;
    o.icon = 230;
    o.tone = tone;
    zelo_kit::components::notice_card(ui, o);  // its report changes nothing here
}

void bar(Ui& ui, std::string_view id_text, std::string_view label, std::optional<std::string> detail, float fraction,
         float height, bool indeterminate) {
    zelo_kit::components::ProgressBarOptions o;
    o.id = Id::from_name(id_text);
    o.title = std::string(label);
    o.value_text = std::move(detail);
    // The finite test comes first because clamp would pass a NaN through.
    o.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    o.height = height;
    o.busy = indeterminate;
    zelo_kit::components::show_progress_bar(ui, o);
}

std::string v_of(std::string_view version) { return "v" + std::string(version); }

// Draws the part of the dialog that depends on the status. The type of the active alternative
// selects the branch at compile time, and an alternative without a branch draws nothing. Clicks
// inside the panel are appended to result.
void status_panel(Ui& ui, const Palette& p, const UpdateStatus& status, std::string_view version, const UpdateTexts& t,
                  UpdateDialogResult& result) {
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, st::Checking>) {
                // No amount is known while checking, so the bar runs as busy with fraction 0 and
                // no detail text.
                status_card(ui, p, [&](Ui& c) { bar(c, "uk-checking-bar", t.checking, std::nullopt, 0, 6, true); });
            } else if constexpr (std::is_same_v<S, st::UpToDate>) {
                status_card(ui, p, [&](Ui& c) {
                    row(c, 26, 10,
                        [&](Ui& r) {
                            glyph(r, 139, 17, p.success);
                            text(r, t.up_to_date, 13.5f, p.text);
                        },
                        [&](Ui& r) { zelo_kit::components::status_tag(r, v_of(version), Tone::success); });
                });
            } else if constexpr (std::is_same_v<S, st::Available>) {
                status_card(ui, p, [&](Ui& c) {
                    c.set_spacing({c.spacing().x, 10});
                    row(c, 22, 8, [&](Ui& r) { text(r, t.new_version, 13.5f, p.text); },
                        [&](Ui& r) { text(r, format_megabytes(s.download.size), 11.5f, p.text_muted); });
                    row(c, 26, 8, [&](Ui& r) {
                        zelo_kit::components::status_tag(r, v_of(version), Tone::neutral);
                        glyph(r, 10, 13, p.text_muted);
                        zelo_kit::components::status_tag(r, v_of(s.download.version), Tone::accent);
                    });
                });
            } else if constexpr (std::is_same_v<S, st::Downloading>) {
                status_card(ui, p, [&](Ui& c) {
                    bar(c, "uk-download-bar", t.downloading, download_detail(s.received, s.total),
                        download_fraction(s.received, s.total), 7, false);
                });
            } else if constexpr (std::is_same_v<S, st::Downloaded>) {
                // An error does not replace the downloaded state: the callout appears above the
                // card, and the installer can still be shown or installed.
                if (s.error) callout(ui, "uk-ready-err", Tone::danger, t.incomplete_notice, *s.error);
                status_card(ui, p, [&](Ui& c) {
                    c.set_spacing({c.spacing().x, 10});
                    row(c, 26, 10,
                        [&](Ui& r) {
                            glyph(r, 139, 17, p.success);
                            text(r, t.new_version, 13.5f, p.text);
                            zelo_kit::components::status_tag(r, v_of(s.download.version), Tone::success);
                        },
                        [&](Ui& r) { text(r, format_megabytes(s.download.size), 11.5f, p.text_muted); });
                    zelo_kit::components::ButtonOptions o;
                    o.label = std::string(t.show_installer_button);
                    o.kind = zelo_kit::components::ButtonKind::ghost;
                    o.size = zelo_kit::theme::ControlSize::small;
                    o.leading_icon = icon(50);
                    // The event carries the installer from the status, so the caller need not look
                    // it up again.
                    if (zelo_kit::components::button(c, o).clicked()) result.events.push_back(ev::ShowInstaller{s.installer});
                });
            } else if constexpr (std::is_same_v<S, st::Installing>) {
                status_card(ui, p, [&](Ui& c) { bar(c, "uk-installing-bar", t.preparing_install, std::nullopt, 0, 6, true); });
            } else if constexpr (std::is_same_v<S, st::InstallerStarted>) {
                callout(ui, "uk-done-callout", Tone::success, t.ready_notice, "");
            } else if constexpr (std::is_same_v<S, st::Failed>) {
                callout(ui, "uk-error-callout", Tone::danger, t.incomplete_notice, s.message);
            } else if constexpr (std::is_same_v<S, st::Incomplete>) {
                callout(ui, "uk-incomplete-callout", Tone::warning, t.incomplete_notice, "");
            }
        },
        status);
}

}  // namespace

Id update_dialog_id() { return Id::from_name("corvane.website.update"); }

HeaderLook update_header_look(const UpdateStatus& status) {
    const std::uint8_t accent = tone_byte(Tone::accent);
    // The cases are positions in the UpdateStatus variant. Reordering its alternatives would still
    // compile but give wrong looks here and wrong buttons in update_primary_button.
    switch (status.index()) {
        case 2: return {139, tone_byte(Tone::success)};
        case 3:
        case 4:
        case 5:
        case 6: return {61, accent};
        case 7: return {139, tone_byte(Tone::success)};
        case 8: return {134, tone_byte(Tone::danger)};
        case 9: return {134, tone_byte(Tone::warning)};
        // Covers positions 0 and 1, and also a variant left without a value.
        default: return {209, accent};
    }
}

// Gives the footer's main button, or nothing for positions 1, 4, 6 and 7, where the footer then
// has only the close button. The event sent on a click is chosen separately in show_update_dialog,
// so a new label here needs a matching event there.
std::optional<PrimaryButton> update_primary_button(const UpdateStatus& status, const UpdateTexts& t) {
    switch (status.index()) {
        case 0:
        case 2:
        case 8:
        case 9: return PrimaryButton{t.check_button, 93};
        case 3: return PrimaryButton{t.download_button, 61};
        case 5: return PrimaryButton{t.install_button, 61};
        default: return std::nullopt;
    }
}

namespace {
std::string one_decimal(std::uint64_t bytes) {
    // Room to spare: the largest 64-bit count gives 18446744073709.6, which is 16 characters.
    char buf[48];
    // Megabytes are decimal, 1,000,000 bytes each: 12,345,678 bytes become "12.3".
    std::snprintf(buf, sizeof buf, "%.1f", double(bytes) / 1'000'000.0);
    return buf;
}
}  // namespace

std::string format_megabytes(std::uint64_t bytes) { return one_decimal(bytes) + " MB"; }

std::string download_detail(std::uint64_t received, std::uint64_t total) {
    // The unit is written once, for both numbers: 1,500,000 of 12,000,000 bytes reads "1.5 / 12.0
    // MB".
    return one_decimal(received) + " / " + one_decimal(total) + " MB";
}

float download_fraction(std::uint64_t received, std::uint64_t total) {
    // A total of 0 gives an empty bar instead of a division by zero.
    if (total == 0) return 0;
    // Capped so that receiving more than the announced total still shows a full bar; 3 of 4 bytes
    // give 0.75.
    return std::min(float(received) / float(total), 1.0f);
}

UpdateDialogResult show_update_dialog(ui_toolkit::Context& ctx, Id id, std::string_view current_version, bool automatic,
                                      const UpdateStatus& status, const UpdateTexts& t) {
    UpdateDialogResult result;
    const HeaderLook look = update_header_look(status);
    // Looked up in the active language and used twice, for the modal's own close label and for the
    // footer button.
    const std::string close_text(zelo_kit::i18n::translate(zelo_kit::i18n::builtin_catalog(zelo_kit::i18n::active_language(ctx)), "window.close"));
    zelo_kit::components::ModalOptions o;
    o.id = id;
    o.title = std::string(t.title);
    o.subtitle = v_of(current_version);
    o.close_label = close_text;
    o.max_width = 420;
    o.icon = icon(look.icon);
    o.tone = look.tone;
    bool close_clicked = false;
    // Kept apart from result.events and appended after the modal is shown, so events from the body
    // come before those from the footer whichever callback runs first.
    std::vector<release::UpdateDialogEvent> footer_events;
    const auto shown = zelo_kit::components::show_modal(
        o, ctx,
        [&](Ui& ui) {
            const Palette p = zelo_kit::theme::current_theme(ui);
            ui.set_spacing({ui.spacing().x, 14});
            // At position 0 there is nothing to report, so the panel and its divider are both left
            // out.
            if (status.index() != 0) {
                status_panel(ui, p, status, current_version, t, result);
                divider(ui, p.border);
            }
            row(ui, 28, 10,
                [&](Ui& r) {
                    glyph(r, 197, 15, p.accent_strong);
                    text(r, t.automatic_label, 13, p.text);
                },
                [&](Ui& r) {
                    // The toggle writes to this local copy. The setting changes only if the caller
                    // handles SetAutomatic and passes the new value in next time.
                    bool value = automatic;
                    zelo_kit::components::ToggleOptions to;
                    to.label = t.automatic_label;
                    to.value = &value;
                    // The left side of the row already draws the label; the toggle gets the text
                    // but does not show it.
                    to.show_label = false;
                    if (zelo_kit::components::toggle_switch(r, to).changed) result.events.push_back(ev::SetAutomatic{value});
                });
        },
        [&](Ui& ui) {
            // Laid out from the right, so the primary button sits at the edge and the close
            // button, added second, to its left.
            ui.with_layout(Layout::right_to_left(ui_toolkit::Align::center), [&](Ui& r) {
                r.set_spacing({r.spacing().x, r.spacing().x});
                zelo_kit::components::ButtonOptions b;
                b.size = zelo_kit::theme::ControlSize::medium;
                if (const auto primary = update_primary_button(status, t)) {
                    b.label = std::string(primary->label);
                    b.kind = zelo_kit::components::ButtonKind::primary;
                    b.leading_icon = icon(primary->icon);
                    if (zelo_kit::components::button(r, b).clicked()) {
                        // The event follows the status: Available asks for a download, Downloaded
                        // for an install, and any other status that has a button for a new check.
                        if (const auto* a = std::get_if<st::Available>(&status)) footer_events.push_back(ev::Download{a->download});
                        else if (const auto* d = std::get_if<st::Downloaded>(&status))
                            footer_events.push_back(ev::Install{d->download, d->installer});
                        else footer_events.push_back(ev::CheckNow{});
                    }
                }
                zelo_kit::components::ButtonOptions c;
                c.size = zelo_kit::theme::ControlSize::medium;
                c.kind = zelo_kit::components::ButtonKind::secondary;
                c.label = close_text;
                if (zelo_kit::components::button(r, c).clicked()) close_clicked = true;
            });
        });
    for (auto& e : footer_events) result.events.push_back(std::move(e));
    // The dialog counts as closed when the modal reports it or when the footer's button was
    // clicked.
    result.closed = shown.closed || close_clicked;
    return result;
}

}  // namespace update_kit::ui
