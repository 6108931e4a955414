#pragma once

#include <cstddef>
#include <expected>
#include <utility>

#include "pcm-core/audio_buffer.hpp"
#include "resample-core/resample_error.hpp"

namespace resample_core::prepared::source::frames {

// Fails for a zero sample rate and for a zero-channel Multi layout.
std::expected<void, ResampleError> validate_playback_source(const pcm_core::AudioBuffer& buffer);

// Frame i read as stereo: mono feeds both sides; otherwise even channels average into the
// left and odd channels into the right. i must be below the frame count.
std::pair<float, float> source_frame_stereo(const pcm_core::AudioBuffer& buffer, std::size_t frame);

}  // namespace resample_core::prepared::source::frames
