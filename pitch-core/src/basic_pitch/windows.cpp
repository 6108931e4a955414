#include "pitch-core/transcription/basic_pitch/windows.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace pitch_core::transcription::basic_pitch {

std::size_t BasicPitchWindows::padded_length() const noexcept { return leading_zeros + samples.size(); }

BasicPitchWindows plan_basic_pitch_windows(std::vector<float> mono_22050) {
    BasicPitchWindows plan;
    plan.frame_total = basic_pitch_frame_total(mono_22050.size());
    plan.samples = std::move(mono_22050);
    plan.hop = window_hop;
    return plan;
}

std::optional<std::vector<float>> next_basic_pitch_window(BasicPitchWindows& plan) {
    const std::size_t length = plan.padded_length();
    const std::size_t start = plan.next_start;
    if (start >= length) return std::nullopt;
    std::vector<float> window(window_samples, 0.0f);
    // Padded positions [start, end) of which the first leading_zeros are the zeros already there.
    const std::size_t end = start + std::min(window_samples, length - start);
    const std::size_t from = std::max(start, leading_zeros);
    if (from < end)
        std::copy(plan.samples.begin() + static_cast<std::ptrdiff_t>(from - leading_zeros),
                  plan.samples.begin() + static_cast<std::ptrdiff_t>(end - leading_zeros),
                  window.begin() + static_cast<std::ptrdiff_t>(from - start));
    // A plan without a hop still moves on, so no caller can loop on one window.
    const std::size_t hop = plan.hop == 0 ? window_hop : plan.hop;
    plan.next_start = start > std::numeric_limits<std::size_t>::max() - hop ? std::numeric_limits<std::size_t>::max()
                                                                            : start + hop;
    return window;
}

}  // namespace pitch_core::transcription::basic_pitch
