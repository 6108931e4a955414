#include "pitch-core/transcription/basic_pitch/windows.hpp"

#include <algorithm>
#include <limits>

#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace pitch_core::transcription::basic_pitch {

BasicPitchWindows plan_basic_pitch_windows(std::span<const float> mono_22050) {
    BasicPitchWindows plan;
    plan.padded.reserve(leading_zeros + mono_22050.size());
    plan.padded.assign(leading_zeros, 0.0f);
    plan.padded.insert(plan.padded.end(), mono_22050.begin(), mono_22050.end());
    plan.hop = window_hop;
    plan.frame_total = basic_pitch_frame_total(mono_22050.size());
    return plan;
}

std::optional<std::vector<float>> next_basic_pitch_window(BasicPitchWindows& plan) {
    const std::size_t length = plan.padded.size();
    const std::size_t start = plan.next_start;
    if (start >= length) return std::nullopt;
    std::vector<float> window(window_samples, 0.0f);
    const std::size_t end = start + std::min(window_samples, length - start);
    std::copy(plan.padded.begin() + static_cast<std::ptrdiff_t>(start),
              plan.padded.begin() + static_cast<std::ptrdiff_t>(end), window.begin());
    // A plan without a hop still moves on, so no caller can loop on one window.
    const std::size_t hop = plan.hop == 0 ? window_hop : plan.hop;
    plan.next_start = start > std::numeric_limits<std::size_t>::max() - hop ? std::numeric_limits<std::size_t>::max()
                                                                            : start + hop;
    return window;
}

}  // namespace pitch_core::transcription::basic_pitch
