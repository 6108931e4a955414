#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "pitch-core/transcription/error.hpp"

namespace pitch_core::transcription::basic_pitch {

// Bin b of a frame stands for MIDI pitch 21 + b.
inline constexpr std::size_t pitch_bins = 88;
inline constexpr std::uint8_t lowest_bin_midi = 21;

inline constexpr std::uint32_t model_sample_rate = 22050;
inline constexpr std::size_t leading_zeros = 3840;
inline constexpr std::size_t window_samples = 43844;
inline constexpr std::size_t window_hop = 36164;
// Each window's output loses this many frames at either end; 142 of 172 remain.
inline constexpr std::size_t trimmed_frames = 15;
inline constexpr std::size_t kept_frames_per_window = 142;

// Note and onset strengths, frame-major: frame i, bin b is at i * 88 + b.
struct BasicPitchActivations {
    std::vector<float> notes;
    std::vector<float> onsets;

    std::size_t frame_count() const noexcept { return notes.size() / pitch_bins; }
};

// Checks that both lists have one length, a multiple of 88, and keeps them unchanged.
std::expected<BasicPitchActivations, TranscriptionError> new_basic_pitch_activations(std::vector<float> notes,
                                                                                     std::vector<float> onsets);

// Frames of a recording of that many samples at 22050 Hz: floor(samples * 142 / 36164).
std::uint64_t basic_pitch_frame_total(std::uint64_t samples) noexcept;

// Where a frame of the joined activations lies in the recording, in seconds (f32): i * 256
// samples at 22050 Hz, less 188 samples for every whole 142 frames (the windows overlap by
// 7680 samples, 30 frames less 188 samples).
float basic_pitch_frame_seconds(std::uint64_t frame) noexcept;
// The same in milliseconds, rounded half away from zero and saturated.
std::uint64_t basic_pitch_frame_ms(std::uint64_t frame) noexcept;
// The first of `frames` frames whose time is at or after `seconds` (`frames` when none is).
std::size_t basic_pitch_first_frame_at(double seconds, std::size_t frames) noexcept;

}  // namespace pitch_core::transcription::basic_pitch
