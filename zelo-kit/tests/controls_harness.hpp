/*
 * Drives a UI context one frame at a time and keeps the latest output for inspection. A test
 * builds a Rig, passes events and a drawing function to frame(), then reads shapes(), all() or
 * node(), which look only at the output that the last call left behind. The clock starts at 1
 * second and moves only through frame() or idle(). The event builders return lists that go
 * straight into frame(), so a whole click can land in a single frame.
 */
#pragma once

// A context with the kit's fonts and a palette, driven one frame at a time, for the tests
// of the kit controls: the shapes, the accessibility tree and the pointer/keys of a frame.

#include <functional>
#include <vector>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::testing {

struct Rig {
    Context ctx{bare()};
    double time = 1;
    FrameOutput last;
    Rect region{{20, 20}, {780, 580}};

    explicit Rig(const theme::Palette& palette = theme::default_light_palette()) {
        fonts::install_fonts(ctx);
        ctx.set_accessibility(true);
        ctx.set_theme_preference(palette.dark ? ThemePreference::dark : ThemePreference::light);
        theme::install_theme(palette, ctx);
    }
    // One frame with the events; fn runs in a top-down Ui over region.
    const FrameOutput& frame(std::vector<Event> events, const std::function<void(Ui&)>& fn, double dt = 1.0 / 60) {
        time += dt;
        RawInput raw;
        raw.time = time;
        raw.events = std::move(events);
        raw.screen_rect = {{0, 0}, {800, 600}};
        last = ctx.run(std::move(raw), [&](Context& c) {
            Ui ui(c, LayerId{Order::middle, Id::from_name("rig")}, Id::from_name("rig"), region, Rect::everything());
            fn(ui);
        });
        return last;
    }
    const FrameOutput& idle(const std::function<void(Ui&)>& fn, double dt = 1.0 / 60) { return frame({}, fn, dt); }

    std::vector<Shape> shapes() const {
        std::vector<Shape> out;
        for (const auto& l : last.layers)
            for (const auto& s : l.shapes) out.push_back(s.shape);
        return out;
    }
    // Returns copies in layer order, then in shape order within a layer, so the result stays
    // usable after the next frame.
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& s : shapes())
            if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
        return out;
    }
    // The first node with this label wins, and null means none has it. The pointer leads into
    // last, so the next frame() makes it stale.
    const AccessNode* node(std::string_view label) const {
        for (const auto& n : last.access.nodes)
            if (n.label && *n.label == label) return &n;
        return nullptr;
    }
};

inline std::vector<Event> move_to(Vec2 p) { return {PointerMovedEvent{p}}; }
inline std::vector<Event> press_at(Vec2 p) { return {PointerMovedEvent{p}, PointerButtonEvent{p, PointerButton::primary, true, {}}}; }
inline std::vector<Event> release_at(Vec2 p) {
    return {PointerMovedEvent{p}, PointerButtonEvent{p, PointerButton::primary, false, {}}};
}
inline std::vector<Event> click_at(Vec2 p) {
    return {PointerMovedEvent{p}, PointerButtonEvent{p, PointerButton::primary, true, {}},
            PointerButtonEvent{p, PointerButton::primary, false, {}}};
}
// Key down and key up arrive in the same frame, both carrying the modifiers m.
inline std::vector<Event> tap(Key k, Modifiers m = {}) {
    return {Event(std::in_place_type<KeyEvent>, k, true, false, m), Event(std::in_place_type<KeyEvent>, k, false, false, m)};
}

}  // namespace zelo_kit::testing
