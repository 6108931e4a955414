#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora_dsp::features::chroma::normalization {

// Values raised to the power, then scaled to unit length (a silent frame becomes flat).
std::vector<float> sharpen_chroma(std::span<const float> frame, float power);

}  // namespace velmora_dsp::features::chroma::normalization

namespace velmora_dsp::features::chroma::smoothing {

// Per-bin median over `window` neighbouring frames (upper middle near the ends).
template <class Frame>
std::vector<Frame> smooth_chroma(const std::vector<Frame>& frames, std::uint64_t window);

}  // namespace velmora_dsp::features::chroma::smoothing
