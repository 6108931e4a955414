#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/context.hpp"

namespace ui_toolkit {

enum class Direction : std::uint8_t { left_to_right, right_to_left, top_down, bottom_up };
enum class Align : std::uint8_t { min, center, max };

// How a Ui places items: along the main direction, aligned on the cross axis.
struct Layout {
    Direction main = Direction::top_down;
    Align cross = Align::min;
    static constexpr Layout top_down(Align a = Align::min) { return {Direction::top_down, a}; }
    static constexpr Layout bottom_up(Align a = Align::min) { return {Direction::bottom_up, a}; }
    static constexpr Layout left_to_right(Align a = Align::min) { return {Direction::left_to_right, a}; }
    static constexpr Layout right_to_left(Align a = Align::min) { return {Direction::right_to_left, a}; }
    bool horizontal() const { return main == Direction::left_to_right || main == Direction::right_to_left; }
};

// A layout region: widgets are allocated into it one after another from a placement cursor.
// Child Uis are nested regions; a child's used area is allocated in its parent when it ends.
class Ui {
public:
    // A root region of a layer (areas make these).
    Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Rect clip, Layout layout = {});

    Context& ctx() const { return *ctx_; }
    Id id() const { return id_; }
    LayerId layer() const { return layer_; }
    Layout layout() const { return layout_; }
    Rect max_rect() const { return max_rect_; }
    Rect clip_rect() const { return clip_; }
    void set_clip_rect(Rect clip) { clip_ = clip; }
    // The area used by what was allocated so far.
    Rect min_rect() const { return min_rect_; }
    Vec2 cursor() const { return cursor_; }
    Vec2 available_size() const;
    Vec2 spacing() const { return spacing_; }
    void set_spacing(Vec2 spacing) { spacing_ = spacing; }
    const Style& style() const { return *style_; }
    std::shared_ptr<const Style> style_handle() const { return style_; }
    void set_style(std::shared_ptr<const Style> style) { style_ = std::move(style); }
    bool enabled() const { return enabled_; }
    // Disables the region (and every child made from it from now on); never re-enables.
    void disable() { enabled_ = false; }
    Painter painter() const { return Painter(*ctx_, layer_, clip_, opacity_); }
    // Fades everything this region and its later children paint (multiplies the current factor).
    void multiply_opacity(float factor) { opacity_ *= factor; }
    float opacity() const { return opacity_; }

    // Tags mark a Ui and its children (e.g. "inside a menu"); has_tag looks up the stack.
    void add_tag(std::string tag) { tags_.push_back(std::move(tag)); }
    bool has_tag(std::string_view tag) const;

    // An id for a widget from an id source: this Ui's id combined with it.
    Id make_id(std::string_view source) const { return id_.with(source); }
    Id make_id(std::uint64_t source) const { return id_.with(source); }
    // An id for a widget without a source of its own: the next in this Ui.
    Id next_auto_id() { return id_.with(std::uint64_t(0x6175746fu) + auto_id_++); }

    // Places a rectangle of the size at the cursor and reacts to the pointer as sense says.
    Response allocate_exact_size(Vec2 size, Sense sense);
    Response allocate_exact_size(Vec2 size, Sense sense, Id id);
    // Advances the cursor past the rectangle (the region's used area grows to hold it).
    Response allocate_rect(Rect rect, Sense sense, Id id);
    // A rectangle at the cursor, no interaction.
    Rect allocate_space(Vec2 size);
    void add_space(float amount);
    // Reaction of a rectangle without moving the cursor.
    Response interact(Rect rect, Id id, Sense sense) const;
    // The id the accessibility nodes of this Ui hang under.
    Id access_parent() const { return access_parent_; }
    // Hangs the nodes of this Ui (and of Uis made from it later) under another node.
    void set_access_parent(Id id) { access_parent_ = id; }

    // A child region inside max_rect; the parent does not advance until allocate_rect.
    Ui child(Rect max_rect, Layout layout) const;
    Ui child(Rect max_rect, Layout layout, Id id) const;
    // A child at the cursor with the available space; its used area is then allocated here.
    Response scope(const std::function<void(Ui&)>& content);
    Response with_layout(Layout layout, const std::function<void(Ui&)>& content);
    Response horizontal(const std::function<void(Ui&)>& content) {
        return with_layout(Layout::left_to_right(Align::center), content);
    }
    Response vertical(const std::function<void(Ui&)>& content) { return with_layout(Layout::top_down(), content); }

    // Plain toolkit widgets (the kit draws its own): a text label and a text button. Their
    // text is cut with "…" where it would pass the region, and clipped to the widget.
    Response label(std::string_view text, TextStyle style = TextStyle::body);
    Response button(std::string_view text);

private:
    Rect next_frame(Vec2 size) const;
    // Width the next text item may take.
    float text_room() const;
    void advance(Rect placed);

    Context* ctx_;
    LayerId layer_;
    Id id_;
    Rect max_rect_;
    Rect clip_;
    Layout layout_;
    Vec2 cursor_;
    Rect min_rect_;
    Vec2 spacing_;
    std::shared_ptr<const Style> style_;
    bool enabled_ = true;
    float opacity_ = 1;
    std::vector<std::string> tags_;
    const Ui* parent_ = nullptr;
    Id access_parent_;
    // The outermost region laid out from its far end this one lies in: Tab puts its widgets
    // back into reading order.
    detail::ReadingGroup reading_group_;
    std::uint64_t auto_id_ = 0;
    std::uint64_t child_count_ = 0;
    int items_ = 0;
};

}  // namespace ui_toolkit
