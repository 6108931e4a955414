/*
 * Draws menu rows, separators and the buttons that open menus, and decides when each popup is
 * open, where it stands and how it is measured. menu_popup_button works out from the surrounding
 * scope whether it is a bar title, a lone button or a submenu row, updates the open state, and
 * shows the popup through show_popup_area, which runs the contents inside a new scope. Rows read
 * that scope to register themselves and report their width. Sizes are kept in memory per popup,
 * and a popup without a recent one is laid out off screen and the pass repeated.
 */
#include "zelo-kit/menu/behavior_menu.hpp"

#include <algorithm>
#include <cmath>

#include "ui-toolkit/area.hpp"
#include "zelo-kit/animation/transition.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"
#include "ui-toolkit/menu_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::menu {

using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Stroke;
using ui_toolkit::Vec2;
using ui_toolkit::text::FontFamily;
using ui_toolkit::text::FontId;

namespace {

constexpr float popup_padding = 4;
constexpr float popup_rounding = 8;
constexpr float popup_gap = 2;
// Far enough away that nothing of a popup laid out for measuring can be seen.
const Vec2 offscreen{-100000, -100000};

// The size a popup had when it was last shown, and the pass it was shown in.
struct PopupMeasure {
    Vec2 size{};
    std::uint64_t pass = 0;
};
Id measure_key(Id popup) { return popup.with("zelo-menu-measure"); }

// The frame in which a click or key last toggled a popup, and whether it opened it.
struct ToggleFrame {
    std::uint64_t frame = 0;
    bool opened = false;
};

// Halves alpha together with the colour channels, which premultiplied colours need to stay valid.
// (200, 100, 50, 255) becomes (100, 50, 25, 127), the same colour at about half the opacity.
Color32 halve(Color32 c) { return Color32::premultiplied(c.r / 2, c.g / 2, c.b / 2, c.a / 2); }

FontId label_font() { return FontId{13, FontFamily::proportional()}; }
FontId shortcut_font() { return FontId{12, FontFamily::proportional()}; }

// Enter or Space on the focused row, without modifiers.
bool take_key_activation(Context& ctx, const ui_toolkit::Response& r) {
    if (!r.enabled || !r.has_focus || !window_focused(ctx)) return false;
    // Enter is tried first, and if it is found Space stays in the input.
    return consume_menu_key(ctx, ui_toolkit::Key::enter) || consume_menu_key(ctx, ui_toolkit::Key::space);
}

void report_menu_item(Context& ctx, const ui_toolkit::Response& r, std::string_view label, std::optional<bool> checked,
                      std::string_view shortcut, Id parent) {
    ctx.access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::menu_item;
            n.rect = r.rect;
            n.enabled = r.enabled;
            n.selected = checked;
            n.label = std::string(label);
            if (!shortcut.empty()) n.description = std::string(shortcut);
            n.focused = r.has_focus;
            // Without a parent given here, the node stays under the one the response carries.
            if (!parent.is_null()) n.parent = parent;
        },
        r.access_parent);
}

// The hover amount of a row, eased over 0.1 s.
float row_hover(Ui& ui, const Palette& palette, Id id, bool lit) {
    return animation::animate_value(animation::hover_fade, ui.ctx(), id.with("hover"), lit ? 1.0f : 0.0f,
                                    palette.reduced_motion != 0, false)
        .value;
}

struct RowLook {
    std::string_view label;
    std::string shortcut;
    std::string_view trailing;  // the submenu arrow
    Icon icon = no_icon;
    bool danger = false, attention = false;
};

// Paints a row's hover fill, focus ring, icon, label and right-aligned text.
void paint_row(Ui& ui, const Palette& palette, const ui_toolkit::Response& r, const RowLook& look, float hover,
               const primitives::GalleyRef& label, const primitives::GalleyRef& right) {
    const ui_toolkit::Painter p = ui.painter();
    const bool enabled = ui.enabled() && r.enabled;
    const Color32 text = row_label_color(palette, enabled, look.danger, look.attention);
    const Color32 muted = row_shortcut_color(palette, enabled);
    // Painted back to front: the fill comes before the ring, icon and texts, which would otherwise
    // be covered by it.
    if (hover > 0) {
        const Rect h{{r.rect.min.x + 4, r.rect.min.y + 1}, {r.rect.max.x - 4, r.rect.max.y - 1}};
        p.rect_filled(h, Rounding::same(6), row_hover_fill(palette, look.attention, hover));
    }
    if (r.has_focus && window_focused(ui.ctx())) {
        const Rect f = r.rect.expand(-0.5f);
        p.rect_stroke(f, Rounding::same(4), Stroke{1, palette.accent});
    }
    const float cy = r.rect.center().y;
    // The icon takes the space from 7 to 23 units and the label starts at 30, whether or not there
    // is an icon, so the labels of a menu line up.
    if (look.icon != no_icon) icon::paint_icon(look.icon, p, Rect::from_min_size({r.rect.min.x + 7, cy - 8}, {16, 16}), text);
    if (label) primitives::paint_galley(p, label, {r.rect.min.x + 30, std::round(cy - label->size.y / 2)}, text);
    // Placed from the right edge by the text's own width, so shortcuts of different length end at
    // the same point.
    if (right) primitives::paint_galley(p, right, {r.rect.max.x - 9 - right->size.x, std::round(cy - right->size.y / 2)}, muted);
}

// The submenu arrow "⏵" as a small triangle: no font the kit installs carries the glyph.
constexpr float submenu_arrow_width = 7;
// It points to the side the submenu opens on.
void paint_submenu_arrow(Ui& ui, const Palette& palette, const ui_toolkit::Response& r, bool opens_left) {
    const float right = r.rect.max.x - 9, left = right - submenu_arrow_width, cy = r.rect.center().y;
    ui_toolkit::PathShape tri;
    if (opens_left) tri.points = {{right, cy - 4.5f}, {left, cy}, {right, cy + 4.5f}};
    else tri.points = {{left, cy - 4.5f}, {right, cy}, {left, cy + 4.5f}};
    tri.closed = true;
    tri.fill = row_shortcut_color(palette, ui.enabled() && r.enabled);
    ui.painter().add(std::move(tri));
}

Id menu_ui_navigation(const Context& ctx) {
    const auto mui = current_menu_ui(ctx);
    // A null id means there is no menu scope around the caller.
    return mui ? navigation_id(mui->id) : Id{};
}

}  // namespace

// A popup takes over the whole palette. A compact row changes only its horizontal spacing and
// hover fill and keeps the rest of the surrounding style.
void MenuStyleModifier::apply(ui_toolkit::Style& style) const {
    if (kind == MenuStyleKind::popup) {
        apply_menu_popup_style(style, palette);
    } else {
        style.item_spacing.x = 1;
        style.widget_hover_fill = palette.hover;
    }
}

void apply_menu_popup_style(ui_toolkit::Style& style, const Palette& palette) {
    theme::apply_palette_to_visuals(palette, style);
    style.item_spacing = {8, 0};
}

StyleModifier compact_row_style_modifier(const Palette& palette) {
    return std::make_shared<const MenuStyleModifier>(MenuStyleModifier{palette, MenuStyleKind::compact_row});
}
StyleModifier menu_style_modifier(const Palette& palette) {
    return std::make_shared<const MenuStyleModifier>(MenuStyleModifier{palette, MenuStyleKind::popup});
}

Color32 row_label_color(const Palette& palette, bool ui_enabled, bool danger, bool attention) {
    // The order is the precedence: a disabled row is muted even if it is marked as danger, and
    // danger wins over attention.
    if (!ui_enabled) return halve(palette.text_muted);
    if (danger) return palette.danger;
    if (attention) return palette.dark ? Color32::rgb(251, 146, 60) : Color32::rgb(194, 65, 12);
    return palette.text;
}

Color32 row_shortcut_color(const Palette& palette, bool ui_enabled) {
    return ui_enabled ? palette.text_muted : halve(palette.text_muted);
}

Color32 row_hover_fill(const Palette& palette, bool attention, float hover) {
    const float h = std::clamp(hover, 0.0f, 1.0f);
    if (attention) {
        // Alpha follows the eased hover amount: 0.5 gives 17, a full hover 34.
        const float a = std::clamp(std::floor(h * 34.0f), 0.0f, 255.0f);
        return Color32::from_unmultiplied(245, 158, 11, static_cast<std::uint8_t>(a));
    }
    // One factor for all four channels keeps the premultiplied colour consistent. Adding 0.5
    // before truncating rounds to nearest: 101 at half hover gives 50.5, then 51.
    const auto scale = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(std::trunc(float(c) * h + 0.5f), 0.0f, 255.0f));
    };
    const Color32 s = palette.accent_soft;
    return Color32::premultiplied(scale(s.r), scale(s.g), scale(s.b), scale(s.a));
}

float row_desired_width(float label_width, float shortcut_width) {
    // A label of 100 and a shortcut of 40 ask for 204 units, unless min_row_width is larger.
    const float w = label_width + shortcut_width + 64;
    return w > min_row_width ? w : min_row_width;
}

// Filled by position, so the values must follow the order of MenuItem's members.
MenuItem menu_label(std::string_view text) { return MenuItem{std::string(text), std::nullopt, true, false, false, false, no_icon}; }

RowResponse show_menu_row(Ui& ui, bool enabled, MenuItem item) {
    // Inside an interface that is already disabled the row needs no scope of its own.
    if (enabled || !ui.enabled()) return menu_item(ui, std::move(item));
    RowResponse out;
    // The scope confines disable() to this one row; the rows after it stay usable.
    ui.scope([&](Ui& dim) {
        dim.disable();
        out = menu_item(dim, std::move(item));
    });
    return out;
}

void register_row_in_menu(Ui& ui, const ui_toolkit::Response& row) {
    Context& ctx = ui.ctx();
    // Rows drawn outside a menu popup have no list to join and are skipped.
    if (!inside_menu_popup(ctx)) return;
    register_menu_row(ctx, menu_ui_navigation(ctx), ctx.pass_nr(), row);
}

RowResponse menu_item(Ui& ui, MenuItem item) {
    if (!item.enabled) {
        // Must be reset before the call: show_menu_row comes back to menu_item, and an item still
        // marked disabled would send the two calling each other without end.
        item.enabled = true;
        return show_menu_row(ui, false, std::move(item));
    }
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const ui_toolkit::Painter painter = ui.painter();
    const auto label = primitives::layout_text(painter, item.label, label_font());
    const std::string shortcut = item.shortcut ? primitives::format_shortcut_text(*item.shortcut) : std::string();
    const auto right = shortcut.empty() ? nullptr : primitives::layout_text(painter, shortcut, shortcut_font());
    const float desired = row_desired_width(label ? label->size.x : 0, right ? right->size.x : 0);
    const bool in_menu = inside_menu_popup(ctx);
    // Reports the width this row needs; run_menu_list takes the largest of them once all the rows
    // have run. A width that is not finite is held back so that it cannot spoil the common one.
    if (in_menu && std::isfinite(desired)) set_menu_highlight(ctx, menu_ui_navigation(ctx), ctx.pass_nr(), desired);
    const float available = ui.available_size().x;
    // A row fills the menu but never gets narrower than its text needs; an undefined available
    // width falls back to the desired one.
    const float width = std::isnan(available) ? desired : std::max(desired, available);
    RowResponse r;
    static_cast<ui_toolkit::Response&>(r) = ui.allocate_exact_size({width, row_height}, ui_toolkit::Sense::clicks());
    r.key_activated = take_key_activation(ctx, r);
    // Registers before the clip test below, so a row scrolled out of view can still be reached
    // with the arrow keys.
    register_row_in_menu(ui, r);
    // An unchecked item reports no selected state at all rather than false.
    report_menu_item(ctx, r, item.label, item.checked ? std::optional<bool>(true) : std::nullopt, shortcut, Id{});
    // Resting the pointer on a plain row closes a submenu open beside it.
    if (in_menu && r.hovered && pointer_moved(ctx)) {
        // This needs movement in the current pass, so a pointer merely lying on a row does not
        // shut a submenu opened from the keyboard.
        if (const auto mui = current_menu_ui(ctx)) clear_open_item(ctx, mui->id);
    }
    if (!r.rect.intersect(ui.clip_rect()).is_positive()) return r;
    const bool lit = r.hovered || (r.has_focus && window_focused(ctx));
    const float hover = row_hover(ui, palette, r.id, lit && r.enabled);
    // The check mark takes the place of the item's own icon, as there is room for only one.
    RowLook look{item.label, shortcut, {}, item.checked ? check_icon : item.icon, item.danger, item.attention};
    paint_row(ui, palette, r, look, hover, label, right);
    return r;
}

void menu_separator(Ui& ui) {
    const float w = ui.available_size().x;
    // Without a finite width to fill, the line takes the least width of a row.
    const Rect r = ui.allocate_space({std::isfinite(w) ? w : min_row_width, 7});
    const Palette palette = theme::current_theme(ui);
    ui.painter().line({r.min.x + 6, r.center().y}, {r.max.x - 6, r.center().y},
                      Stroke{1, palette.border.gamma_multiply(0.55f)});
}

float menu_popup_width(const Context& ctx, Id popup) { return state::menu_popup_width(ctx, navigation_id(popup)); }

void menu_popup_content(Ui& ui, const Palette& palette, const MenuScope& scope, const MenuContents& contents) {
    // The menu style goes onto a copy, so that it stays within this popup.
    auto style = std::make_shared<ui_toolkit::Style>(ui.style());
    apply_menu_popup_style(*style, palette);
    ui.set_style(style);
    ui.set_spacing(style->item_spacing);
    // The width settled in an earlier pass; this pass's rows can only correct it for the next one.
    const float width = menu_popup_width(ui.ctx(), scope.popup);
    // Open-ended downwards, so the rows decide how tall the menu gets.
    Ui column = ui.child(Rect::from_min_size(ui.cursor(), {width, std::numeric_limits<float>::infinity()}),
                         ui_toolkit::Layout::top_down());
    column.set_spacing(style->item_spacing);
    contents(column, scope);
    // The child column does not advance the outer cursor, so its space is claimed here. The larger
    // width wins, so a row wider than the settled width still fits inside the popup.
    ui.allocate_space(Vec2{std::max(width, column.min_rect().width()), column.min_rect().height()});
}

void measure_switched_menu(Ui& ui, BarSwitchRecord switch_record, const Palette& palette, const MenuScope& scope,
                           const MenuContents& contents) {
    Context& ctx = ui.ctx();
    const auto mui = current_menu_ui(ctx);
    const bool sizing = mui && mui->sizing;
    // A menu opened by hovering along the bar has no current size in its sizing pass, so the pass
    // is repeated before anything is shown.
    if (switch_record.code == BarSwitch::done && sizing) ctx.request_discard("measure the newly hovered menu");
    theme::with_scoped_theme(ui, palette, ui.style_handle(),
                             [&](Ui& scoped) { menu_popup_content(scoped, palette, scope, contents); });
}

// Returns the popup's top left corner. With a screen from 0 to 800, a parent from 500 to 700 and a
// submenu 150 wide, x is first 702; as 852 exceeds 800 it flips to 500 - 2 - 150 = 348.
ui_toolkit::Vec2 place_menu_popup(Rect anchor, Rect parent_menu, Vec2 size, Rect screen, bool submenu) {
    Vec2 pos;
    if (submenu) {
        // Raised by the popup's padding so that its first row is level with the row that opened
        // it.
        pos = {parent_menu.max.x + popup_gap, anchor.min.y - popup_padding};
        if (pos.x + size.x > screen.max.x) pos.x = parent_menu.min.x - popup_gap - size.x;
    } else {
        pos = {anchor.min.x, anchor.max.y + popup_gap};
    }
    // The right and bottom edges are corrected first and the left and top last, so a popup larger
    // than the screen keeps its beginning visible.
    if (pos.x + size.x > screen.max.x) pos.x = screen.max.x - size.x;
    if (pos.x < screen.min.x) pos.x = screen.min.x;
    if (pos.y + size.y > screen.max.y) pos.y = screen.max.y - size.y;
    if (pos.y < screen.min.y) pos.y = screen.min.y;
    return pos;
}

namespace {

struct PopupFrame {
    Id popup{};
    Rect anchor{};
    Rect parent_menu{};
    bool submenu = false;
    std::string_view title;
    Id access_parent{};
};

// Shows a menu popup in its own foreground layer. A popup not shown in the previous pass is
// first laid out out of sight and the pass repeated, so it never shows at a provisional size.
Rect show_popup_area(Context& ctx, const Palette& palette, const PopupFrame& frame, const std::function<void(Ui&)>& body) {
    const std::uint64_t pass = ctx.pass_nr();
    const auto measure = ctx.memory_get<PopupMeasure>(measure_key(frame.popup));
    // A size from the previous pass, or from an earlier run of this one, is good enough. An older
    // one is measured again, as the contents may have changed while the popup was shut.
    const bool sizing = !measure || measure->pass + 1 < pass;
    ui_toolkit::mark_menu_visible(ctx, frame.popup);
    const Rect screen = ctx.viewport().inner_rect;
    const Vec2 pos = sizing ? offscreen : place_menu_popup(frame.anchor, frame.parent_menu, measure->size, screen, frame.submenu);
    ui_toolkit::Area area;
    area.id = frame.popup;
    area.order = ui_toolkit::Order::foreground;
    area.pos = pos;
    area.fill = palette.surface;
    area.rounding = popup_rounding;
    area.padding = popup_padding;
    area.shadow = Color32::premultiplied(0, 0, 0, palette.dark ? 90 : 40);
    Rect rect;
    {
        // Tells everything in the body which popup it is in and whether this pass is only for
        // measuring; run_menu_list reads both.
        MenuUiScope menu_ui(ctx, MenuUi{frame.popup, MenuUiKind::menu, sizing, nullptr, nullptr});
        rect = area.show(ctx, [&](Ui& ui) {
                       ctx.access_node(frame.popup, [&](ui_toolkit::AccessNode& n) {
                           n.kind = ui_toolkit::AccessKind::menu;
                           n.label = std::string(frame.title);
                           if (!frame.access_parent.is_null()) n.parent = frame.access_parent;
                       });
                       body(ui);
                   }).rect;
    }
    // Drawn after the body on the popup's own layer, so the border lies over the rows. Clipping to
    // the screen keeps the stroke from being cut at the popup's edge.
    ui_toolkit::Painter(ctx, popup_layer(frame.popup), screen)
        .rect_stroke(rect.expand(-0.5f), Rounding::same(popup_rounding), Stroke{1, palette.border});
    // Stored with this pass's number, so the repeated pass finds it and places the popup for real.
    ctx.memory_put(measure_key(frame.popup), PopupMeasure{rect.size(), pass});
    // If the contents have already asked for a repeat, that one serves this purpose as well.
    if (sizing && !ctx.will_discard()) ctx.request_discard("measure the menu popup");
    return rect;
}

// The parent popup's frame around a submenu row, from the row and the popup's padding.
Rect parent_menu_of(const Context& ctx, const MenuScope& scope, Rect row) {
    const auto parent_rect = ctx.memory_get<PopupMeasure>(measure_key(scope.parent_popup));
    Rect parent_menu = row;
    // Only the parent's size is remembered, so its position comes from the row. A row starting at
    // 104 in a parent 200 wide gives 100 to 300. Without a size, the row stands in for its menu.
    if (parent_rect) {
        parent_menu.min.x = row.min.x - popup_padding;
        parent_menu.max.x = parent_menu.min.x + parent_rect->size.x;
    }
    return parent_menu;
}

// Where the submenu of a row opens: by its measured size, or, before it was ever shown, as
// if it were as wide as its parent.
bool submenu_opens_left(const Context& ctx, const MenuScope& scope, Rect row) {
    const Rect parent = parent_menu_of(ctx, scope, row);
    const auto measure = ctx.memory_get<PopupMeasure>(measure_key(scope.popup));
    const Vec2 size = measure ? measure->size : Vec2{parent.width(), 0};
    // Asks the same function that places the submenu, so the arrow and the popup agree on the
    // side.
    return place_menu_popup(row, parent, size, ctx.viewport().inner_rect, true).x < parent.min.x;
}

// A primary press this pass outside every popup of the open chain and outside the button.
bool pressed_outside_chain(Context& ctx, Id root_popup, Rect button) {
    // Positions are copied out first, and the layers are looked up once the input call has ended.
    const auto presses = ctx.input([](ui_toolkit::InputState& in) {
        std::vector<Vec2> out;
        for (const auto& e : in.pointer_button_events())
            if (e.pressed && e.button == ui_toolkit::PointerButton::primary) out.push_back(e.pos);
        return out;
    });
    if (presses.empty()) return false;
    std::vector<Id> chain;
    // Follows the open submenus from the top-level popup down and stops at an id already met, so a
    // loop in the stored state cannot hang it.
    for (Id id = root_popup; !id.is_null() && std::ranges::find(chain, id) == chain.end();
         id = open_item_of(ctx, id).value_or(Id{}))
        chain.push_back(id);
    for (const Vec2 p : presses) {
        // A press on the button itself is left to the toggle code; treating it as outside would
        // close the menu before the click is handled.
        if (button.contains(p)) continue;
        const auto layer = ctx.layer_at(p);
        // Being over some foreground layer is not enough; it must belong to this chain, so a press
        // in an unrelated popup counts as outside.
        const bool inside = layer && layer->order == ui_toolkit::Order::foreground && std::ranges::find(chain, layer->id) != chain.end();
        if (!inside) return true;
    }
    return false;
}

}  // namespace

void paint_menu_button_focus(Ui& ui, const ui_toolkit::Response& button, const Palette& palette, bool was_open) {
    Context& ctx = ui.ctx();
    // Closing the menu with a click gives the focus up, so no ring is left on the title
    // afterwards.
    if (was_open && button.clicked()) ctx.surrender_focus(button.id);
    if (window_focused(ctx) && ctx.has_focus(button.id) && !button.hovered)
        ui.painter().rect_stroke(button.rect.expand(-0.75f), Rounding::same(5), Stroke{1, palette.accent_strong});
}

// Works in a fixed order: identify the scope, draw the button, register it, turn keys and bar
// requests into open state, then show the popup. Each step uses results of the earlier ones, above
// all was_open, which is the state before this pass changes anything.
MenuButtonResult menu_popup_button(Ui& ui, std::string_view label, const MenuContents& contents) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const auto mui = current_menu_ui(ctx);
    const bool submenu = mui && mui->kind == MenuUiKind::menu;
    MenuScope scope;
    if (submenu) {
        scope.parent_popup = mui->id;
        // The bar is not in scope inside a popup, so its id comes from the record of the parent
        // menu. That is how Left and Right still find the bar from a nested menu.
        scope.bar = Id(load_menu_navigation(ctx, mui->id).value_or(MenuNavigationState{}).bar);
    } else if (mui && mui->kind == MenuUiKind::bar) {
        scope.bar = mui->id;
    }
    // Asked for before the space is allocated, because the popup's id and open state depend on it.
    // Both allocations below get this same id.
    scope.button = ui.next_auto_id();
    scope.popup = submenu ? submenu_popup_id(scope.button) : top_level_popup_id(scope.button);
    const bool was_open = submenu ? open_item_of(ctx, scope.parent_popup) == scope.popup : popup_is_open(ctx, scope.popup);

    // The button.
    RowResponse r;
    const ui_toolkit::Painter painter = ui.painter();
    if (submenu) {
        const auto galley = primitives::layout_text(painter, label, label_font());
        // The arrow's width takes the place of a shortcut, so submenu rows and plain rows follow
        // one width rule.
        const float desired = row_desired_width(galley ? galley->size.x : 0, submenu_arrow_width);
        set_menu_highlight(ctx, navigation_id(scope.parent_popup), ctx.pass_nr(), desired);
        const float available = ui.available_size().x;
        static_cast<ui_toolkit::Response&>(r) = ui.allocate_exact_size(
            {std::isnan(available) ? desired : std::max(desired, available), row_height}, ui_toolkit::Sense::clicks(), scope.button);
        r.key_activated = take_key_activation(ctx, r);
        report_menu_item(ctx, r, label, std::nullopt, {}, Id{});
        if (r.rect.intersect(ui.clip_rect()).is_positive()) {
            const bool lit = r.hovered || (r.has_focus && window_focused(ctx));
            // While its submenu is open the row stays fully lit, without easing, even if the
            // pointer is in the submenu.
            const float hover = was_open ? 1.0f : row_hover(ui, palette, r.id, lit && r.enabled);
            // No right-hand text is passed; the arrow is drawn separately below as a shape.
            paint_row(ui, palette, r, RowLook{label, {}, "\u23F5", no_icon}, hover, galley, nullptr);
            paint_submenu_arrow(ui, palette, r, submenu_opens_left(ctx, scope, r.rect));
        }
    } else {
        const auto font = ui.style().font(ui_toolkit::TextStyle::button);
        const auto galley = primitives::layout_text(painter, label, FontId{13, font.family});
        const Vec2 size{(galley ? galley->size.x : 0) + 14, 26};
        static_cast<ui_toolkit::Response&>(r) = ui.allocate_exact_size(size, ui_toolkit::Sense::clicks(), scope.button);
        r.key_activated = take_key_activation(ctx, r);
        ctx.access_node(
            r.id,
            [&](ui_toolkit::AccessNode& n) {
                n.kind = ui_toolkit::AccessKind::menu_item;
                n.label = std::string(label);
                n.rect = r.rect;
                n.enabled = r.enabled;
                n.expanded = was_open;  // a top-level menu: open or shut, not checked
                if (!scope.bar.is_null()) n.parent = scope.bar;
            },
            r.access_parent);
        const bool selected = was_open && ui.enabled();
        const bool focused_closed = !was_open && r.has_focus && window_focused(ctx) && !r.hovered;
        Color32 fill = Color32::transparent();
        if (selected) fill = palette.accent_soft;
        else if (r.hovered && !focused_closed) fill = palette.hover;
        const ui_toolkit::Painter p = ui.painter();
        if (!fill.is_transparent()) p.rect_filled(r.rect, Rounding::same(5), fill);
        if (selected) p.rect_stroke(r.rect.expand(-0.5f), Rounding::same(5), Stroke{1, palette.accent_strong});
        const Color32 text = ui.enabled() ? palette.text : halve(palette.text_muted);
        if (galley) primitives::paint_galley(p, galley, {r.rect.min.x + 7, std::round(r.rect.center().y - galley->size.y / 2)}, text);
    }

    // Registration and requests of the bar.
    if (submenu) {
        register_row_in_menu(ui, r);
    } else {
        // A title disabled while its menu is open takes the menu down with it.
        if (!r.enabled) close_popup(ctx, scope.popup);
        if (!scope.bar.is_null()) {
            register_menu_bar_entry(ctx, scope.bar, r);
            ctx.memory_write([&](ui_toolkit::Memory& m) {
                // Adds to the list run_menu_bar started for this pass, which becomes the hit areas
                // for hovering in the next one.
                m.update<std::vector<std::pair<std::uint64_t, Rect>>>(bar_navigation_id(scope.bar).with("rects-building"), {},
                                                                      [&](auto& v) { v.emplace_back(r.id.value(), r.rect); });
            });
        }
    }
    // The request is asked for last, so a disabled title or a submenu row never takes it.
    bool open = !scope.bar.is_null() && !submenu && r.enabled && take_menu_bar_open_request(ctx, scope.bar, submenu, scope.button);
    const bool keyboard_activated = r.key_activated && !r.clicked();
    // Right on the row of a submenu that is already open (it has no enabled row to take the
    // focus) is left to that submenu's list, which moves on along the bar.
    const MenuMove move = submenu && was_open ? MenuMove::first : open_menu_by_key(ui, r, submenu, open);
    // Has to come before the popup is shown: its list reads the pending move from the record as it
    // starts.
    if ((keyboard_activated && !was_open) || open) set_menu_keyboard_mode(ctx, navigation_id(scope.popup), move);
    apply_key_open(ui, r, submenu, scope.popup, open);

    BarSwitchRecord switch_record;
    if (!submenu && !scope.bar.is_null() && r.enabled) {
        const BarSwitchRecord bar_switch = menu_bar_switch_of(ctx, scope.bar);
        // The bar's record names one target, and the other titles carry on as if no switch were
        // happening.
        if (bar_switch.target == scope.button) switch_record = bar_switch;
    }

    // Pointer and activation rules of the popup's open state.
    bool shown = false;
    if (submenu) {
        const bool clicked = r.clicked() || keyboard_activated;
        // Hovering opens a submenu only while the pointer moves, so moving through the rows by
        // keyboard is not undone by a pointer lying on one.
        if (r.enabled && (clicked || (r.hovered && pointer_moved(ctx)))) set_parent_open_item(ctx, scope.popup);
        if (keyboard_activated && !was_open) {
            ui_toolkit::mark_menu_visible(ctx, scope.popup);
            set_parent_open_item(ctx, scope.popup);
        }
        const auto sub_nav = load_menu_navigation(ctx, scope.popup);
        // Leaves the submenu undrawn without clearing the parent's open item. Opening, activating
        // or clicking the row in this pass overrides it.
        const bool suppressed = !open && !keyboard_activated && !r.clicked() && pointer_still(ctx) && sub_nav && sub_nav->pointer;
        // Looked up again, because the lines above may have made this submenu the open one.
        const bool is_open = r.enabled && open_item_of(ctx, scope.parent_popup) == scope.popup;
        if (is_open && !suppressed) {
            if (r.clicked() || r.is_pointer_button_down_on) ctx.move_to_top(popup_layer(scope.popup));
            show_popup_area(ctx, palette, PopupFrame{scope.popup, r.rect, parent_menu_of(ctx, scope, r.rect), true, label, r.id},
                            [&](Ui& pui) { measure_switched_menu(pui, {}, palette, scope, contents); });
            shown = true;
            // Runs after the contents, so it sees the submenu's record as this pass left it.
            keep_keyboard_submenu_open(ui, scope.popup, keyboard_activated, was_open);
        }
    } else {
        const bool toggled = r.enabled && (r.clicked() || keyboard_activated);
        // A repeated pass sees the frame's click again: toggle once per frame.
        if (toggled && ctx.memory_get<ToggleFrame>(scope.popup.with("zelo-menu-toggle")).value_or(ToggleFrame{}).frame != ctx.frame_nr()) {
            ctx.memory_put(scope.popup.with("zelo-menu-toggle"), ToggleFrame{ctx.frame_nr(), !was_open});
            // Decided by the state before this pass, so activating the title of an open menu shuts
            // it.
            if (was_open) close_popup(ctx, scope.popup);
            else open_popup_now(ctx, scope.popup);
        }
        // A menu about to be opened after the contents, but never measured, is laid out now while
        // the old one is still open. Having no size, it goes off screen.
        const bool premeasure = switch_record.code == BarSwitch::deferred &&
                                !ctx.memory_get<PopupMeasure>(measure_key(scope.popup)).has_value();
        if (r.enabled && (popup_is_open(ctx, scope.popup) || premeasure)) {
            // A click that toggled the menu is not also judged as a press outside it.
            if (!toggled && popup_is_open(ctx, scope.popup) && pressed_outside_chain(ctx, scope.popup, r.rect)) {
                close_popup(ctx, scope.popup);
            } else {
                if (keyboard_activated) ctx.move_to_top(popup_layer(scope.popup));
                // Remembered because a row chosen in the contents can close the menu; the
                // comparison below moves the focus only if nothing else has moved it.
                const Id focus_before = ctx.focused();
                show_popup_area(ctx, palette, PopupFrame{scope.popup, r.rect, r.rect, false, label, r.id},
                                [&](Ui& pui) { measure_switched_menu(pui, switch_record, palette, scope, contents); });
                shown = true;
                // A row chosen from the keyboard closed the menu under its focus: the keyboard goes
                // on from the menu's title, not from nowhere.
                if (!popup_is_open(ctx, scope.popup) && !focus_before.is_null() && focus_before != scope.button &&
                    ctx.focused() == focus_before && ctx.focus_visible(focus_before) && !open_popup(ctx))
                    focus_menu_item(ctx, scope.button);
            }
        }
        // Checked anew, as the popup may have closed during this pass. An open title has its own
        // outline and needs no ring.
        if (!popup_is_open(ctx, scope.popup)) paint_menu_button_focus(ui, r, palette, was_open);
    }
    // The second value says whether the contents ran in this pass, which includes a popup laid out
    // only for measuring.
    return {r, shown};
}

}  // namespace zelo_kit::menu
