#pragma once

// Small helpers the kit controls share (private to the library).

#include <cmath>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/animation/transition.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace zelo_kit::components::detail {

using ui_toolkit::Color32;
using ui_toolkit::text::FontFamily;
using ui_toolkit::text::FontId;

inline constexpr float disabled_opacity = 0.45f;

// Every premultiplied channel times k (the painter-wide fade of a disabled item).
inline Color32 fade(Color32 c, float k) { return k >= 1 ? c : c.gamma_multiply(k); }

inline FontId regular_font(float size) { return {size, FontFamily::proportional()}; }
inline FontId button_font(const ui_toolkit::Ui& ui, float size) {
    return {size, ui.style().font(ui_toolkit::TextStyle::button).family};
}
inline FontId mono_font(float size) { return {size, FontFamily::monospace()}; }

inline float eased(ui_toolkit::Context& ctx, ui_toolkit::Id id, animation::TransitionSettings settings, bool target,
                   const theme::Palette& palette, bool proportional = true) {
    return animation::animate_value(settings, ctx, id, target ? 1.0f : 0.0f, palette.reduced_motion != 0, proportional).value;
}

// Top of a galley vertically centred on cy, on a whole pixel so glyphs stay crisp.
inline float centred_top(float cy, float height) { return std::round(cy - height * 0.5f); }

inline Color32 tone_color(const theme::Palette& p, std::uint8_t tone) {
    switch (tone) {
        case 1: return p.accent;
        case 2: return p.success;
        case 3: return p.warning;
        case 4: return p.danger;
        default: return p.text_muted;
    }
}

}  // namespace zelo_kit::components::detail
