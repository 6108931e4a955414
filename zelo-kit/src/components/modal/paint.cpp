/*
 * Works out where a modal may sit, what shadow and edge it gets, and whether a pointer press on
 * the scrim should dismiss it. The geometry and painting helpers hold no state. The dismissal test
 * keeps an armed flag in context memory between press and release, so it has to run on the pass
 * that sees the press as well as the one that sees the release.
 */
#include "zelo-kit/components/modal/paint.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace zelo_kit::components {

using primitives::round_channel;
using ui_toolkit::Color32;
using ui_toolkit::Rounding;
using ui_toolkit::Vec2;

namespace {
// Snaps to the nearest 1/32: 10.02 becomes 321/32 = 10.03125.
float round_32(float v) { return std::round(v * 32) / 32; }
}  // namespace

Rect safe_rect_of(Rect c) {
    // The inset is a tenth of the size, capped at 12 across and 8 down: a 50 wide window loses 5
    // per side, a 1000 wide one 12.
    const float dx = std::clamp(0.1f * c.width(), 0.0f, 12.0f);
    const float dy = std::clamp(0.1f * c.height(), 0.0f, 8.0f);
    Rect r;
    r.min = {c.min.x + dx, c.min.y + dy};
    const float mx = c.max.x - dx, my = c.max.y - dy;
    // std::max would hand back a NaN first argument, so it is tested separately. The result is at
    // least 32 each way, even if that reaches past c.
    r.max.x = std::isnan(mx) ? r.min.x + 32 : std::max(mx, r.min.x + 32);
    r.max.y = std::isnan(my) ? r.min.y + 32 : std::max(my, r.min.y + 32);
    return r;
}

Rect modal_safe_rect(const ui_toolkit::Context& ctx) {
    const Rect c = ctx.viewport().inner_rect;
    return safe_rect_of(Rect{{round_32(c.min.x), round_32(c.min.y)}, {round_32(c.max.x), round_32(c.max.y)}});
}

std::optional<ui_toolkit::ShadowShape> modal_shadow_shape(Rect rect, std::uint8_t corner_radius, bool dark, float fade) {
    const float f = std::clamp(std::isnan(fade) ? 0.0f : fade, 0.0f, 1.0f);
    if (f <= 0.01f) return std::nullopt;
    // The shadow drops further as the card lifts: in dark mode f = 0.5 gives 10 * 0.75 = 7.5,
    // rounded to 8, and f = 1 gives 10.
    const float oy = std::clamp(std::round((dark ? 10.0f : 8.0f) * (0.5f + 0.5f * f)), -128.0f, 127.0f);
    const std::uint8_t alpha = round_channel(std::round((dark ? 96.0f : 24.0f) * f));
    return ui_toolkit::ShadowShape{rect, Rounding::same(corner_radius), dark ? 28.0f : 24.0f, 0, Vec2{0, oy},
                                   Color32::from_unmultiplied(0, 0, 0, alpha)};
}

void paint_modal_surface(const ui_toolkit::Painter& painter, Rect rect, std::uint8_t r, const theme::Palette& palette,
                         float fade) {
    const float f = std::clamp(std::isnan(fade) ? 0.0f : fade, 0.0f, 1.0f);
    if (f <= 0.01f) return;
    const bool dark = palette.dark != 0;
    Color32 edge = dark ? primitives::mix_color(palette.border, Color32::white(), 0.07f) : Color32::from_unmultiplied(15, 23, 42, 24);
    std::uint8_t s[4];
    edge.to_unmultiplied(s);
    // Fading scales the alpha of the unmultiplied colour, so the hue of the edge stays the same.
    edge = Color32::from_unmultiplied(s[0], s[1], s[2], round_channel(std::round(s[3] * f)));
    primitives::stroke_rect_inside(painter, rect, Rounding::same(r), 1, edge);
    const float q = std::max(float(r), 10.0f);
    // The top highlight starts and ends q in from the corners, so with radius 12 it needs a card
    // wider than 32.
    if (dark && rect.width() > 2 * q + 8) {
        const std::uint8_t a = round_channel(std::round(16 * f));
        painter.line({rect.min.x + q, rect.min.y + 1}, {rect.max.x - q, rect.min.y + 1},
                     {1, Color32::from_unmultiplied(255, 255, 255, a)});
    }
}

namespace {
struct ScrimArmed {
    bool armed = false;
};
bool inside_inclusive(Rect r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }
}  // namespace

bool scrim_dismiss_clicked(ui_toolkit::Context& ctx, ui_toolkit::Id modal, const ui_toolkit::Response& backdrop, Rect card) {
    using ui_toolkit::InputState;
    using ui_toolkit::PointerButton;
    const ui_toolkit::Id key = modal.with("scrim-armed");
    const auto [pressed, released, p] = ctx.input([](InputState& in) {
        return std::tuple{in.pointer_pressed_this_pass(PointerButton::primary), in.pointer_released_this_pass(PointerButton::primary),
                          in.pointer().interact};
    });
    const Rect window = ctx.viewport().inner_rect;
    const bool on_scrim = p && inside_inclusive(window, *p) && !inside_inclusive(card, *p);
    bool free_layer = true;
    if (p) {
        const auto under = ctx.layer_at(*p);
        // This id must match the one show_modal gives its area, or the modal's own layer would
        // count as something covering the scrim.
        const ui_toolkit::LayerId own{ui_toolkit::Order::foreground, modal.with("dialog")};
        free_layer = !under || under->order == ui_toolkit::Order::background || under->order == ui_toolkit::Order::middle ||
                     *under == own;
    }
    // A press is stored before the release is checked, so both arriving in one pass still work.
    // Every press overwrites the flag, and one inside the card disarms it.
    if (pressed) ctx.memory_put(key, ScrimArmed{on_scrim && free_layer});
    if (backdrop.clicked()) {
        // A backdrop click dismisses without asking the flag. With the pointer inside the card it
        // falls through, and on_scrim then makes the answer false.
        if (!p || !inside_inclusive(card, *p)) {
            ctx.memory_remove<ScrimArmed>(key);
            return true;
        }
    }
    if (released) {
        // Taking the flag uses it up, and a missing one counts as not armed.
        const bool armed = ctx.memory_take<ScrimArmed>(key).value_or(ScrimArmed{}).armed;
        return on_scrim && armed;
    }
    return false;
}

}  // namespace zelo_kit::components
