/*
 * Shows two panes with a movable divider and keeps the primary pane's size in the caller's stored
 * value. In each pass show_split_pane clamps that size to the room available, lets a drag, then
 * the keys, then an assistive request change it, and only then lays out the panes, so they follow
 * in the same pass. Between passes a drag lives in the kit state as an anchor under the divider's
 * id. Sizes run along the axis of the primary side and leave out the divider itself.
 */
#include "zelo-kit/components/split_pane.hpp"

#include <algorithm>
#include <cmath>

#include "zelo-kit/i18n/text_values.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;

namespace {

bool horizontal(PrimarySide s) { return s == PrimarySide::left || s == PrimarySide::right; }
float along(PrimarySide s, Vec2 p) { return horizontal(s) ? p.x : p.y; }

// The negated comparison also catches a NaN whole, which gives 0 like an empty one. 150 of 400 is
// 37.5 and rounds to 38.
std::uint32_t percent_of(float part, float whole) {
    if (!(whole > 0) || !std::isfinite(part)) return 0;
    return static_cast<std::uint32_t>(std::lround(std::clamp(100.0 * double(part) / double(whole), 0.0, 100.0)));
}

}  // namespace

std::string split_share_text(const SplitPaneConfig& c, float size, float space) {
    // The second share is taken from 100 rather than rounded by itself, so the two add up: 50 of
    // 400 reads 13 and 87, where separate rounding would give 13 and 88.
    const std::uint32_t primary = percent_of(size, space), secondary = 100 - primary;
    const std::string first = c.primary_name + " " + i18n::format_percent(c.language, primary);
    const std::string second = c.secondary_name + " " + i18n::format_percent(c.language, secondary);
    const bool primary_leads = c.side == PrimarySide::left || c.side == PrimarySide::top;
    return primary_leads ? first + " \u00b7 " + second : second + " \u00b7 " + first;
}

SplitRange split_range(float cx, float min_primary, float min_secondary) {
    // When the minimums don't fit, both ends become one size that splits the room in their
    // proportion, and the divider can't move. Minimums of 200 and 100 in a room of 150 give the
    // primary pane 100.
    if (double(cx) < double(min_primary) + double(min_secondary)) {
        const double sum = double(min_primary) + double(min_secondary);
        const float v = sum > 0 ? float(double(min_primary) * cx / sum) : 0.0f;
        return {v, v};
    }
    // The outer max keeps the upper end from rounding below the lower one, since std::clamp needs
    // ordered bounds. With minimums of 200 and 100, a room of 600 gives 200 to 500.
    return {min_primary, std::max(min_primary, cx - min_secondary)};
}

float drag_split_divider(const SplitPaneConfig& c, Ui& ui, const Response& divider, float& stored, float current, float min,
                         float max) {
    Context& ctx = ui.ctx();
    const Id key = divider.id.with("resize");
    const input::SplitSnapshot snap = input::split_pointer_snapshot(ctx);
    // Losing window focus or being disabled ends the drag. Dropping the anchor keeps a later pass
    // from resuming with an old press position.
    if (!snap.window_focused || !divider.enabled) {
        state::clear_split_drag_anchor(ctx, key);
        return current;
    }
    // The anchor pairs the place of the press with the size at that moment. Later sizes are worked
    // out from this pair and not step by step, so dragging past a limit and back leaves no offset.
    if (divider.is_pointer_button_down_on && snap.primary_pressed) {
        if (const auto origin = input::pointer_press_origin(ctx)) state::store_split_drag_anchor(ctx, key, along(c.side, *origin), current);
    }
    // The anchor is read before it is cleared because the pass that sees the release still needs
    // it for the last move.
    const auto anchor = state::load_split_drag_anchor(ctx, key);
    if (!snap.primary_held) state::clear_split_drag_anchor(ctx, key);
    // The preferred size is stored unclamped while the clamped one is returned, so a pane that is
    // short of room now reaches its preferred size once there is space.
    if (divider.double_clicked) {
        stored = c.preferred;
        return std::clamp(c.preferred, min, max);
    }
    if (!anchor) return current;
    std::optional<Vec2> pos;
    if (divider.dragged && input::pointer_button_down(ctx, PointerButton::primary)) {
        pos = input::pointer_interact_position(ctx);
        if (!pos) return current;
    } else if (snap.release_pos && !snap.primary_held && !divider.clicked()) {
        // Applies the final pointer position on release, which may not have been seen as a drag. A
        // plain click is excluded so that it can't nudge the divider.
        pos = snap.release_pos;
    } else {
        return current;
    }
    float delta = along(c.side, *pos) - anchor->pointer;
    // A right or bottom pane grows as the coordinate falls: dragging 30 points to the left turns
    // -30 into +30, and a right pane of 200 becomes 230.
    if (c.side == PrimarySide::right || c.side == PrimarySide::bottom) delta = -delta;
    const float next = std::clamp(anchor->value + delta, min, max);
    // Writing only on a real change protects a stored size that is merely clamped for now:
    // pressing the divider without moving it leaves that size intact.
    if (next != current) {
        stored = next;
        ctx.request_repaint();
    }
    return next;
}

void paint_split_divider(const SplitPaneConfig& c, Ui& ui, const Response& d, Rect rect, const theme::Palette& palette) {
    Context& ctx = ui.ctx();
    const bool hot = d.hovered || d.dragged;
    const bool across = horizontal(c.side);
    if (hot) ctx.set_cursor(across ? CursorIcon::resize_horizontal : CursorIcon::resize_vertical);
    if (!rect.intersect(ui.clip_rect()).is_positive()) return;
    const Painter p = ui.painter().with_clip(rect);
    const Vec2 mid = rect.center();
    Stroke line;
    if (d.hovered) line = {1.5f, d.dragged ? palette.accent : primitives::mix_color(palette.border, palette.accent, 0.55f)};
    else line = d.dragged ? Stroke{1.5f, palette.accent} : Stroke{1, palette.border};
    if (across) p.line({mid.x, rect.min.y}, {mid.x, rect.max.y}, line);
    else p.line({rect.min.x, mid.y}, {rect.max.x, mid.y}, line);
    Vec2 grip = hot ? Vec2{3, 26} : Vec2{2, 14};
    // The grip is sized for an upright divider and turned for a flat one, so 3 by 26 becomes 26 by
    // 3.
    if (!across) grip = {grip.y, grip.x};
    const Color32 grip_color = hot ? palette.accent : primitives::mix_color(palette.border, palette.text_muted, 0.35f);
    p.rect_filled(Rect::from_min_size(mid - grip * 0.5f, grip), Rounding::same(2), grip_color);
}

void show_split_pane(Ui& ui, const SplitPaneConfig& c, float& stored, const PaneContent& primary, const PaneContent& secondary) {
    const theme::Palette palette = theme::current_theme(ui);
    const Id pane = ui.make_id(c.id);
    const Vec2 avail = ui.available_size();
    const Response area_r = ui.allocate_exact_size({std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)}, Sense::hover(), pane);
    const Rect a = area_r.rect;
    const bool across = horizontal(c.side);
    const float e = across ? a.width() : a.height();
    // The divider is 8 points thick unless the whole area is thinner. An area of 6 goes entirely
    // to the divider and leaves the panes 0.
    const float d = std::min(e, 8.0f);
    const float cx = e - d;
    const SplitRange range = split_range(cx, c.min_primary, c.min_secondary);
    // Clamping affects only this pass; stored keeps its value, so the pane returns to its old size
    // when the area grows again.
    const float current = std::clamp(std::isfinite(stored) ? stored : c.preferred, range.min, range.max);
    const auto divider_at = [&](float size) {
        switch (c.side) {
            case PrimarySide::left: return Rect{{a.min.x + size, a.min.y}, {a.min.x + size + d, a.max.y}};
            case PrimarySide::right: return Rect{{a.max.x - size - d, a.min.y}, {a.max.x - size, a.max.y}};
            case PrimarySide::top: return Rect{{a.min.x, a.min.y + size}, {a.max.x, a.min.y + size + d}};
            case PrimarySide::bottom: return Rect{{a.min.x, a.max.y - size - d}, {a.max.x, a.max.y - size}};
        }
        return Rect{};
    };
    Context& ctx = ui.ctx();
    // The divider must be handled before the panes because it decides their rects, but this also
    // puts its reports ahead of theirs. The marks enclose those reports so that they can be moved
    // into reading order further down.
    const Context::ReportMark before_divider = ctx.report_mark();
    const Response divider = ui.interact(divider_at(current), pane.with("handle"), Sense::click_and_drag());
    const Context::ReportMark after_divider = ctx.report_mark();
    float size = drag_split_divider(c, ui, divider, stored, current, range.min, range.max);
    if (const auto keyed = split_divider_keys(ui.ctx(), divider, c.side, size, range.min, range.max)) {
        size = *keyed;
        stored = size;
    }
    // An assistive client sets the primary pane's share in percent, as the value reads.
    if (const auto asked = ctx.access_value_request(divider.id); asked && std::isfinite(*asked) && cx > 0) {
        // The request is a percentage of the room without the divider: 25 with a room of 400 asks
        // for 100, which the range may still limit.
        size = std::clamp(float(*asked / 100.0 * cx), range.min, range.max);
        stored = size;
        ctx.request_repaint();
    }
    ui.ctx().access_node(
        divider.id,
        [&](AccessNode& n) {
            n.kind = AccessKind::slider;
            n.rect = divider.rect;
            n.label = c.label;
            // Shares of the room the panes have, not points: a listener knows where it stands.
            n.numeric_value = percent_of(size, cx);
            n.min_value = percent_of(range.min, cx);
            n.max_value = percent_of(range.max, cx);
            if (!c.primary_name.empty()) n.value_text = split_share_text(c, size, cx);
            n.vertical = !horizontal(c.side);  // it moves across its length
        },
        divider.access_parent);
    // The size may have changed since the divider was hit-tested, so its rect is worked out again
    // for the panes and the painting.
    const Rect div = divider_at(size);
    Rect first, second;
    switch (c.side) {
        case PrimarySide::left: first = {a.min, {div.min.x, a.max.y}}, second = {{div.max.x, a.min.y}, a.max}; break;
        case PrimarySide::right: first = {{div.max.x, a.min.y}, a.max}, second = {a.min, {div.min.x, a.max.y}}; break;
        case PrimarySide::top: first = {a.min, {a.max.x, div.min.y}}, second = {{a.min.x, div.max.y}, a.max}; break;
        case PrimarySide::bottom: first = {{a.min.x, div.max.y}, a.max}, second = {a.min, {a.max.x, div.min.y}}; break;
    }
    const bool primary_leads = c.side == PrimarySide::left || c.side == PrimarySide::top;
    Context::ReportMark after_primary = after_divider;
    for (auto [rect, content, salt] : {std::tuple{first, &primary, "primary"}, std::tuple{second, &secondary, "secondary"}}) {
        Ui child = ui.child(rect, Layout::top_down(), pane.with(salt));
        // Clipping to the pane's own rect keeps oversized content from painting over the divider
        // or the other pane.
        child.set_clip_rect(ui.clip_rect().intersect(rect));
        if (*content) (*content)(child);
        if (content == &primary) {
            after_primary = ctx.report_mark();
            // Tab and the accessible tree in reading order: the pane on the left or top, the
            // divider, then the other.
            if (primary_leads) ctx.move_reports_after(before_divider, after_divider);
        }
    }
    // With the primary pane on the right or bottom, the reports stand as divider, primary,
    // secondary. Moving the first two together to the end gives secondary, divider, primary.
    if (!primary_leads) ctx.move_reports_after(before_divider, after_primary);
    paint_split_divider(c, ui, divider, div, palette);
    if (ui.ctx().focus_visible(divider.id))
        primitives::paint_focus_ring(ui.painter(), div, primitives::CornerRadius::same(3), palette.accent);
}

std::optional<float> split_divider_keys(Context& ctx, const Response& divider, PrimarySide side, float size, float min,
                                        float max) {
    if (!divider.has_focus || !divider.enabled) return std::nullopt;
    const bool across = horizontal(side);
    ctx.set_focus_lock_filter(divider.id, {across, !across, false});
    // The primary pane grows toward the other side: for a right or bottom pane, Left and Up.
    const float grow = side == PrimarySide::right || side == PrimarySide::bottom ? -1.0f : 1.0f;
    return ctx.input([&](InputState& in) -> std::optional<float> {
        if (!in.window_focused()) return std::nullopt;
        std::optional<float> v;
        // Handled presses are erased so that nothing later in the pass reacts to them; releases
        // and keys with modifiers stay. Several presses in one pass build on each other, so two
        // move the divider two steps, with the limits applied after each.
        std::erase_if(in.events(), [&](const Event& e) {
            const auto* k = std::get_if<KeyEvent>(&e);
            if (!k || !k->pressed || !(k->modifiers == Modifiers{})) return false;
            const float at = v.value_or(size);
            const Key less = across ? Key::left : Key::up, more = across ? Key::right : Key::down;
            if (k->key == more) v = at + grow * split_key_step;
            else if (k->key == less) v = at - grow * split_key_step;
            else if (k->key == Key::home) v = min;
            else if (k->key == Key::end) v = max;
            else return false;
            v = std::clamp(*v, min, max);
            return true;
        });
        return v;
    });
}

}  // namespace zelo_kit::components
