/*
 * Draws a modal card about one product: tile, name, version badge, optional description and note,
 * a copy button, a box of facts and a footer of links and buttons. decision_dialog hands
 * decision_body and about_links_row as callbacks to show_dialog_sheet on each pass. The body
 * reports clicks through BodyFlags, the footer through a slot number shared by reference, and both
 * are folded into one outcome once the sheet returns. The outcome latch then carries a click made
 * in a discarded pass over to the next kept one. Clickable widgets derive their ids from the
 * dialog's id, so two dialogs need different ones.
 */
#include "zelo-kit/dialogs/decision.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/latch.hpp"
#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/dialogs/accessories.hpp"
#include "zelo-kit/dialogs/motion/timeline.hpp"
#include "zelo-kit/dialogs/surface/sheet.hpp"
#include "zelo-kit/i18n/text_values.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/components/button.hpp"

namespace zelo_kit::dialogs {

namespace d = detail;
using primitives::mix_color;
using theme::Palette;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// NaN and infinity both fall back to 520; finite widths are only raised, so 200 becomes 240 and
// 700 stays 700.
float decision_width(float w) { return std::isfinite(w) ? std::max(w, 240.0f) : 520.0f; }

// Builds the text behind the copy button from the same facts the box shows. The path goes in as a
// separate final row and in full, whereas path_fact_row displays it shortened.
std::string about_text(const DecisionDialog& o, const DialogTexts& t) {
    i18n::AboutInfo info;
    info.product = o.product_name;
    info.version = o.version;
    for (const Fact& f : o.facts) info.rows.push_back({f.label, f.value});
    if (o.path_fact) info.final_row = i18n::AboutRow{o.path_fact->label, o.path_fact->path};
    i18n::AboutLabels labels;
    labels.build = std::string(t.build);
    labels.platform = std::string(t.platform);
    labels.build_channel = std::string(t.build_channel);
    return i18n::platform_info_text(info, labels);
}

// Replaces the home directory with a tilde: "/home/ada/docs" becomes "~/docs". The search for the
// next slash starts after the prefix, so it finds the end of the user name. A bare "/home/ada" has
// no such slash and is returned unchanged, as is a path under neither prefix.
std::string shorten_home_path(std::string_view path) {
    for (std::string_view prefix : {"/home/", "/Users/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::size_t slash = path.find('/', prefix.size());
        if (slash == std::string_view::npos) return std::string(path);
        return "~" + std::string(path.substr(slash));
    }
    return std::string(path);
}

// The id must match exactly. An empty result is a normal answer, for which about_links_row
// substitutes the maker's home page.
std::optional<std::string> product_web_link(std::string_view id) {
    if (id == "murrel-quindle") return "https://corvane.software/murrel-quindle";
    return std::nullopt;
}

namespace {

// Label on the left, value flush right, both 12 in from the edges. The id must be unique to the
// row, since it keys both the hover animation and the tooltip layer.
void fact_row(Ui& ui, const Palette& p, ui_toolkit::Id id, const Fact& f) {
    const float w = std::max(ui.available_size().x, 160.0f);
    const auto r = ui.allocate_exact_size({w, 28}, ui_toolkit::Sense::hover(), id);
    const float h = dialog_hover_progress(ui.ctx(), id, r.hovered);
    const ui_toolkit::Painter painter = ui.painter();
    // Follows the animated progress rather than the hovered flag, so the highlight can fade after
    // the pointer leaves. Alpha scales with progress: in a dark theme 0.5 gives 75 out of 150.
    if (h > 0.005f) {
        const auto a = static_cast<std::uint8_t>(std::clamp(std::round(h * (p.dark ? 150.0f : 130.0f)), 0.0f, 255.0f));
        painter.rect_filled(Rect{{r.rect.min.x + 4, r.rect.min.y + 1}, {r.rect.max.x - 4, r.rect.max.y - 1}}, Rounding::same(6),
                            primitives::with_alpha(p.hover, a));
    }
    const auto lg = ui.ctx().layout(f.label, d::body_font(ui, 11.8f));
    const float cy = r.rect.center().y;
    painter.galley({r.rect.min.x + 12, cy - lg->size.y / 2}, lg, p.text_muted);
    const float label_end = r.rect.min.x + 12 + lg->size.x;
    const auto font = f.monospace ? d::mono_font(11.5f) : d::body_font(ui, 11.8f);
    // The value gets what the label leaves. In a 300 wide row starting at 0 with an 80 wide label,
    // the label ends at 92 and 300 - 12 - 106 = 194 remains. The floor of 60 keeps some of the
    // value visible beside a very long label.
    const float room = std::max(r.rect.max.x - 12 - (label_end + 14), 60.0f);
    const auto el = primitives::elide_text(painter, f.value, font, room);
    // Right-aligns the value but never lets it start closer than 10 to the label; when the floor
    // of 60 applied, it may therefore run past the right margin instead of covering the label.
    const float x = std::max(r.rect.max.x - 12 - el.galley->size.x, label_end + 10);
    painter.galley({x, cy - el.galley->size.y / 2}, el.galley, p.text);
    // The full value is offered only when it was cut. The tip is painted in its own tooltip layer,
    // clipped to the viewport and not to the row, because it hangs below the row's rectangle.
    if (el.elided && r.hovered) {
        const auto tip = ui.ctx().layout(f.value, font);
        const ui_toolkit::Painter tp = painter.with_layer({ui_toolkit::Order::tooltip, id.with("tip")}).with_clip(ui.ctx().viewport().inner_rect);
        const Rect box = Rect::from_min_size({x, r.rect.max.y + 2}, tip->size + Vec2{12, 8});
        tp.rect_filled(box, Rounding::same(5), ui_toolkit::Color32::from_unmultiplied(20, 24, 32, 235));
        tp.galley(box.min + Vec2{6, 4}, tip, ui_toolkit::Color32::white());
    }
}

void fact_separator(Ui& ui, const Palette& p) {
    const Rect r = ui.allocate_space({ui.available_size().x, 1});
    // The max keeps the line from running backwards when the box is narrower than its two insets
    // of 12; it then shrinks to zero length.
    ui.painter().line({r.min.x + 12, r.min.y}, {std::max(r.max.x - 12, r.min.x + 12), r.min.y},
                      {1, mix_color(p.border, p.panel, p.dark ? 0.42f : 0.35f)});
}

// The quiet small buttons of the About footer (shortcuts, notices).
components::ButtonOptions footer_link_button(std::string_view label, int icon) {
    components::ButtonOptions b;
    b.label = std::string(label);
    b.kind = components::ButtonKind::ghost;
    b.size = theme::ControlSize::small;
    b.leading_icon = icon::Icon(icon);
    return b;
}

// Returns true in the pass where the folder button is clicked; opening the folder is left to the
// caller of the dialog.
bool path_fact_row(Ui& ui, const Palette& p, const DialogTexts& t, const PathFact& f, ui_toolkit::Id id) {
    bool clicked = false;
    const float w = std::max(ui.available_size().x, 160.0f);
    d::row_box(ui, {w, 36}, [&](Ui& row) {
        row.set_spacing({10, row.spacing().y});
        row.add_space(12);
        components::ButtonOptions b;
        b.label = std::string(t.open_folder);
        b.kind = components::ButtonKind::ghost;
        b.size = theme::ControlSize::small;
        b.leading_icon = icon::Icon(51);
        if (components::button(row, b, id.with("open-folder")).clicked()) clicked = true;
        // Measured after the button has taken its place, so label and path share only what is
        // left, less 12 at the right. With 300 left and a label of 70, the path is cut to 220.
        const float rest = std::max(row.available_size().x - 12, 60.0f);
        const auto lg = row.ctx().layout(f.label, d::body_font(row, 11.8f));
        const auto el = primitives::elide_text(row.painter(), shorten_home_path(f.path), d::mono_font(11.5f),
                                               std::max(rest - lg->size.x - 10, 40.0f));
        const auto lr = row.allocate_exact_size(lg->size, ui_toolkit::Sense::hover());
        row.painter().galley(lr.rect.min, lg, p.text_muted);
        const auto pr = row.allocate_exact_size(el.galley->size, ui_toolkit::Sense::hover());
        row.painter().galley(pr.rect.min, el.galley, p.text);
    });
    return clicked;
}

// Rows are stacked without spacing, and a separator is drawn only between two of them. The path
// row gets one only if facts precede it, so a box holding just the path starts without a line.
bool facts_box(Ui& ui, const Palette& p, const DialogTexts& t, const DecisionDialog& o) {
    bool path_clicked = false;
    d::FrameLook look;
    look.rounding = Rounding::same(10);
    look.stroke = {1, p.border};
    look.fill = p.dark ? p.panel : p.background;
    look.margin = {0, 0, 4, 4};
    d::frame(ui, look, [&](Ui& in) {
        in.set_spacing({in.spacing().x, 0});
        for (std::size_t i = 0; i < o.facts.size(); ++i) {
            if (i > 0) fact_separator(in, p);
            // The index goes into the id, so two facts with the same label still keep separate
            // hover states.
            fact_row(in, p, o.id.with("spec-fact").with(std::uint64_t(i)), o.facts[i]);
        }
        if (o.path_fact) {
            if (!o.facts.empty()) fact_separator(in, p);
            path_clicked = path_fact_row(in, p, t, *o.path_fact, o.id);
        }
    }, std::max(ui.available_size().x, 180.0f));
    return path_clicked;
}

// What was clicked in the body during this pass; it reaches decision_dialog as the body field of
// the sheet's result.
struct BodyFlags {
    bool copied = false;
    bool path = false;
};

// Lays out the column from top to bottom. Vertical spacing is set to zero first, so the gaps are
// exactly the add_space calls, and optional parts add their own gap only when present.
BodyFlags decision_body(Ui& ui, const DecisionDialog& o, const DialogTexts& t, const Palette& p,
                        const std::function<void(Ui&)>& extra) {
    BodyFlags flags;
    const float W = ui.available_size().x;
    ui.set_spacing({ui.spacing().x, 0});
    // Centres content of a known width by indenting it, hence each caller measures before drawing.
    // For W = 400 and w = 66 the indent is 167. Content wider than the column starts at the left
    // edge, and rounding to 1/32 keeps the offset on a fixed grid.
    const auto centred = [&](float w, const std::function<void(Ui&)>& content, float h) {
        d::row_box(ui, {W, h}, [&](Ui& row) {
            row.add_space(d::round_32(std::max((W - w) / 2, 0.0f)));
            content(row);
        });
    };
    ui.add_space(6);
    centred(66, [&](Ui& row) {
        components::TilePaint paint;
        // The wrapper refers to the dialog description by reference, so it is valid only while
        // that object lives. Without a mark, the tile shows a stock icon.
        if (o.mark) paint = [&](const ui_toolkit::Painter& pp, Rect r) { o.mark(pp, r); };
        components::icon_tile(row, p, o.mark ? components::IconTileContent(paint) : components::IconTileContent(icon::Icon(193)), 66,
                              theme::Tone::accent, false, 0, o.product_name);
    }, 66);
    ui.add_space(14);
    const auto name = ui.ctx().layout(o.product_name, d::strong_font(ui, 22));
    centred(name->size.x, [&](Ui& row) {
        const auto r = row.allocate_exact_size(name->size, ui_toolkit::Sense::hover());
        row.painter().galley(r.rect.min, name, p.text);
    }, name->size.y);
    ui.add_space(8);
    const std::string badge = "v" + o.version;
    const std::string channel = std::string(t.build_channel) + " · " + i18n::platform_text();
    // The badge width is worked out here because the group must be centred before the badge is
    // drawn: text plus 16, at least 28. The gap of 8 in the sum below matches the add_space
    // between badge and channel, and row spacing is zeroed so nothing else widens the group.
    const float badge_w = std::max(ui.ctx().layout(badge, d::mono_font(11))->size.x + 16, 28.0f);
    const auto ch = ui.ctx().layout(channel, d::body_font(ui, 11.5f));
    centred(badge_w + 8 + ch->size.x, [&](Ui& row) {
        row.set_spacing({0, 0});
        components::status_badge(row, p, 230, badge, theme::Tone::accent, false, 0);
        row.add_space(8);
        const auto r = row.allocate_exact_size(ch->size, ui_toolkit::Sense::hover());
        row.painter().galley(r.rect.min, ch, p.text_muted);
    }, 22);
    const float text_w = std::max(W - 24, 180.0f);
    if (!o.description.empty()) {
        ui.add_space(10);
        const auto g = d::wrapped(ui.ctx(), o.description, d::body_font(ui, 12.5f), text_w);
        centred(g->size.x, [&](Ui& row) {
            const auto r = row.allocate_exact_size(g->size, ui_toolkit::Sense::hover());
            row.painter().galley(r.rect.min, g, p.text_muted);
        }, g->size.y);
    }
    if (o.note) {
        ui.add_space(8);
        const auto g = d::wrapped(ui.ctx(), *o.note, d::body_font(ui, 12), text_w);
        centred(g->size.x, [&](Ui& row) {
            const auto r = row.allocate_exact_size(g->size, ui_toolkit::Sense::hover());
            row.painter().galley(r.rect.min, g, mix_color(p.text, p.text_muted, 0.22f));
        }, g->size.y);
    }
    ui.add_space(12);
    // Label width plus 38, used only to find the indent; a label of 80 is centred as 118. If the
    // copy button's own layout changes, this sum has to follow or the button drifts off centre.
    const float copy_w = ui.ctx().layout(t.copy_info, d::body_font(ui, 12))->size.x + 12 + 20 + 6;
    centred(copy_w, [&](Ui& row) {
        if (components::copy_button_with_feedback(row, o.id.with("copy-info"), t, t.copy_info, about_text(o, t)))
            flags.copied = true;
    }, 24);
    if (!o.facts.empty() || o.path_fact) {
        ui.add_space(14);
        flags.path = facts_box(ui, p, t, o);
    }
    // Caller-supplied content comes last, below a divider. An empty std::function skips the
    // divider too.
    if (extra) {
        ui.add_space(14);
        dialog_divider(ui, p);
        ui.add_space(12);
        extra(ui);
    }
    return flags;
}

// Declared ahead so that links_line can use it; the default for leading_dot belongs here and must
// not be repeated at the definition.
void web_links(Ui& row, const Palette& p, const DialogTexts& t, const DecisionDialog& o, const std::string& website,
               bool leading_dot = true);

void links_line(Ui& row, const Palette& p, const DialogTexts& t, const DecisionDialog& o, const std::string& website) {
    row.set_spacing({6, row.spacing().y});
    d::text_label(row, t.legal_notice, d::body_font(row, 11), p.text_muted);
    web_links(row, p, t, o, website);
}

// Places dots between items, never at the start of a line. After the legal notice leading_dot is
// true, giving "notice · website · privacy", or "notice · privacy" when the website text is empty.
// On a line of its own it is false, and the privacy link gets a dot only if the website link
// precedes it.
void web_links(Ui& row, const Palette& p, const DialogTexts& t, const DecisionDialog& o, const std::string& website,
               bool leading_dot) {
    if (!t.website.empty()) {
        if (leading_dot) d::text_label(row, "·", d::body_font(row, 11), p.text_muted);
        components::link_label(row, p, o.id.with("link-web"), t.website, website);
    }
    if (leading_dot || !t.website.empty()) d::text_label(row, "·", d::body_font(row, 11), p.text_muted);
    components::link_label(row, p, o.id.with("link-priv"), t.privacy_policy, privacy_policy_page);
}

// Picks one of three footer layouts by measured width. With links of 300 and buttons of 150, a
// width of 480 holds everything on one line (466 with the gap of 16), 460 puts the buttons above
// the links, and 280 also moves the legal notice onto its own line. A click writes 2 or 3 to slot;
// otherwise slot is left alone.
void about_links_row(Ui& ui, const DecisionDialog& o, const DialogTexts& t, const Palette& p, std::uint8_t& slot) {
    const std::string website = product_web_link(o.product_id).value_or(std::string(maker_home_page));
    const auto w11 = [&](std::string_view s) { return ui.ctx().layout(s, d::body_font(ui, 11))->size.x; };
    // Each 18 allows for a dot and the spacing around it, so there is one per link that follows
    // the notice.
    float links = w11(t.legal_notice) + 18 + w11(t.privacy_policy);
    if (!t.website.empty()) links += w11(t.website) + 18;
    float buttons = 0;
    int count = 0;
    if (o.show_shortcuts) buttons += components::button_width(ui, footer_link_button(t.shortcuts, 205)), ++count;
    if (o.show_notices) buttons += components::button_width(ui, footer_link_button(t.notices, 54)), ++count;
    if (count == 2) buttons += 6;
    const float W = ui.available_size().x;
    // Shared by both stacked layouts. The one-line layout draws the buttons itself in reverse
    // order but with the same ids, so a button keeps its identity when a resize switches layouts.
    const auto draw_buttons = [&](Ui& row) {
        row.set_spacing({6, row.spacing().y});
        if (o.show_shortcuts && components::button(row, footer_link_button(t.shortcuts, 205), o.id.with("dk-shortcuts")).clicked())
            slot = 3;
        if (o.show_notices && components::button(row, footer_link_button(t.notices, 54), o.id.with("dk-notices")).clicked())
            slot = 2;
    };
    if (links > W) {
        // Too long for one line (Japanese, for one): the notice above the links.
        d::fixed_width(ui, W, ui_toolkit::Layout::top_down(), [&](Ui& col) {
            col.set_spacing({6, 6});
            if (count > 0) d::row_box(col, {W, 24}, draw_buttons);
            d::text_label(col, t.legal_notice, d::body_font(col, 11), p.text_muted, W);
            d::row_box(col, {W, 18}, [&](Ui& row) {
                row.set_spacing({6, row.spacing().y});
                web_links(row, p, t, o, website, false);
            });
        });
    } else if (count > 0 && links + buttons + 16 > W) {
        d::fixed_width(ui, W, ui_toolkit::Layout::top_down(), [&](Ui& col) {
            col.set_spacing({6, 6});
            d::row_box(col, {W, 24}, draw_buttons);
            d::row_box(col, {W, 18}, [&](Ui& row) { links_line(row, p, t, o, website); });
        });
    } else {
        d::row_box(ui, {W, 28}, [&](Ui& row) {
        links_line(row, p, t, o, website);
        if (count > 0) {
            // A child over the rest of the row, filled from the right edge, pushes the buttons to
            // the far side while the links stay on the left.
            Ui right = row.child(Rect{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max},
                                 ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
            right.set_spacing({6, right.spacing().y});
            // right to left: the last button first
            if (o.show_notices && components::button(right, footer_link_button(t.notices, 54), o.id.with("dk-notices")).clicked())
                slot = 2;
            if (o.show_shortcuts &&
                components::button(right, footer_link_button(t.shortcuts, 205), o.id.with("dk-shortcuts")).clicked())
                slot = 3;
        }
        });
    }
}

}  // namespace

// Draws the dialog for one pass and returns what the user did, or the zero outcome if nothing
// happened. The callbacks capture locals by reference, which works because slot and the body flags
// are read only after show_dialog_sheet has returned.
DecisionOutcome decision_dialog(const DecisionDialog& o, ui_toolkit::Context& ctx, const std::function<void(Ui&)>& extra) {
    const DialogTexts& t = dialog_texts(ctx);
    const Palette p = theme::context_theme(ctx);
    SheetOptions s;
    s.header = SheetHeaderPlain{true};
    // Its title is drawn, not reported: a screen reader hears the product, its version and
    // build as the dialog's name and description.
    s.access_label = o.product_name;
    s.access_description = "v" + o.version + " \u00b7 " + std::string(t.build_channel) + " \u00b7 " + i18n::platform_text();
    if (!o.description.empty()) s.access_description += " \u00b7 " + o.description;
    s.id = o.id;
    s.close_label = std::string(t.close);
    s.width = decision_width(o.width);
    std::uint8_t slot = 0;
    const auto sheet = show_dialog_sheet(
        s, ctx, [&](Ui& ui, const SheetEntrance&) { return decision_body(ui, o, t, p, extra); },
        [&](Ui& ui) { about_links_row(ui, o, t, p, slot); });
    // One outcome per pass, by priority: copy, then path, then a footer button, then closing. If a
    // click and a close arrive together, the click is reported and the close is not.
    std::uint8_t outcome = 0;
    if (sheet.body.copied) outcome = 5;
    else if (sheet.body.path) outcome = 4;
    else if (slot != 0) outcome = slot;
    else if (sheet.closed) outcome = 1;
    // Zero means nothing happened now, while no_decision marks that nothing was parked. They are
    // passed separately because the latch compares a fresh result with the one and a stored result
    // with the other.
    const std::uint8_t out = d::pass_through_latch<std::uint8_t>(
        ctx, o.id.with("decision"), outcome, 0, state::no_decision,
        [](ui_toolkit::Context& c, ui_toolkit::Id k, std::uint8_t v) { state::store_pending_decision(c, k, v); },
        [](ui_toolkit::Context& c, ui_toolkit::Id k) { return state::take_pending_decision(c, k); });
    return DecisionOutcome(out);
}

}  // namespace zelo_kit::dialogs
