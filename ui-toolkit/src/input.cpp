/*
 * Turns a frame's raw input into the state that widgets query. next_frame() starts a new state,
 * carries over the pointer, the clock and the window focus from the previous one, and then applies
 * the events in the order they arrived. Text, scrolling and button events are gathered afresh each
 * frame. Widgets take key presses out with consume_key(), so the order in which they ask decides
 * who gets a key.
 */
#include "ui-toolkit/input.hpp"

#include <algorithm>

namespace ui_toolkit {
namespace {

constexpr double double_click_seconds = 0.3;

// Joins several lambdas into one overload set for std::visit. A lambda for an exact event type
// wins over the generic one, which catches the rest.
template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (the sanitizer build uses one).
template <class... F>
Visit(F...) -> Visit<F...>;

}  // namespace

// Extra alt or shift in the event is tolerated, but extra ctrl or command is refused when the
// pattern names neither. An empty pattern therefore matches shift+space and not ctrl+space.
bool Modifiers::matches_logically(Modifiers e) const {
    if (alt && !e.alt) return false;
    if (shift && !e.shift) return false;
    if (!ctrl && !command) return !e.ctrl && !e.command;
    if (command && !e.command) return false;
    if (ctrl && !e.ctrl) return false;
    return true;
}

InputState InputState::next_frame(const RawInput& raw, float max_click_distance) const {
    InputState s;
    s.events_ = raw.events;
    // Held buttons, the press origin and the last click must survive between frames, while a
    // double click is reported for one frame only.
    s.pointer_ = pointer_;
    s.pointer_.double_click = false;
    s.time_ = raw.time;
    // A clock that runs backwards gives 0, and a long pause counts as one second at most.
    s.dt_ = std::clamp(raw.time - time_, 0.0, 1.0);
    s.focused_ = raw.focused.value_or(focused_);
    s.modifiers_ = raw.modifiers;
    s.screen_rect_ = raw.screen_rect;
    s.pixels_per_point_ = raw.pixels_per_point;
    s.max_click_distance_ = max_click_distance;
    s.dropped_files_ = raw.dropped_files;
    s.files_hovering_ = raw.files_hovering;
    PointerState& p = s.pointer_;
    // The interaction position of a frame is where its last press or release happened,
    // so that a fast click is judged where it landed, not where the pointer went after.
    std::optional<Vec2> button_pos;
    for (const Event& event : s.events_) {
        std::visit(Visit{
                       [&](const PointerMovedEvent& e) {
                           p.latest = e.pos;
                           // Keeps the farthest distance from the press, not the current one, so a
                           // drag that returns to its start is still no click.
                           if (p.press_origin && std::ranges::any_of(p.down, [](bool d) { return d; }))
                               p.max_travel = std::max(p.max_travel, (e.pos - *p.press_origin).length());
                       },
                       [&](const PointerButtonEvent& e) {
                           s.pointer_buttons_.push_back(e);
                           p.latest = e.pos;
                           button_pos = e.pos;
                           auto& down = p.down[static_cast<std::size_t>(e.button)];
                           if (e.pressed) {
                               down = true;
                               p.press_origin = e.pos;
                               p.press_time = raw.time;
                               p.max_travel = 0;
                           } else {
                               // The release may lie somewhere no move event reported, so its own
                               // distance counts too.
                               if (p.press_origin)
                                   p.max_travel = std::max(p.max_travel, (e.pos - *p.press_origin).length());
                               down = false;
                               if (e.button == PointerButton::primary && p.max_travel <= max_click_distance) {
                                   const bool near_last =
                                       p.last_click_pos && (e.pos - *p.last_click_pos).length() <= max_click_distance;
                                   // Clicks at 1.0 s and 1.2 s close together make a double click.
                                   // Setting the time to -1 then makes a third click at 1.3 s
                                   // start a new pair, as 2.3 s is over the limit.
                                   if (near_last && raw.time - p.last_click_time <= double_click_seconds) {
                                       p.double_click = true;
                                       p.last_click_time = -1;
                                   } else {
                                       p.last_click_time = raw.time;
                                   }
                                   p.last_click_pos = e.pos;
                               }
                           }
                       },
                       [&](const PointerGoneEvent&) { p.latest.reset(); },
                       [&](const TextEvent& e) { s.text_ += e.text; },
                       [&](const PasteEvent& e) { s.pasted_ += e.text; },
                       [&](const ScrollEvent& e) { s.scroll_ = s.scroll_ + e.delta; },
                       [&](const WindowFocusEvent& e) { s.focused_ = e.focused; },
                       [&](const auto&) {},
                   },
                   event);
    }
    p.interact = button_pos ? button_pos : p.latest;
    // Needs a position in both frames, so a pointer that enters the window causes no jump.
    if (p.latest && pointer_.latest) s.pointer_delta_ = *p.latest - *pointer_.latest;
    return s;
}

// Removes every matching press of the frame, so two presses still return a single true; releases
// stay in the list.
bool InputState::consume_key(Modifiers pattern, Key key) {
    const auto removed = std::erase_if(events_, [&](const Event& event) {
        const auto* k = std::get_if<KeyEvent>(&event);
        return k && k->pressed && k->key == key && pattern.matches_logically(k->modifiers);
    });
    return removed > 0;
}

// Ignores modifiers and counts only presses that consume_key() has left.
std::size_t InputState::count_pressed(Key key) const {
    return static_cast<std::size_t>(std::ranges::count_if(events_, [&](const Event& event) {
        const auto* k = std::get_if<KeyEvent>(&event);
        return k && k->pressed && k->key == key;
    }));
}

// Looks at the events, not at the held state, so a press and release within the same frame are
// both noticed.
bool InputState::pointer_pressed_this_pass(PointerButton b) const {
    return std::ranges::any_of(pointer_buttons_, [&](const PointerButtonEvent& e) { return e.pressed && e.button == b; });
}

bool InputState::pointer_released_this_pass(PointerButton b) const {
    return std::ranges::any_of(pointer_buttons_, [&](const PointerButtonEvent& e) { return !e.pressed && e.button == b; });
}

}  // namespace ui_toolkit
