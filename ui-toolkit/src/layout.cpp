/*
 * Places widgets in a region along one of four directions and registers them with the context.
 * Each Ui has a cursor that moves along the main direction and a min_rect_ that grows around what
 * was placed. next_frame() computes a place, advance() commits it, and interact() passes the
 * rectangle to the context for a response. Nested content runs in a child Ui with its own cursor,
 * after which the parent advances over the space the child used.
 */
#include "ui-toolkit/layout.hpp"

#include <algorithm>
#include <cmath>

namespace ui_toolkit {
namespace {

Vec2 start_cursor(Rect r, Layout l) {
    switch (l.main) {
        case Direction::top_down:
        case Direction::left_to_right: return r.min;
        case Direction::right_to_left: return {r.max.x, r.min.y};
        case Direction::bottom_up: return {r.min.x, r.max.y};
    }
    return r.min;
}

// Only the directions that place widgets against reading order get a group, by which
// sort_reading_order() later sorts their stops on x or y. A null group leaves stops in the order
// they were added.
detail::ReadingGroup reading_group_of(Id id, Layout l) {
    if (l.main == Direction::right_to_left) return {id, false};
    if (l.main == Direction::bottom_up) return {id, true};
    return {};
}

// Falls back to the low edge when the room is unbounded or too small, so an oversized item spills
// over the far side only. Centring rounds to whole units: 20 within 0 to 101 gives 40.5, placed at
// 41.
float cross_place(float lo, float hi, float size, Align a) {
    if (a == Align::min || !std::isfinite(hi) || !std::isfinite(lo) || size > hi - lo) return lo;
    if (a == Align::max) return hi - size;
    return std::round((lo + hi - size) * 0.5f);
}

}  // namespace

// min_rect_ starts as an empty rectangle at cursor_, so the class must declare cursor_ before it:
// members are initialised in declaration order.
Ui::Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Rect clip, Layout layout)
    : ctx_(&ctx),
      layer_(layer),
      id_(id),
      max_rect_(max_rect),
      clip_(clip),
      layout_(layout),
      cursor_(start_cursor(max_rect, layout)),
      min_rect_{cursor_, cursor_},
      style_(ctx.style()),
      access_parent_(layer.id),
      reading_group_(reading_group_of(id, layout)) {
    spacing_ = style_->item_spacing;
}

// A tag set on an enclosing Ui holds for the ones nested in it too.
bool Ui::has_tag(std::string_view tag) const {
    for (const Ui* u = this; u; u = u->parent_)
        if (std::ranges::find(u->tags_, tag) != u->tags_.end()) return true;
    return false;
}

// Measures from the cursor along the main direction and does not subtract the gap that
// next_frame() puts before the next item.
Vec2 Ui::available_size() const {
    switch (layout_.main) {
        case Direction::top_down: return {max_rect_.width(), max_rect_.max.y - cursor_.y};
        case Direction::bottom_up: return {max_rect_.width(), cursor_.y - max_rect_.min.y};
        case Direction::left_to_right: return {max_rect_.max.x - cursor_.x, max_rect_.height()};
        case Direction::right_to_left: return {cursor_.x - max_rect_.min.x, max_rect_.height()};
    }
    return max_rect_.size();
}

// Only computes; the cursor stays put until advance(). The gap appears once something has been
// placed. Going right to left with the cursor at 200, a gap of 8 and a width of 50, the item
// starts at 142, which advance() then makes the new cursor.
Rect Ui::next_frame(Vec2 size) const {
    const float gap_x = items_ > 0 ? spacing_.x : 0, gap_y = items_ > 0 ? spacing_.y : 0;
    switch (layout_.main) {
        case Direction::top_down:
            return Rect::from_min_size({cross_place(max_rect_.min.x, max_rect_.max.x, size.x, layout_.cross), cursor_.y + gap_y},
                                       size);
        case Direction::bottom_up:
            return Rect::from_min_size(
                {cross_place(max_rect_.min.x, max_rect_.max.x, size.x, layout_.cross), cursor_.y - gap_y - size.y}, size);
        case Direction::left_to_right:
            return Rect::from_min_size({cursor_.x + gap_x, cross_place(max_rect_.min.y, max_rect_.max.y, size.y, layout_.cross)},
                                       size);
        case Direction::right_to_left:
            return Rect::from_min_size(
                {cursor_.x - gap_x - size.x, cross_place(max_rect_.min.y, max_rect_.max.y, size.y, layout_.cross)}, size);
    }
    return Rect::from_min_size(cursor_, size);
}

// The cursor never moves back, even when allocate_rect() is given a rectangle behind it.
void Ui::advance(Rect placed) {
    switch (layout_.main) {
        case Direction::top_down: cursor_.y = std::max(cursor_.y, placed.max.y); break;
        case Direction::bottom_up: cursor_.y = std::min(cursor_.y, placed.min.y); break;
        case Direction::left_to_right: cursor_.x = std::max(cursor_.x, placed.max.x); break;
        case Direction::right_to_left: cursor_.x = std::min(cursor_.x, placed.min.x); break;
    }
    min_rect_ = min_rect_.union_with(placed);
    ++items_;
}

Response Ui::allocate_exact_size(Vec2 size, Sense sense) { return allocate_exact_size(size, sense, next_auto_id()); }

Response Ui::allocate_exact_size(Vec2 size, Sense sense, Id id) {
    const Rect r = next_frame(size);
    advance(r);
    return interact(r, id, sense);
}

// The caller's rectangle is used as it is, without gap or alignment, yet it still counts as an
// item and moves the cursor.
Response Ui::allocate_rect(Rect rect, Sense sense, Id id) {
    advance(rect);
    return interact(rect, id, sense);
}

Rect Ui::allocate_space(Vec2 size) {
    const Rect r = next_frame(size);
    advance(r);
    return r;
}

// Leaves items_ and min_rect_ alone: the space brings no gap of its own, and space at the end does
// not enlarge what the parent sees as used.
void Ui::add_space(float amount) {
    switch (layout_.main) {
        case Direction::top_down: cursor_.y += amount; break;
        case Direction::bottom_up: cursor_.y -= amount; break;
        case Direction::left_to_right: cursor_.x += amount; break;
        case Direction::right_to_left: cursor_.x -= amount; break;
    }
}

Response Ui::interact(Rect rect, Id id, Sense sense) const {
    return ctx_->interact(layer_, clip_, id, rect, sense, enabled_, access_parent_, reading_group_);
}

// The id depends on how many children were made before this one, so it stays the same between
// frames only if they are created in the same order. Pass an id explicitly where that can change.
Ui Ui::child(Rect max_rect, Layout layout) const {
    return child(max_rect, layout, id_.with(std::uint64_t(0x6368696cu) + const_cast<Ui*>(this)->child_count_++));
}

Ui Ui::child(Rect max_rect, Layout layout, Id id) const {
    Ui c(*ctx_, layer_, id, max_rect, clip_, layout);
    c.style_ = style_;
    c.spacing_ = spacing_;
    c.enabled_ = enabled_;
    c.opacity_ = opacity_;
    // Kept as a plain pointer that has_tag() follows, so the parent must outlive the child and
    // stay at its address.
    c.parent_ = this;
    c.access_parent_ = access_parent_;
    // The outer group wins over the child's own, so everything nested in a right-to-left row is
    // sorted as part of that row.
    if (!reading_group_.id.is_null()) c.reading_group_ = reading_group_;
    return c;
}

Response Ui::scope(const std::function<void(Ui&)>& content) { return with_layout(layout_, content); }

Response Ui::with_layout(Layout layout, const std::function<void(Ui&)>& content) {
    // The child starts with no items and so adds no gap before its first; the parent's gap is
    // applied here instead.
    const float gap_x = items_ > 0 ? spacing_.x : 0, gap_y = items_ > 0 ? spacing_.y : 0;
    Rect r = max_rect_;
    switch (layout_.main) {
        case Direction::top_down: r.min.y = cursor_.y + gap_y; break;
        case Direction::bottom_up: r.max.y = cursor_.y - gap_y; break;
        case Direction::left_to_right: r.min.x = cursor_.x + gap_x; break;
        case Direction::right_to_left: r.max.x = cursor_.x - gap_x; break;
    }
    if (layout.horizontal() && !layout_.horizontal()) {
        // A row inside a column: one line high, so that centred items line up.
        r.max.y = r.min.y + ctx_->fonts([&](text::Fonts& f) { return f.row_height(style_->font(TextStyle::button)); }) + 10;
    }
    Ui c = child(r, layout);
    content(c);
    Rect used = c.min_rect();
    // A strip of zero width at the left edge makes the row count as a full line high even when its
    // content is lower or empty. It also stretches a right-to-left row's used area to the left
    // edge.
    if (layout.horizontal() && !layout_.horizontal()) used = used.union_with({r.min, {r.min.x, r.max.y}});
    advance(used);
    return interact(used, c.id(), Sense::hover());
}

// In a row the coming gap is taken off as well: 100 left with a spacing of 8 leaves 92 for text
// after the first item.
float Ui::text_room() const {
    if (!layout_.horizontal()) return max_rect_.width();
    return available_size().x - (items_ > 0 ? spacing_.x : 0);
}

Response Ui::label(std::string_view text, TextStyle style) {
    // A label never reaches past its region: a longer text is cut with "…".
    const float room = text_room();
    // Unbounded room is passed on as it is; a row that is already overfull gives 0 instead of a
    // negative width.
    auto galley = ctx_->layout(text, style_->font(style), std::isfinite(room) ? std::max(0.0f, room) : room);
    Response r = allocate_exact_size(galley->size, Sense::hover());
    Color32 color = style_->text_color;
    if (!enabled_) color = color.gamma_multiply(style_->disabled_opacity);
    painter().with_clip(r.rect).galley(r.rect.min, galley, color);
    ctx_->access_node(
        r.id,
        [&](AccessNode& n) {
            n.kind = AccessKind::label;
            n.rect = r.rect;
            n.enabled = enabled_;
            n.label = std::string(text);
        },
        access_parent_);
    return r;
}

Response Ui::button(std::string_view text) {
    const Vec2 pad{10, 5};
    const float room = text_room() - pad.x * 2;
    auto galley = ctx_->layout(text, style_->font(TextStyle::button), std::isfinite(room) ? std::max(0.0f, room) : room);
    // The id is made from the text, so a button whose text changes gets another id.
    Response r = allocate_exact_size(galley->size + pad * 2, Sense::clicks(), make_id(text));
    if (r.has_focus && enabled_) {
        // Both keys are consumed before the results are combined; joining the calls with || would
        // leave enter in the input whenever space was pressed.
        const bool activated = ctx_->input([](InputState& in) {
            const bool space = in.consume_key(Modifiers::none(), Key::space);
            const bool enter = in.consume_key(Modifiers::none(), Key::enter);
            return space || enter;
        });
        // Activation by key is reported as a click, so callers need to check only one thing.
        if (activated) r.clicked_by[0] = true;
    }
    const Style& s = *style_;
    Color32 fill = r.hovered || r.is_pointer_button_down_on ? s.widget_hover_fill : s.widget_fill;
    Color32 color = s.text_color;
    if (!enabled_) {
        fill = fill.gamma_multiply(s.disabled_opacity);
        color = color.gamma_multiply(s.disabled_opacity);
    }
    const Painter p = painter();
    p.rect_filled(r.rect, Rounding::same(4), fill);
    // The ring lies 1.5 outside the button, so its corner radius is 4 + 1.5 = 5.5 to run parallel
    // to the edge.
    if (r.focus_visible) p.rect_stroke(r.rect.expand(1.5f), Rounding::same(5.5f), {2, s.selection});
    p.with_clip(r.rect).galley(r.rect.min + pad, galley, color);
    ctx_->access_node(r.id, [&](AccessNode& n) {
        n.kind = AccessKind::button;
        n.label = std::string(text);
    });
    return r;
}

}  // namespace ui_toolkit
