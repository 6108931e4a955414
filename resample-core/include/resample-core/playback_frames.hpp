#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "resample-core/resample_error.hpp"

namespace resample_core::prepared {

// Left and right samples of equal length at the output rate.
struct PlaybackFrames {
    std::vector<float> left;
    std::vector<float> right;
};

namespace resampling::sinc {

// Streams the buffer, read as stereo, through a two-channel resampler in chunks of 4096
// frames and appends exactly `expected` frames to left and right, or fails.
std::expected<void, ResampleError> resample_stream_stereo(const pcm_core::AudioBuffer& buffer,
                                                          std::uint32_t output_rate, std::uint64_t expected,
                                                          std::vector<float>& left, std::vector<float>& right);

// The same for the left channel alone (a mono buffer's only one), through a one-channel
// resampler: the very samples the stereo stream gives on the left, at half the work.
std::expected<void, ResampleError> resample_stream_left(const pcm_core::AudioBuffer& buffer, std::uint32_t output_rate,
                                                        std::uint64_t expected, std::vector<float>& left);

// Whether one chunk of silence flushes the filter for this ratio.
bool flush_is_possible(double ratio);

}  // namespace resampling::sinc

namespace storage::buffers {

// Any buffer as stereo at the output rate: ceil(frames x output rate / source rate) frames.
std::expected<PlaybackFrames, ResampleError> prepare_playback_frames(const pcm_core::AudioBuffer& buffer,
                                                                    std::uint32_t output_rate);
// Its left channel alone (all of a mono buffer), without building the right one.
std::expected<std::vector<float>, ResampleError> prepare_playback_left(const pcm_core::AudioBuffer& buffer,
                                                                      std::uint32_t output_rate);
// Mono samples at `source_rate`, read in place: what prepare_playback_left gives for a mono
// buffer holding them, without that buffer's copy.
std::expected<std::vector<float>, ResampleError> prepare_playback_mono(std::span<const float> samples,
                                                                      std::uint32_t source_rate,
                                                                      std::uint32_t output_rate);

}  // namespace storage::buffers

}  // namespace resample_core::prepared
