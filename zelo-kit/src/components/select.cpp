/*
 * Draws a button that opens a list of options, with an optional search field above them, and
 * stores the chosen index. select_dropdown settles keys and clicks on the button and opens a
 * MenuPopup; its content runs through select_popup_body, show_select_popup and
 * select_popup_content, which filters the options, applies the keyboard step and then draws the
 * rows. Rows and keys close the popup through its record in the context's memory, and
 * select_dropdown reads that record again afterwards to decide on focus. Indices refer to the
 * unfiltered options throughout.
 */
#include "zelo-kit/components/select.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "control_common.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/search_field.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;
using theme::Palette;

namespace {

constexpr float list_max_height = 256;
constexpr float row_gap = 2;
constexpr std::uint64_t search_source = 0x7365617263680000ull;  // the popup's search field under S

// Lowers byte by byte with the C locale in force; a full Unicode comparison is not attempted. The
// cast to unsigned char is needed because tolower is undefined for negative values other than EOF.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the same characters, so it lives no longer than its source. Text of nothing
// but spaces gives an empty view.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// show_option_rows adds up these heights before any row exists and select_option_list lays the
// rows out with them, so both must use this function or the scroll range drifts from the content.
float row_height(const SelectOption& o) { return o.description ? 40.0f : 28.0f; }

// Built from the index in the full option list, so a row keeps its id, and with it its focus,
// while the filter changes the rows around it.
Id row_id(Id select, std::size_t index) { return select.with("option").with(std::uint64_t(index)); }

// Must give the id that search_field_widget makes for itself inside the popup, where the row Ui
// has the id select and the options carry search_source. Focus requests and the composition flag
// are looked up through it.
Id search_field_id(Id select) { return select.with(search_source); }

struct ListScroll {
    float offset = 0;
};

// The option list: a vertical scroll area of at most 256 points whose offset keeps the
// chosen row in view when asked; the wheel over it and its bar move it.
void show_option_rows(Ui& ui, Id select, std::span<const SelectEntry> entries, bool& changed,
                      std::optional<std::size_t>& selection, const Palette& palette, bool reveal) {
    Context& ctx = ui.ctx();
    const Id scroll_id = select.with("options-scroll");
    float content_h = 0;
    // A top of -1 means that nothing is chosen or that the filter hides the chosen row, and then
    // there is nothing to bring into view. With three rows of 28 the content is 88 high and the
    // second row spans 30 to 58.
    float chosen_top = -1, chosen_bottom = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) content_h += row_gap;
        if (selection && entries[i].first == *selection) chosen_top = content_h, chosen_bottom = content_h + row_height(*entries[i].second);
        content_h += row_height(*entries[i].second);
    }
    const float height = std::min(list_max_height, content_h);
    const float max_offset = std::max(0.0f, content_h - height);
    ListScroll s = ctx.memory_get<ListScroll>(scroll_id).value_or(ListScroll{});
    const float width = ui.available_size().x;
    const Rect outer = ui.allocate_space({width, height});
    const Response body = ui.interact(outer, scroll_id, Sense::hover());
    // The wheel movement is taken only while the pointer is over the list.
    if (body.hovered) s.offset -= ctx.input([](InputState& in) { return in.take_scroll(); }).y;
    // Scrolls just far enough to show the whole row. In ten rows of 28, 298 high with the gaps,
    // choosing the last one from offset 0 gives 298 - 256 = 42.
    if (reveal && chosen_top >= 0) {
        if (chosen_top < s.offset) s.offset = chosen_top;
        if (chosen_bottom > s.offset + height) s.offset = chosen_bottom - height;
    }
    // Needed on each pass, since a new filter can shorten the list below the stored offset.
    s.offset = std::clamp(s.offset, 0.0f, max_offset);
    const bool overflow = max_offset > 0;
    const float bar_w = 6;
    // Scrolling works by placing the child Ui higher by the offset; the clip rectangle set next
    // hides the rows outside the window. Two points more than the bar's width are left free on the
    // right when there is a bar.
    Ui inner = ui.child(Rect{{outer.min.x, outer.min.y - s.offset}, {outer.max.x - (overflow ? bar_w + 2 : 0), outer.min.y - s.offset + content_h + 1}},
                        Layout::top_down(), scroll_id.with("content"));
    inner.set_clip_rect(outer.intersect(ui.clip_rect()));
    select_option_rows(inner, select, entries, changed, selection, palette, false);
    if (overflow) {
        // The thumb takes the visible share of the track: 256 * 256 / 298 is about 220 points. The
        // minimum of 16 keeps it large enough to grab in long lists.
        const float thumb_h = std::max(16.0f, height * height / content_h);
        const float y = outer.min.y + (height - thumb_h) * (s.offset / max_offset);
        const Rect thumb{{outer.max.x - bar_w, y}, {outer.max.x, y + thumb_h}};
        const Response bar = ui.interact(thumb, scroll_id.with("bar"), Sense::drags());
        // Converts thumb travel to content travel: here 42 points of scrolling over some 36 points
        // of track. The rows are already placed, so the new offset shows in the next frame. The
        // height test avoids a division by zero.
        if (bar.dragged && height > thumb_h) s.offset = std::clamp(s.offset + bar.drag_delta.y * max_offset / (height - thumb_h), 0.0f, max_offset);
        ui.painter().rect_filled(thumb, Rounding::same(bar_w / 2),
                                 primitives::mix_color(palette.border, palette.text_muted, bar.hovered || bar.dragged ? 0.6f : 0.25f));
    }
    ctx.memory_put(scroll_id, s);
}

void select_popup_content(Ui& ui, Id select, std::optional<SelectSearch> query, std::string_view clear_label,
                          std::string_view empty_text, std::span<const SelectOption> options,
                          std::optional<std::size_t>& selection, bool search_focus, const Palette& palette, float popup_width,
                          bool& changed) {
    Context& ctx = ui.ctx();
    const float content_w = std::max(popup_width - 14, 80.0f);
    const Rect area{ui.cursor(), {ui.cursor().x + content_w, ui.max_rect().max.y}};
    Ui body = ui.child(area, Layout::top_down(), select.with("popup-body"));
    body.set_spacing({8, 0});
    std::string filter;
    if (query && query->query) {
        body.add_space(2);
        Ui row = body.child(Rect{body.cursor(), {body.cursor().x + content_w, body.max_rect().max.y}}, Layout::left_to_right(), select);
        SearchFieldOptions so;
        so.width = std::max(content_w - 4, 72.0f);
        so.id = search_source;
        so.text = query->query;
        so.placeholder = query->placeholder;
        so.clear_label = clear_label;
        so.size = theme::ControlSize::small;
        // Asked for before the field runs, so a list that has just opened can take typing at once.
        if (search_focus) ctx.request_focus(search_input_id(search_field_id(select)));
        search_field_widget(row, so);
        // The search row is a separate child Ui, so the height it used is claimed in body by hand;
        // the separator and the list then follow below it.
        body.allocate_space({content_w, row.min_rect().height()});
        body.add_space(3);
        separator_line(body);
        body.add_space(2);
        // Read after the search field has run, so a letter typed in this frame already filters the
        // list below.
        filter = lower_ascii(trim(*query->query));
    }
    const std::vector<SelectEntry> entries = filter_select_options(options, filter);
    // The keys step through enabled options only, while the list still shows the disabled ones
    // that match.
    std::vector<SelectEntry> enabled;
    for (const auto& e : entries)
        if (e.second->enabled) enabled.push_back(e);
    bool moved = false;
    if (!enabled.empty()) {
        // Enter belongs to a focused row (its own click) rather than to the list.
        const Id focus = ctx.focused();
        bool row_focused = false;
        for (const auto& e : entries) row_focused |= focus == row_id(select, e.first);
        // Enter on the option already chosen closes the list but is not a change, so the choice is
        // compared with its earlier value.
        const auto before = selection;
        // Runs before the rows are drawn, so the new choice is highlighted and scrolled into view
        // in this same frame.
        const SelectStep step = step_select_option(ctx, enabled, selection, !row_focused);
        moved = step.moved;
        if (selection != before) changed = true;
        if (step.close) set_popup_open(ctx, select_popup_id(select), false);
    }
    if (!entries.empty()) {
        show_option_rows(body, select, entries, changed, selection, palette, moved || search_focus);
    } else {
        body.add_space(8);
        const auto g = primitives::layout_single_line(ctx, empty_text, detail::regular_font(12));
        const Rect r = body.allocate_space({content_w, g->size.y});
        primitives::paint_galley(body.painter(), g, r.min, palette.text_muted);
        body.add_space(8);
    }
    // Claims the height used by the child, from which MenuPopup::show measures the popup's frame.
    ui.allocate_space({content_w, body.min_rect().height()});
}

}  // namespace

// The button, the rows and the keyboard step all reach the popup's record through this id.
Id select_popup_id(Id select) { return select.with("popup"); }

// Keeps options whose label or description contains the query, ignoring ASCII case and outer
// spaces; an empty query keeps them all. For Red, Green and Blue, " RE " becomes "re" and yields
// indices 0 and 1. The entries point into options, which must outlive the result.
std::vector<SelectEntry> filter_select_options(std::span<const SelectOption> options, std::string_view query) {
    const std::string f = lower_ascii(trim(query));
    std::vector<SelectEntry> out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SelectOption& o = options[i];
        if (f.empty() || lower_ascii(o.label).find(f) != std::string::npos ||
            (o.description && lower_ascii(*o.description).find(f) != std::string::npos))
            out.emplace_back(i, &o);
    }
    return out;
}

// Applies one key to the choice and reports whether it moved or the list should close. Enter is
// looked at first and returns, so an arrow in the same frame is then left alone. take_enter is
// false while a row has the focus, because that row's own click handles Enter.
SelectStep step_select_option(Context& ctx, std::span<const SelectEntry> entries, std::optional<std::size_t>& selection,
                              bool take_enter) {
    SelectStep step;
    if (entries.empty()) return step;
    std::optional<std::size_t> at;
    for (std::size_t p = 0; p < entries.size(); ++p)
        if (selection && entries[p].first == *selection) at = p;
    if (take_enter && input::consume_enter_key(ctx)) {
        // A choice that the filter hides is not among the entries, so Enter takes the first match
        // instead.
        selection = at ? entries[*at].first : entries.front().first;
        step.close = true;
        return step;
    }
    const auto dir = input::consume_vertical_arrow(ctx);
    if (!dir) return step;
    const std::size_t n = entries.size();
    std::size_t next;
    // Wraps at both ends: of three entries, Down from the last gives (2 + 1) % 3 = 0 and Up from
    // the first gives (0 + 3 - 1) % 3 = 2. With no choice among the entries, Down starts at the
    // first and Up at the last.
    if (at) next = *dir > 0 ? (*at + 1) % n : (*at + n - 1) % n;
    else next = *dir > 0 ? 0 : n - 1;
    selection = entries[next].first;
    step.moved = true;
    return step;
}

// Draws one option row and handles its click. Returns true only if the click changed the choice; a
// click on the row already chosen just closes the popup.
bool select_option_list(Ui& ui, Id select, std::size_t index, const SelectOption& o, std::optional<std::size_t>& selection,
                        const Palette& palette, bool /*scroll_into_view: the list keeps the chosen row in view*/) {
    Context& ctx = ui.ctx();
    const float h = row_height(o);
    const float w = ui.available_size().x;
    const Id id = row_id(select, index);
    const Rect rect = ui.allocate_space({w, h});
    Ui scope = ui.child(rect, Layout::left_to_right(), id.with("scope"));
    if (!o.enabled) scope.disable();
    Response r = scope.interact(rect, id, Sense::clicks());
    apply_keyboard_click(ctx, r);
    const bool chosen = selection && *selection == index;
    access::report_widget_access(ctx, r, {access::WidgetKind::selectable_label, o.enabled && ui.enabled(), chosen,
                                          std::string(o.label), {}});
    // Stays false for a row outside the clip rectangle, which is neither measured nor painted and
    // so gets no hover text.
    bool truncated = false;
    if (rect.intersect(ui.clip_rect()).is_positive()) {
        const float k = !o.enabled && ui.enabled() ? detail::disabled_opacity : 1.0f;
        const auto f = [k](Color32 c) { return detail::fade(c, k); };
        const Painter p = ui.painter().with_clip(rect);
        const bool focus = focus_visible(ctx, r);
        if (r.hovered || focus) {
            p.rect_filled(rect, Rounding::same(6), f(palette.accent_soft));
        } else if (chosen) {
            p.rect_filled(rect, Rounding::same(6), f(palette.accent_soft.gamma_multiply(0.55f)));
            const float bar_h = std::max(h - 10, 8.0f);
            p.rect_filled(Rect::from_min_size({rect.min.x + 2.5f - 1.25f, rect.center().y - bar_h / 2}, {2.5f, bar_h}),
                          Rounding::same(2), f(palette.accent));
        }
        if (focus) p.rect_stroke(rect.expand(-0.5f), Rounding::same(5), Stroke{1, palette.accent});
        const Color32 content = f(chosen ? palette.accent_strong : palette.text);
        float x = rect.min.x + 8;
        const float cy = rect.center().y;
        if (o.icon != icon::Icon::None) {
            icon::paint_icon(o.icon, p, Rect::from_min_size({x, cy - 7.5f}, {15, 15}), content);
            x += 22;
        }
        // The 24 points on the right are kept free in each row, chosen or not, so the text does
        // not shift when the check mark appears there.
        const float limit = rect.max.x - 24;
        const Painter clipped = p.with_clip(Rect{rect.min, {limit, rect.max.y}});
        const auto label = primitives::layout_single_line(ctx, o.label, detail::regular_font(13));
        const float room = std::max(limit - x, 8.0f);
        truncated = label->size.x > room;
        if (o.description) {
            const auto desc = primitives::layout_single_line(ctx, *o.description, detail::regular_font(11));
            truncated = truncated || desc->size.x > room;
            primitives::paint_galley(clipped, label, {x, rect.min.y + 5}, content);
            primitives::paint_galley(clipped, desc, {x, rect.min.y + 22}, f(palette.text_muted));
        } else {
            primitives::paint_galley(clipped, label, {x, detail::centred_top(cy, label->size.y)}, content);
        }
        if (chosen)
            icon::paint_icon(icon::Icon::Check, p, Rect::from_min_size({rect.max.x - 13 - 7.25f, cy - 7.25f}, {14.5f, 14.5f}),
                             f(palette.accent_strong));
    }
    bool changed = false;
    if (o.enabled && r.enabled && r.clicked()) {
        // Must be worked out from the old choice, before the next line overwrites it.
        changed = !chosen;
        selection = index;
        // Only the stored flag changes here. MenuPopup::show reads the record again after its
        // content, so the popup is gone from the next frame on.
        set_popup_open(ctx, select_popup_id(select), false);
        consume_activation_keys(ui, r);
    }
    if (truncated) {
        std::string tip(o.label);
        if (o.description) tip += "\n" + std::string(*o.description);
        attach_hover_tooltip(ui, r, tip);
    }
    return changed;
}

void select_option_rows(Ui& ui, Id select, std::span<const SelectEntry> entries, bool& changed,
                        std::optional<std::size_t>& selection, const Palette& palette, bool keyboard_moved) {
    // The spacing must equal the gap that show_option_rows counted between rows.
    ui.set_spacing({ui.spacing().x, row_gap});
    // The call stands left of the || on purpose: with changed first, the rows after a changed one
    // would be skipped and not drawn.
    for (const auto& [index, option] : entries)
        changed = select_option_list(ui, select, index, *option, selection, palette, keyboard_moved) || changed;
}

bool show_select_popup(Ui& ui, Id select, std::optional<SelectSearch> query, std::string_view clear_label,
                       std::string_view empty_text, std::span<const SelectOption> options, std::optional<std::size_t>& selection,
                       bool search_focus, const Palette& palette, float popup_width) {
    bool changed = false;
    theme::with_scoped_theme(ui, palette, ui.style_handle(), [&](Ui& child) {
        select_popup_content(child, select, query, clear_label, empty_text, options, selection, search_focus, palette, popup_width,
                             changed);
    });
    return changed;
}

// Fills in the catalog's texts where the caller gave none. changed is overwritten, not added to,
// and without a selection to write to, a pick lands in a local value and is lost after the call.
void select_popup_body(Ui& ui, const SelectPopupInputs& in, bool& changed) {
    const std::string_view clear = in.clear_label_override ? *in.clear_label_override : i18n::translate(in.catalog, "search.clear");
    const std::string_view empty = in.empty_text_override ? *in.empty_text_override : i18n::translate(in.catalog, "select.empty");
    std::optional<std::size_t> scratch;
    changed = show_select_popup(ui, in.select, in.query, clear, empty, in.options, in.selection ? *in.selection : scratch,
                                in.just_opened, in.palette, in.popup_width);
}

// Draws the button and, while open, its list. The order matters: Escape is settled before the
// search field can see it, the button's keys are used up before the list runs, and the button is
// painted last with the open state that results.
Response select_dropdown(Ui& ui, const SelectOptions& o, std::optional<std::size_t>& choice, std::span<const SelectOption> items) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const bool dark = palette.dark != 0;
    const Id s = ui.make_id(o.id);
    const Id popup = select_popup_id(s);
    const bool enabled = ui.enabled();
    // A control disabled while its list is open would otherwise find it open again once enabled.
    if (!enabled) set_popup_open(ctx, popup, false);
    const theme::ControlMetrics m = theme::control_metrics(o.size, palette);
    const std::uint8_t radius = theme::resolve_control_size(o.size, palette) == theme::ControlSize::large ? 6 : 5;
    const float wanted = o.width && !std::isnan(*o.width) ? *o.width : 180.0f;
    const float width = std::max(std::fmin(ui.available_size().x, wanted), 72.0f);
    Response r = ui.allocate_exact_size({width, m.height}, Sense::clicks(), s);
    // Taken before anything in this call can close the list; the focus decision near the end
    // compares against it.
    const bool was_open = popup_is_open(ctx, popup);
    const i18n::Catalog catalog = i18n::builtin_catalog(i18n::active_language(ctx));

    // Escape closes an open list whose search is empty (a search with text clears first).
    const Id search_input = search_input_id(search_field_id(s));
    // Has to come before the popup's content: the search field also takes Escape when it is empty,
    // but only to give up its focus. During a composition the key is left to the input.
    if (was_open && enabled && (!o.search || !o.search->query || o.search->query->empty()) &&
        !state::load_flag(ctx, search_input.with("ime-composition")) && input::consume_plain_key(ctx, Key::escape)) {
        set_popup_open(ctx, popup, false);
        ctx.request_focus(s);
    }
    const bool open_now = popup_is_open(ctx, popup);
    // While the list is open, Enter belongs to it; Space still toggles.
    if (!open_now) {
        apply_keyboard_click(ctx, r);
    } else if (r.has_focus && ctx.input([](InputState& in) {
                   return std::ranges::any_of(in.events(), [](const Event& e) {
                       const auto* k = std::get_if<KeyEvent>(&e);
                       return k && k->pressed && k->key == Key::space && !k->modifiers.ctrl && !k->modifiers.command;
                   });
               })) {
        // Sets the click by hand, since apply_keyboard_click is skipped while the list is open;
        // the toggle below then closes it.
        r.clicked_by[0] = true;
    }

    // The button's text and icon are read before the popup runs, so a pick made in it shows on the
    // button from the next call.
    std::string_view text;
    icon::Icon shown_icon = o.icon;
    // An index past the end, as after the items have shrunk, counts as no value and shows the
    // prompt.
    const bool has_value = choice && *choice < items.size();
    if (has_value) {
        text = items[*choice].label;
        if (items[*choice].icon != icon::Icon::None) shown_icon = items[*choice].icon;
    } else {
        text = o.prompt ? *o.prompt : i18n::translate(catalog, "select.prompt");
    }
    access::report_widget_access(ctx, r, {access::WidgetKind::combo_box, enabled, {},
                                          o.access_name ? std::string(*o.access_name) + ": " + std::string(text) : std::string(text), {}});

    consume_activation_keys(ui, r);  // the Enter that opened the list must not also pick in it
    const bool opening = enabled && r.clicked() && !open_now;
    // Drops the search text of an earlier visit, so the list opens unfiltered.
    if (opening && o.search && o.search->query) o.search->query->clear();
    const float screen_w = ctx.viewport().inner_rect.width();
    // The list is at least 220 wide by default, even under a narrower button, and leaves 24 points
    // of the screen free. A button of 180 gives 220; on a screen 200 wide the cap is 176. The cap
    // itself does not fall below 140.
    const float popup_w = std::min(o.popup_width ? *o.popup_width : std::max(width, 220.0f), std::max(screen_w - 24, 140.0f));

    bool changed = false;
    if (enabled) {
        const MenuPopup menu = open_popup_on_activate(ctx, r, popup, r.clicked() ? PopupRequest::toggle : PopupRequest::keep);
        PopupFrame frame;
        frame.fill = palette.surface;
        frame.stroke = {1, palette.border};
        frame.radius = 10;
        frame.margin = 5;
        frame.shadow_offset = dark ? Vec2{0, 18} : Vec2{0, 14};
        frame.shadow_blur = dark ? 44 : 36;
        frame.shadow_color = Color32::premultiplied(0, 0, 0, dark ? 168 : 36);
        bool closed_inside = false;
        const auto shown = menu.show(ui, popup_w, frame, [&](Ui& pui) {
            SelectPopupInputs in;
            in.select = s;
            in.query = o.search;
            in.empty_text_override = o.empty_text;
            in.clear_label_override = o.clear_label;
            in.catalog = catalog;
            in.options = items;
            in.selection = &choice;
            in.just_opened = opening;
            in.palette = palette;
            in.popup_width = popup_w;
            select_popup_body(pui, in, changed);
            // Read inside the content, before MenuPopup::show looks for Escape, so it tells a pick
            // in the list from the other ways of closing.
            closed_inside = !popup_is_open(ctx, popup);
        });
        if (shown) {
            const std::uint8_t a = dark ? 24 : 150;
            primitives::paint_top_highlight(Painter(ctx, popup_layer(popup), ctx.viewport().inner_rect), *shown,
                                            primitives::CornerRadius::same(10), Color32::premultiplied(a, a, a, a));
        }
        // Back to the button after a pick or Escape; a press elsewhere keeps what it focused.
        const bool pressed = ctx.input([](InputState& in) { return in.pointer_pressed_this_pass(PointerButton::primary); });
        if (was_open && !popup_is_open(ctx, popup) && (closed_inside || !pressed)) ctx.request_focus(s);
    }
    if (r.rect.intersect(ui.clip_rect()).is_positive())
        paint_select_field(ui, r.rect, s, palette, radius, m.text_size, popup_is_open(ctx, popup), r.hovered,
                           focus_visible(ctx, r), has_value, shown_icon, text);
    if (changed) r.mark_changed();
    return r;
}

// Variant for callers whose index is always set. An index past the end is pulled to the last item,
// so 7 with three items becomes 2; that correction is written back and marked as a change even
// without a click. With no items the index stays as it is.
Response select_index(Ui& ui, const SelectOptions& o, std::size_t& index, std::span<const SelectOption> items) {
    std::optional<std::size_t> choice;
    if (!items.empty()) choice = std::min(index, items.size() - 1);
    Response r = select_dropdown(ui, o, choice, items);
    if (choice && *choice != index) {
        index = *choice;
        r.mark_changed();
    }
    return r;
}

}  // namespace zelo_kit::components
