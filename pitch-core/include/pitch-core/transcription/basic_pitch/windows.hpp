#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pitch_core::transcription::basic_pitch {

// The window plan of one run: 3840 zeros, then the mono 22050 Hz audio, cut into windows
// of 43844 samples every 36164 samples (so neighbours overlap by 7680).
struct BasicPitchWindows {
    std::vector<float> samples;  // the audio; the leading zeros are not stored
    std::size_t next_start = 0;
    std::size_t hop = 0;
    std::uint64_t frame_total = 0;  // frames of the recording, counted before padding

    std::size_t padded_length() const noexcept;
};

// Takes the audio over (a moved-in list is not copied).
BasicPitchWindows plan_basic_pitch_windows(std::vector<float> mono_22050);

// The next window in a fresh zero-filled buffer, or none once the start passes the end.
std::optional<std::vector<float>> next_basic_pitch_window(BasicPitchWindows& plan);

}  // namespace pitch_core::transcription::basic_pitch
