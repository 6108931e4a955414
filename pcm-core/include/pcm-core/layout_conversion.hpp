#pragma once

#include <cstddef>
#include <optional>

#include "pcm-core/audio_buffer.hpp"

// Layout conversions. Each borrows its input and returns a new buffer at the input's rate.
namespace pcm_core::layout {

AudioBuffer downmix_to_mono(const AudioBuffer& input);
AudioBuffer downmix_to_stereo(const AudioBuffer& input);
// (left - right) * 0.5 per frame; none unless the input is Stereo.
std::optional<AudioBuffer> extract_side(const AudioBuffer& input);
AudioBuffer to_interleaved(const AudioBuffer& input);
// Interleaved frames to their mono downmix, as downmix_to_mono sums them: each frame's
// channels added in order from 0, over the channel count. `out` may be `in` itself (frame i
// writes nothing a later frame reads); separate buffers take the vectorised path.
void downmix_frames(const float* in, std::size_t frames, std::size_t channels, float* out) noexcept;

}  // namespace pcm_core::layout

namespace pcm_core {
using layout::downmix_to_mono;
using layout::downmix_frames;
using layout::downmix_to_stereo;
using layout::extract_side;
using layout::to_interleaved;
}  // namespace pcm_core
