/*
 * Turns a quantize grid into text, into a note division and, with a tempo, into a step in
 * milliseconds. Text that matches no grid counts as 1/16, and the texts written here parse back to
 * the same grid.
 */
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/unicode_text.hpp"

namespace murrel_quindle_engine::domain::note {

QuantizeGrid parse_quantize_grid(std::string_view text) noexcept {
    const std::string_view t = base_core::text::trim_white_space(text);
    if (t == "1/4") return QuantizeGrid::Quarter;
    if (t == "1/8") return QuantizeGrid::Eighth;
    if (t == "1/32") return QuantizeGrid::ThirtySecond;
    return QuantizeGrid::Sixteenth;
}

std::string_view quantize_grid_text(QuantizeGrid grid) noexcept {
    switch (grid) {
        case QuantizeGrid::Quarter: return "1/4";
        case QuantizeGrid::Eighth: return "1/8";
        case QuantizeGrid::ThirtySecond: return "1/32";
        case QuantizeGrid::Sixteenth: break;
    }
    return "1/16";
}

std::uint32_t grid_division(QuantizeGrid grid) noexcept {
    switch (grid) {
        case QuantizeGrid::Quarter: return 4;
        case QuantizeGrid::Eighth: return 8;
        case QuantizeGrid::ThirtySecond: return 32;
        case QuantizeGrid::Sixteenth: break;
    }
    return 16;
}

GridStep grid_step_ms(QuantizeGrid grid, std::optional<float> tempo_bpm) noexcept {
    double bpm = 120.0;
    // Tested before clamping because std::clamp lets NaN through. Such a tempo, a missing one and
    // one of zero or less count as 120.
    if (tempo_bpm && std::isfinite(*tempo_bpm) && *tempo_bpm > 0.0f) {
        bpm = std::clamp(static_cast<double>(*tempo_bpm), 20.0, 300.0);
    }
    // A beat is a quarter note, so four beats are divided by the grid. At 120 bpm a sixteenth is
    // 500 * 4 / 16 = 125 ms.
    const double step = 60000.0 / bpm * 4.0 / static_cast<double>(grid_division(grid));
    return GridStep{std::max(step, 10.0), bpm};
}

}  // namespace murrel_quindle_engine::domain::note
