#include "pitch-core/transcription/basic_pitch/activations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pitch_core::transcription::basic_pitch {

namespace {
// The model's frame grid drifts from i * 256 / 22050 by this much per 172 frames (f32 0x3C292EB4).
constexpr float window_drift_seconds = 0.010326076f;
}  // namespace

std::expected<BasicPitchActivations, TranscriptionError> new_basic_pitch_activations(std::vector<float> notes,
                                                                                     std::vector<float> onsets) {
    if (notes.size() != onsets.size())
        return std::unexpected(TranscriptionError::analysis_failed("Basic Pitch note/onset activation lengths differ: " +
                                                                   std::to_string(notes.size()) +
                                                                   " != " + std::to_string(onsets.size())));
    if (notes.size() % pitch_bins != 0)
        return std::unexpected(TranscriptionError::analysis_failed(
            "Basic Pitch activations contain " + std::to_string(notes.size()) + " values, which is not divisible by " +
            std::to_string(pitch_bins) + " pitch bins"));
    return BasicPitchActivations{std::move(notes), std::move(onsets)};
}

std::uint64_t basic_pitch_frame_total(std::uint64_t samples) noexcept {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(samples) * kept_frames_per_window / window_hop);
}

float basic_pitch_frame_seconds(std::uint64_t frame) noexcept {
    const float i = static_cast<float>(frame);
    const float windows = static_cast<float>(frame / 172);
    return i * 256.0f / 22050.0f - windows * window_drift_seconds;
}

std::uint64_t basic_pitch_frame_ms(std::uint64_t frame) noexcept {
    const float ms = std::round(std::max(basic_pitch_frame_seconds(frame), 0.0f) * 1000.0f);
    if (!(ms < 18446744073709551616.0f)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

}  // namespace pitch_core::transcription::basic_pitch
