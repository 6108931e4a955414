#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engrave-core/tab/bass/model.hpp"

namespace engrave_core::tab::bass {

// Measures per row (1..5), in document order.
using RowPlan = std::vector<std::size_t>;

// Row geometry shared with the renderer.
inline constexpr float kRowLeft = 50.0f;
inline constexpr float kRowWidth = 495.0f;
inline constexpr float kMeasurePadding = 16.0f;
inline constexpr float kTimeSignatureReserve = 12.0f;

bool measures_fit_row(std::span<const TabMeasure> run, std::size_t n, float beats, bool starts_document);

RowPlan plan_row_breaks(std::span<const TabMeasure> measures, float beats);

}  // namespace engrave_core::tab::bass
