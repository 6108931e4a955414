#include "pitch-core/transcription/basic_pitch/activations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pitch_core::transcription::basic_pitch {

namespace {
// Joined frame i is frame i % 142 + 15 of window i / 142, which starts 36164 samples after the
// one before while its 142 kept frames span 142 * 256: each window falls 188 samples behind.
constexpr std::uint64_t frame_hop_samples = 256;
constexpr std::uint64_t window_lag_samples = kept_frames_per_window * frame_hop_samples - window_hop;

// Where frame i lies in the recording, in samples at 22050 Hz.
unsigned __int128 frame_sample(std::uint64_t frame) noexcept {
    return static_cast<unsigned __int128>(frame) * frame_hop_samples -
           static_cast<unsigned __int128>(frame / kept_frames_per_window) * window_lag_samples;
}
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
    return static_cast<float>(static_cast<double>(frame_sample(frame)) / model_sample_rate);
}

std::uint64_t basic_pitch_frame_ms(std::uint64_t frame) noexcept {
    // Rounded half up (times are never negative), in whole numbers so no frame is off by one.
    const unsigned __int128 ms = (frame_sample(frame) * 2000 + model_sample_rate) / (2 * model_sample_rate);
    return ms > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(ms);
}

std::size_t basic_pitch_first_frame_at(double seconds, std::size_t frames) noexcept {
    // A guess from the plain hop, then a step or two to where the windows' overlap puts it.
    auto f = std::min(frames, static_cast<std::size_t>(std::max(seconds, 0.0) / (256.0 / model_sample_rate)));
    while (f > 0 && basic_pitch_frame_seconds(f - 1) >= seconds) --f;
    while (f < frames && basic_pitch_frame_seconds(f) < seconds) ++f;
    return f;
}

}  // namespace pitch_core::transcription::basic_pitch
