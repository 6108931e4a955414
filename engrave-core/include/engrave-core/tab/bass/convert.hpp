#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "engrave-core/tab/bass/model.hpp"

namespace engrave_core::tab::bass {

// The most measures a tab may hold; later notes fail the conversion instead of exhausting memory.
inline constexpr std::uint64_t kMaxTabMeasures = 20000;

struct TabBuildError {
    std::string message;
    const std::string& describe() const noexcept { return message; }
};

// Notes per string, highest string first: of n lists, list i holds string number n - i.
std::expected<BassTabDocument, TabBuildError> build_bass_tab(std::span<const std::vector<TabSourceNote>> notes,
                                                             const TabExportRequest& request);

// Re-aligns note and chord positions to a grid of g beats (g already clamped to [0.0625, 1]).
void snap_measures_to_grid(std::span<TabMeasure> measures, float g, std::uint8_t beats_per_measure);

}  // namespace engrave_core::tab::bass
