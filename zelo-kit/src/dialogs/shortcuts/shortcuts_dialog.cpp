/*
 * Shows keyboard shortcuts in a dialog sheet, with a filter field, category chips and a scrolling
 * list whose rows pair a label with drawn key caps. Each frame the body loads the query and
 * category stored under the dialog's id, lets the controls change them, filters the groups, draws
 * the result and stores both back. Caps are measured before they are painted, because the widest
 * ones help to set the key column. When the sheet has closed, the stored filter is cleared and the
 * caller is told through the return value.
 */
#include "zelo-kit/dialogs/shortcuts/shortcuts_dialog.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/latch.hpp"
#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/dialogs/accessories.hpp"
#include "zelo-kit/dialogs/motion/timeline.hpp"
#include "zelo-kit/dialogs/surface/sheet.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/i18n/text_values.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/search_field.hpp"

namespace zelo_kit::dialogs {
namespace {

namespace d = detail;
using primitives::mix_color;
using theme::Palette;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

float w_at(Ui& ui, std::string_view s, float size) { return ui.ctx().layout(s, d::body_font(ui, size))->size.x; }
// At least 26 points wide, so caps for narrow keys come out alike: a 7-point letter would give 23
// and gets 26.
float cap_width(Ui& ui, std::string_view key) { return std::max(w_at(ui, key, 11) + 16, 26.0f); }

// Paints from the left edge of the area and does not wrap or clip here, so the caller places the
// area with the help of measure_key_caps. Each cap and separator is followed by a gap of 4. Font
// sizes and gaps must stay equal to those in measure_key_caps, or the caps no longer end at the
// row's right padding.
void paint_key_caps(Ui& ui, const Palette& p, Rect area, std::string_view keys, float hover) {
    const float h = std::clamp(hover, 0.0f, 1.0f);
    const bool dark = p.dark != 0;
    const ui_toolkit::Painter painter = ui.painter();
    float x = area.min.x;
    const float cy = area.center().y;
    const auto glyph = [&](std::string_view s, float size, float opacity) {
        const auto g = ui.ctx().layout(s, d::body_font(ui, size));
        painter.galley({x, cy - g->size.y / 2}, g, p.text_muted.gamma_multiply(opacity));
        x += g->size.x + 4;
    };
    bool first_alt = true;
    for (const std::string& alt : split_alternatives(keys)) {
        if (!first_alt) glyph("/", 11, 0.6f);
        first_alt = false;
        bool first_key = true;
        for (const std::string& key : split_chord_keys(alt)) {
            if (!first_key) glyph("+", 10.5f, 0.75f);
            first_key = false;
            const float w = cap_width(ui, key);
            const Rect cap{{x, cy - 12}, {x + w, cy + 12}};
            painter.rect_filled(cap, Rounding::same(6),
                                dark ? primitives::shade_color(p.background, 1, 0.25f) : mix_color(p.border, p.text, 0.1f));
            const Color32 face_base = dark ? mix_color(p.hover, p.text, 0.07f) : mix_color(p.panel, Color32::white(), 0.72f);
            // The face is 2 points shorter than the cap, so a strip of the cap's fill shows
            // beneath it like the side of a key.
            const Rect face{cap.min, {cap.max.x, cap.max.y - 2}};
            painter.rect_filled(face, Rounding::same(5), mix_color(face_base, p.accent, (dark ? 0.14f : 0.08f) * h));
            const Color32 outline = mix_color(mix_color(p.border, p.text, dark ? 0.16f : 0.09f), p.accent_strong, 0.65f * h);
            primitives::stroke_rect_inside(painter, face, Rounding::same(5), 1, outline);
            const std::uint8_t wa = dark ? 24 : 210;
            painter.line({face.min.x + 5, face.min.y + 1}, {face.max.x - 5, face.min.y + 1},
                         {1, Color32::premultiplied(wa, wa, wa, wa)});
            const auto g = ui.ctx().layout(key, d::body_font(ui, 11));
            painter.galley({face.center().x - g->size.x / 2, face.center().y - g->size.y / 2}, g,
                           mix_color(p.text, p.accent_strong, 0.45f * h));
            x += w + 4;
        }
    }
}

// The group is numbered by its index in the unfiltered list, the entry by its place among the
// entries the filter kept. step_rows and group_list must pass the same two numbers, or the focus
// would be sent to a row that is not drawn.
ui_toolkit::Id row_id(const ShortcutsDialog& o, std::size_t group, std::size_t entry) {
    return o.id.with("dk-sc-row").with(std::uint64_t(group)).with(std::uint64_t(entry));
}

// The rows are one Tab stop, as a list: Tab lands on the row last visited (else the first), Up,
// Down, Home and End step through them, across the groups.
struct RowSteps {
    std::vector<ui_toolkit::Id> rows;
    ui_toolkit::Id tab_stop;
};

// Runs before the rows are drawn, because their senses depend on the tab stop found here. The keys
// are consumed only while one of the rows has the focus; otherwise they are left in the queue.
RowSteps step_rows(ui_toolkit::Context& ctx, const ShortcutsDialog& o, const std::vector<FilteredGroup>& groups) {
    RowSteps out;
    for (const FilteredGroup& g : groups)
        for (std::size_t j = 0; j < g.entries.size(); ++j) out.rows.push_back(row_id(o, g.index, j));
    if (out.rows.empty()) return out;
    const ui_toolkit::Id visited_key = o.id.with("dk-sc-visited");
    const auto at = std::ranges::find(out.rows, ctx.focused());
    if (at != out.rows.end()) {
        const std::size_t i = std::size_t(at - out.rows.begin()), n = out.rows.size();
        const auto next = ctx.input([&](ui_toolkit::InputState& in) -> std::optional<std::size_t> {
            using ui_toolkit::Key;
            const auto none = ui_toolkit::Modifiers::none();
            // Steps are clamped to the list and do not wrap round. With 10 rows and the focus on
            // index 4, Page Down gives min(12, 9) = 9 and Page Up gives 0. The tests for i == 0
            // and i < 8 guard the subtraction, since an unsigned index would wrap below zero.
            if (in.consume_key(none, Key::down)) return std::min(i + 1, n - 1);
            if (in.consume_key(none, Key::up)) return i == 0 ? 0 : i - 1;
            if (in.consume_key(none, Key::page_down)) return std::min(i + 8, n - 1);
            if (in.consume_key(none, Key::page_up)) return i < 8 ? 0 : i - 8;
            if (in.consume_key(none, Key::home)) return std::size_t{0};
            if (in.consume_key(none, Key::end)) return n - 1;
            return std::nullopt;
        });
        if (next && *next != i) ctx.request_focus(out.rows[*next]);
        // Remembers the row the focus is on or moving to, so leaving the list and coming back with
        // Tab returns there.
        ctx.memory_put(visited_key, out.rows[next.value_or(i)]);
    }
    const auto visited = ctx.memory_get<ui_toolkit::Id>(visited_key);
    // The remembered row may have been filtered out; then the first row takes over, as otherwise
    // no row would be left in the Tab order.
    out.tab_stop = visited && std::ranges::find(out.rows, *visited) != out.rows.end() ? *visited : out.rows.front();
    return out;
}

void group_list(Ui& ui, const ShortcutsDialog& o, const Palette& p, const std::vector<FilteredGroup>& groups, float key_col) {
    ui_toolkit::Context& ctx = ui.ctx();
    const RowSteps steps = step_rows(ctx, o, groups);
    const ui_toolkit::Id list_id = o.id.with("dk-sc-rows");
    std::optional<Rect> list_rect;
    // The list before its rows: a parent is reported before its children.
    std::string list_name = o.title.value_or(std::string(dialog_texts(ctx).shortcuts_title));
    ctx.access_node(list_id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::list;
        n.label = std::move(list_name);
    }, ui.access_parent());
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const FilteredGroup& g = groups[gi];
        if (gi > 0) {
            ui.add_space(8);
            dialog_divider(ui, p);
            ui.add_space(10);
        }
        d::row_box(ui, {ui.available_size().x, 18}, [&](Ui& row) {
            row.set_spacing({0, 0});
            row.add_space(8);
            const auto ir = row.allocate_exact_size({13, 13}, ui_toolkit::Sense::hover());
            icon::paint_icon(g.icon, row.painter(), ir.rect, p.accent_strong);
            row.add_space(6);
            d::text_label(row, g.title, d::body_font(row, 11.5f), p.text_muted);
            row.add_space(6);
            d::text_label(row, std::to_string(g.entries.size()), d::body_font(row, 10.5f), p.text_muted.gamma_multiply(0.72f));
        });
        ui.add_space(4);
        ui.set_spacing({ui.spacing().x, 2});
        for (std::size_t j = 0; j < g.entries.size(); ++j) {
            const FilteredEntry& e = g.entries[j];
            const ui_toolkit::Id id = row_id(o, g.index, j);
            const float E = std::max(ui.available_size().x, 220.0f);
            // The 36 points are 8 of padding at each side and 20 between the columns. A row of 480
            // with a key column of 156 leaves 288 for the label.
            const float label_w = std::max(E - 36 - key_col, 100.0f);
            const auto lg = d::wrapped(ctx, e.label, d::body_font(ui, 12.5f), label_w);
            const float rh = std::max(lg->size.y + 12, 32.0f);
            const ui_toolkit::Sense sense = id == steps.tab_stop ? ui_toolkit::Sense::clicks() : ui_toolkit::Sense::clicks().skipped_by_tab();
            const auto r = ui.allocate_exact_size({E, rh}, sense, id);
            if (r.has_focus) ctx.set_focus_lock_filter(r.id, {false, true, false});
            // The focus counts as a full hover, so the keyboard lights up a row and its caps as
            // the pointer does.
            const float hv = std::max(dialog_hover_progress(ctx, id, r.hovered), r.has_focus ? 1.0f : 0.0f);
            if (hv > 0.005f) {
                const auto a = static_cast<std::uint8_t>(std::clamp(std::round(hv * (p.dark ? 200.0f : 180.0f)), 0.0f, 255.0f));
                ui.painter().rect_filled(r.rect, Rounding::same(7), primitives::with_alpha(p.hover, a));
            }
            if (components::focus_visible(ctx, r))
                primitives::paint_focus_ring(ui.painter(), r.rect.expand(-1.5f), primitives::CornerRadius::same(7), p.accent);
            const float lx = r.rect.min.x + 8;
            ui.painter().galley({lx, r.rect.center().y - lg->size.y / 2}, lg, p.text);
            const float right = r.rect.max.x - 8;
            const float caps = measure_key_caps(ui, e.display_keys);
            // Caps end 8 points before the row's right edge. In the 480-point row, caps 100 wide
            // start at 372, and caps wider than 164 start at 308.
            float start = right - std::min(key_col + 8, caps);
            // Matters when the label was widened to its minimum of 100: in a 220-point row with
            // the same key column the line above can give 48, inside the label, and this moves the
            // caps to 118.
            start = std::max(start, lx + label_w + 10);
            const float width = std::max(right - start, 40.0f);
            paint_key_caps(ui, p, Rect{{start, r.rect.center().y - 12}, {start + width, r.rect.center().y + 12}}, e.display_keys, hv);
            ctx.access_node(r.id, [&](ui_toolkit::AccessNode& n) {
                n.kind = ui_toolkit::AccessKind::list_item;
                n.label = e.label + ": " + e.display_keys;
                n.description = g.title;
                n.parent = list_id;
            }, list_id);
            list_rect = list_rect ? list_rect->union_with(r.rect) : r.rect;
        }
    }
    // What of it the scroll area shows.
    if (list_rect) {
        const Rect shown = list_rect->intersect(ui.clip_rect());
        ctx.access_node(list_id, [&](ui_toolkit::AccessNode& n) { n.rect = shown; });
    }
}

void shortcuts_body(Ui& ui, const ShortcutsDialog& o, const DialogTexts& t) {
    const Palette p = theme::current_theme(ui);
    ui_toolkit::Context& ctx = ui.ctx();
    std::string query = state::load_shortcut_query(ctx, o.id).value_or("");
    std::optional<std::size_t> category;
    // The outer optional tells whether anything is stored, the inner whether a category is chosen.
    // An index beyond the present groups is dropped, so a list that became shorter shows all its
    // groups.
    if (const auto stored = state::load_shortcut_category(ctx, o.id); stored && *stored && **stored < o.groups.size())
        category = static_cast<std::size_t>(**stored);
    ShortcutFilterResult filtered = filter_shortcut_groups(o.groups, query, category);
    components::SearchFieldOptions so;
    so.width = std::max(ui.available_size().x, 180.0f);
    so.id = ui_toolkit::Id::from_name("dk-sc-search").value();
    so.text = &query;
    so.placeholder = t.shortcuts_filter_placeholder;
    so.clear_label = t.clear;
    const components::SearchFieldResult search = components::search_field_widget(ui, so);
    // The field edits query in place after the first filtering, so the groups are filtered again
    // to match the text in the same frame.
    if (search.response.changed || search.cleared) filtered = filter_shortcut_groups(o.groups, query, category);
    if (o.groups.size() >= 2) {
        ui.add_space(7);
        bool changed = false;
        d::row_box(ui, {ui.available_size().x, 26}, [&](Ui& row) {
            row.set_spacing({6, 6});
            for (std::size_t i = 0; i < o.groups.size(); ++i) {
                const bool selected = category && *category == i;
                components::ChipOptions chip;
                chip.label = o.groups[i].title;
                chip.leading_icon = o.groups[i].icon;
                chip.selected = selected;
                const auto c = components::chip(row, chip, o.id.with("dk-sc-chip").with(std::uint64_t(i))).response;
                // The focus starts on the first category rather than in the filter field, whose
                // Escape would clear and leave the field instead of closing the dialog.
                if (i == 0) ctx.offer_initial_focus(c.id);
                if (c.clicked()) {
                    // A click on the selected chip lifts the category again. Chips drawn before
                    // the clicked one still show the old choice in this pass, which is why a
                    // repaint is requested below.
                    category = selected ? std::nullopt : std::optional(i);
                    changed = true;
                }
            }
        });
        if (changed) {
            filtered = filter_shortcut_groups(o.groups, query, category);
            ctx.request_repaint();
        }
    }
    ui.add_space(10);
    dialog_divider(ui, p);
    ui.add_space(8);
    if (!filtered.groups.empty()) {
        float widest = 0;
        for (const FilteredGroup& g : filtered.groups)
            for (const FilteredEntry& e : g.entries) widest = std::max(widest, measure_key_caps(ui, e.display_keys));
        // The column takes 46% of the width, within 156 to 276, but no more than the widest caps
        // need (at least 80). At 480 points that is 220.8; when no caps are wider than 120 it
        // shrinks to 120 and the labels gain the rest.
        const float key_col = std::min(std::clamp(std::max(ui.available_size().x, 240.0f) * 0.46f, 156.0f, 276.0f), std::max(widest, 80.0f));
        const float content_h = ctx.viewport().inner_rect.height();
        // Leaves 250 points of the window for the rest of the sheet: a 700-point window gives a
        // list of 450, while one of 500 still gets the minimum of 320.
        ui_toolkit::ScrollArea list{o.id.with("dk-sc-list"), std::clamp(content_h - 250, 320.0f, 560.0f)};
        list.show(ui, [&](Ui& in) { group_list(in, o, p, filtered.groups, key_col); });
    } else {
        ui.add_space(28);
        const float w = ui.available_size().x;
        d::row_box(ui, {w, 22}, [&](Ui& row) {
            row.add_space(w / 2 - 11);
            const auto r = row.allocate_exact_size({22, 22}, ui_toolkit::Sense::hover());
            icon::paint_icon(icon::Icon(1), row.painter(), r.rect, p.text_muted.gamma_multiply(0.65f));
        });
        ui.add_space(8);
        const std::string trimmed = [&] {
            std::string_view s = query;
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
            return std::string(s);
        }();
        // A blank query can end here as well, for example when the chosen category has no entries,
        // and then there is no text to quote.
        const std::string message =
            trimmed.empty() ? std::string(t.no_matching_results) : i18n::fill_placeholders(t.shortcuts_no_match, "query", trimmed);
        const auto g = d::wrapped(ctx, message, d::body_font(ui, 12.5f), w);
        d::row_box(ui, {w, g->size.y}, [&](Ui& row) {
            row.add_space(std::max((w - g->size.x) / 2, 0.0f));
            const auto r = row.allocate_exact_size(g->size, ui_toolkit::Sense::hover());
            row.painter().galley(r.rect.min, g, p.text_muted);
        });
        if (!query.empty() || category) {
            ui.add_space(10);
            components::ButtonOptions b;
            b.label = std::string(t.clear);
            b.kind = components::ButtonKind::ghost;
            b.size = theme::ControlSize::small;
            const float bw = components::button_width(ui, b);
            bool cleared = false;
            d::row_box(ui, {w, 24}, [&](Ui& row) {
                row.add_space(std::max((w - bw) / 2, 0.0f));
                cleared = components::button(row, b, o.id.with("dk-sc-clear")).clicked();
            });
            if (cleared) {
                // The groups were filtered with the old query, so the full list comes back only in
                // the next frame.
                query.clear();
                category.reset();
                ctx.request_repaint();
            }
        }
    }
    // Written last, so typing, chip clicks and the clear button all reach the next frame. Storing
    // no category also replaces a stored index that was dropped above.
    state::store_shortcut_filter(ctx, o.id, query, category ? std::optional<std::uint64_t>(*category) : std::nullopt);
}

}  // namespace

// Adds up what paint_key_caps advances, without the gap after the last cap; the 8 is the gap of 4
// before a separator plus the 4 after it. If Ctrl, + and S measure 20, 6 and 7 points, "Ctrl+S"
// takes 36 + 14 + 26 = 76.
float measure_key_caps(Ui& ui, std::string_view keys) {
    float total = 0;
    bool first_alt = true;
    for (const std::string& alt : split_alternatives(keys)) {
        if (!first_alt) total += w_at(ui, "/", 11) + 8;
        first_alt = false;
        bool first_key = true;
        for (const std::string& key : split_chord_keys(alt)) {
            if (!first_key) total += w_at(ui, "+", 10.5f) + 8;
            first_key = false;
            total += cap_width(ui, key);
        }
    }
    return total;
}

bool shortcuts_dialog(const ShortcutsDialog& o, ui_toolkit::Context& ctx) {
    const DialogTexts& t = dialog_texts(ctx);
    SheetOptions s;
    SheetHeaderTitled header;
    header.icon = icon::Icon(205);
    header.tone = theme::Tone::accent;
    header.title = o.title ? *o.title : std::string(t.shortcuts_title);
    header.subtitle = o.subtitle ? *o.subtitle : std::string(t.shortcuts_subtitle);
    s.header = header;
    s.id = o.id;
    s.close_label = std::string(t.close);
    // A NaN or infinite width falls back to 520, and a finite one is kept at 240 or more.
    s.width = std::isfinite(o.width) ? std::max(o.width, 240.0f) : 520.0f;
    const auto sheet = show_dialog_sheet(s, ctx, [&](Ui& ui, const SheetEntrance&) { shortcuts_body(ui, o, t); });
    // The result travels through the latch as a byte: 1 for closed, 0 for not closed, and 2 when
    // the take callback finds no flag under the key.
    const std::uint8_t closed = d::pass_through_latch<std::uint8_t>(
        ctx, o.id.with("dk-sc-close"), sheet.closed ? 1 : 0, 0, 2,
        [](ui_toolkit::Context& c, ui_toolkit::Id k, std::uint8_t) { state::store_flag(c, k, true); },
        [](ui_toolkit::Context& c, ui_toolkit::Id k) -> std::uint8_t {
            const auto f = state::take_flag(c, k);
            return f ? (*f ? 1 : 0) : 2;
        });
    if (closed == 1) {
        // Has to follow show_dialog_sheet, whose body stores the filter; cleared before it, the
        // old query would be back at the next opening.
        state::clear_shortcut_filter(ctx, o.id);
        return true;
    }
    return false;
}

}  // namespace zelo_kit::dialogs
