#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui-toolkit/access.hpp"
#include "ui-toolkit/geometry.hpp"

namespace ui_toolkit {

// Logical keys (after the keyboard layout).
enum class Key : std::uint8_t {
    unknown,
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    num0, num1, num2, num3, num4, num5, num6, num7, num8, num9,
    down, left, right, up,
    escape, tab, enter, space, backspace, delete_key, insert,
    home, end, page_up, page_down,
    minus, plus, equals, comma, period, slash,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    open_bracket, close_bracket, question_mark,
    context_menu,  // the Menu (Application) key
};

// Held modifiers. command is the platform's command key: Ctrl here, so a Ctrl press sets both.
struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool command = false;

    static constexpr Modifiers none() { return {}; }
    static constexpr Modifiers command_key() { return {false, false, false, true}; }
    static constexpr Modifiers ctrl_key() { return {false, true, false, true}; }
    static constexpr Modifiers shift_key() { return {false, false, true, false}; }
    // The logical match of this pattern against the modifiers of an event: Alt and Shift must
    // be held when asked and are ignored otherwise; without Ctrl and Command the event must
    // hold neither; Command matches whatever the Ctrl state; Ctrl needs Ctrl.
    bool matches_logically(Modifiers event) const;
    friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

enum class PointerButton : std::uint8_t { primary = 0, secondary = 1, middle = 2, extra1 = 3, extra2 = 4 };
inline constexpr std::size_t pointer_button_count = 5;

struct KeyEvent {
    Key key = Key::unknown;
    bool pressed = true;
    bool repeat = false;
    Modifiers modifiers{};
};
struct PointerMovedEvent {
    Vec2 pos{};
};
struct PointerButtonEvent {
    Vec2 pos{};
    PointerButton button = PointerButton::primary;
    bool pressed = true;
    Modifiers modifiers{};
};
// The pointer left the window.
struct PointerGoneEvent {};
// Typed text (committed input-method text also arrives as an ImeEvent commit).
struct TextEvent {
    std::string text;
};
// Text from the clipboard: the shell turns Ctrl+V and Shift+Insert into one (after the key
// event itself) when the clipboard holds text. Copy goes out as viewport_command::CopyText.
struct PasteEvent {
    std::string text;
};
struct ImeEvent {
    enum class Kind : std::uint8_t { enabled, preedit, commit, disabled };
    Kind kind = Kind::preedit;
    std::string text;
};
// Wheel or touchpad scrolling, in points (positive y scrolls content down into view).
struct ScrollEvent {
    Vec2 delta{};
};
struct WindowFocusEvent {
    bool focused = true;
};

using Event = std::variant<KeyEvent, PointerMovedEvent, PointerButtonEvent, PointerGoneEvent, TextEvent, ImeEvent,
                           ScrollEvent, WindowFocusEvent, PasteEvent>;

// What the shell collected since the last frame.
struct RawInput {
    std::vector<Event> events;
    double time = 0;                      // seconds since the shell started
    Rect screen_rect{{0, 0}, {800, 600}}; // in points
    float pixels_per_point = 1;
    std::optional<bool> focused;          // none: unchanged
    Modifiers modifiers{};
    // What the window reported about itself; none: not reported (yet).
    std::optional<bool> minimized, maximized, fullscreen;
    // Files dropped on the window since the last frame (paths in the system's bytes), and
    // whether files are being dragged over it now.
    std::vector<std::string> dropped_files;
    bool files_hovering = false;
    // What assistive clients asked since the last frame (see AccessRequest).
    std::vector<AccessRequest> access_requests;
};

// Pointer state carried from frame to frame.
struct PointerState {
    std::optional<Vec2> latest;
    std::optional<Vec2> interact;
    std::optional<Vec2> press_origin;
    double press_time = 0;
    float max_travel = 0;  // largest distance from the press origin while held
    std::array<bool, pointer_button_count> down{};
    double last_click_time = -1;
    std::optional<Vec2> last_click_pos;
    bool double_click = false;  // the primary release of this frame ended a double click
    bool is_down(PointerButton b) const { return down[static_cast<std::size_t>(b)]; }
};

// The input of one pass. Widgets read it and consume key presses from it; a consumed press
// is gone for the rest of the pass (later widgets and focus navigation do not see it).
class InputState {
public:
    // The input of a new frame from the previous frame's state and what arrived since.
    InputState next_frame(const RawInput& raw, float max_click_distance) const;

    // Removes every pressed event of the key whose modifiers the pattern matches logically;
    // true when at least one was removed.
    bool consume_key(Modifiers pattern, Key key);
    // Pressed events of the key with any modifiers, without removing them.
    std::size_t count_pressed(Key key) const;
    bool key_pressed(Key key) const { return count_pressed(key) > 0; }

    std::vector<Event>& events() { return events_; }
    const std::vector<Event>& events() const { return events_; }
    // Every pointer button event of the pass, whatever was removed from events().
    const std::vector<PointerButtonEvent>& pointer_button_events() const { return pointer_buttons_; }
    bool pointer_pressed_this_pass(PointerButton b) const;
    bool pointer_released_this_pass(PointerButton b) const;

    const PointerState& pointer() const { return pointer_; }
    double time() const { return time_; }
    double delta_time() const { return dt_; }
    bool window_focused() const { return focused_; }
    Modifiers modifiers() const { return modifiers_; }
    Rect screen_rect() const { return screen_rect_; }
    float pixels_per_point() const { return pixels_per_point_; }
    Vec2 scroll_delta() const { return scroll_; }
    // Takes the scroll of the pass (the first scroll area under the pointer uses it).
    Vec2 take_scroll() { return std::exchange(scroll_, Vec2{}); }
    // Pointer movement since the previous frame.
    Vec2 pointer_delta() const { return pointer_delta_; }
    const std::string& typed_text() const { return text_; }
    // The text of the pass's paste events, in order.
    const std::string& pasted_text() const { return pasted_; }
    float max_click_distance() const { return max_click_distance_; }
    const std::vector<std::string>& dropped_files() const { return dropped_files_; }
    bool files_hovering() const { return files_hovering_; }

private:
    std::vector<Event> events_;
    std::vector<PointerButtonEvent> pointer_buttons_;
    PointerState pointer_{};
    double time_ = 0;
    double dt_ = 0;
    bool focused_ = true;
    Modifiers modifiers_{};
    Rect screen_rect_{{0, 0}, {800, 600}};
    float pixels_per_point_ = 1;
    Vec2 scroll_{};
    Vec2 pointer_delta_{};
    std::string text_;
    std::string pasted_;
    float max_click_distance_ = 6;
    std::vector<std::string> dropped_files_;
    bool files_hovering_ = false;
};

}  // namespace ui_toolkit
