#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pitch_core::transcription::basic_pitch {

// The window plan of one run: 3840 zeros, then the mono 22050 Hz audio, cut into windows
// of 43844 samples every 36164 samples (so neighbours overlap by 7680).
struct BasicPitchWindows {
    std::vector<float> padded;
    std::size_t next_start = 0;
    std::size_t hop = 0;
    std::uint64_t frame_total = 0;  // frames of the recording, counted before padding
};

BasicPitchWindows plan_basic_pitch_windows(std::span<const float> mono_22050);

// The next window in a fresh zero-filled buffer, or none once the start passes the end.
std::optional<std::vector<float>> next_basic_pitch_window(BasicPitchWindows& plan);

}  // namespace pitch_core::transcription::basic_pitch
