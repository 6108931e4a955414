#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pitch-core/transcription/error.hpp"

namespace pitch_core::transcription::basic_pitch {

// Fills the span with the next samples of the audio; fewer only at its end.
using WindowSource = std::function<std::expected<std::size_t, TranscriptionError>(std::span<float>)>;

// The window plan of one run: 3840 zeros, then the mono 22050 Hz audio, cut into windows
// of 43844 samples every 36164 samples (so neighbours overlap by 7680). The audio is read
// from its source as the windows need it, so it is never held whole.
struct BasicPitchWindows {
    WindowSource source;
    std::size_t sample_count = 0;  // of the audio; the leading zeros are not counted
    std::size_t next_start = 0;
    std::size_t hop = 0;
    std::uint64_t frame_total = 0;  // frames of the recording, counted before padding
    std::optional<TranscriptionError> failure;  // the source's, which ended the windows

    // The window handed out last (its tail begins the next one) and how far the source was read.
    std::vector<float> last;
    std::size_t last_start = 0;
    std::size_t read_to = 0;  // padded position

    std::size_t padded_length() const noexcept;
};

// Windows over audio already held (a moved-in list is not copied).
BasicPitchWindows plan_basic_pitch_windows(std::vector<float> mono_22050);

// Windows over `samples` samples read from `source` in order.
BasicPitchWindows stream_basic_pitch_windows(std::size_t samples, WindowSource source);

// The next window in a fresh zero-filled buffer, or none once the start passes the end or the
// source failed (then `failure` says why).
std::optional<std::vector<float>> next_basic_pitch_window(BasicPitchWindows& plan);

}  // namespace pitch_core::transcription::basic_pitch
