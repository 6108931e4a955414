#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace murrel_quindle_engine::domain::note {

enum class QuantizeGrid : std::uint8_t { Quarter, Eighth, Sixteenth, ThirtySecond };

// Never fails: every unknown text is Sixteenth.
QuantizeGrid parse_quantize_grid(std::string_view text) noexcept;
std::string_view quantize_grid_text(QuantizeGrid grid) noexcept;
std::uint32_t grid_division(QuantizeGrid grid) noexcept;  // notes per 4/4 bar

struct GridStep {
    double step_ms;  // one grid cell, at least 10 ms
    double bpm;      // the tempo used: 120 unless a finite positive tempo is given, then 20..300
};
GridStep grid_step_ms(QuantizeGrid grid, std::optional<float> tempo_bpm) noexcept;

}  // namespace murrel_quindle_engine::domain::note
