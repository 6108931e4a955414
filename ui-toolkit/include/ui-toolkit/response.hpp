#pragma once

#include <array>
#include <cstdint>

#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/id.hpp"
#include "ui-toolkit/input.hpp"

namespace ui_toolkit {

// What a region reacts to.
struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;  // takes keyboard focus (Tab order)
    bool tab_stop = true;    // with focusable: Tab stops on it (false: only a click or the widget focuses it)

    static constexpr Sense hover() { return {}; }
    static constexpr Sense clicks() { return {true, false, true}; }
    static constexpr Sense drags() { return {false, true, true}; }
    static constexpr Sense click_and_drag() { return {true, true, true}; }
    bool interactive() const { return click || drag; }
    constexpr Sense skipped_by_tab() const {
        Sense s = *this;
        s.tab_stop = false;
        return s;
    }
};

// The outcome of one allocated region in this pass.
struct Response {
    Id id{};
    Rect rect{};
    Sense sense{};
    Id access_parent{};  // the accessibility node the widget's node hangs under
    bool enabled = true;
    bool hovered = false;
    bool contains_pointer = false;         // under the pointer, even if something covers it
    bool is_pointer_button_down_on = false; // pressed on it and still held
    std::array<bool, pointer_button_count> clicked_by{};
    bool double_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    Vec2 drag_delta{};
    bool changed = false;
    bool has_focus = false;
    // Focus the user should see: held, reached by the keyboard (not by a click) and the
    // window has keyboard focus. Widgets draw their focus ring only then.
    bool focus_visible = false;
    bool gained_focus = false;
    bool lost_focus = false;

    bool clicked() const { return clicked_by[0]; }
    bool secondary_clicked() const { return clicked_by[1]; }
    void mark_changed() { changed = true; }
    // Merges another response of the same widget (e.g. its label) into this one.
    Response& merge(const Response& other);
};

}  // namespace ui_toolkit
