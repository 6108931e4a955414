/*
 * Checks that a buffer can be played, and reads single frames of any channel count as a left and
 * right pair. The validation comes first, since the reader divides by the channel count.
 */
#include "resample-core/source_frames.hpp"

namespace resample_core::prepared::source::frames {

std::expected<void, ResampleError> validate_playback_source(const pcm_core::AudioBuffer& buffer) {
    if (buffer.sample_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
    if (buffer.channel_count() == 0) {
        return std::unexpected(ResampleError::unsupported_channel_layout("playback needs at least one source channel"));
    }
    return {};
}

std::pair<float, float> source_frame_stereo(const pcm_core::AudioBuffer& buffer, std::size_t frame) {
    const std::uint64_t n = buffer.channel_count();
    if (n == 1) {
        const float x = buffer.samples[frame];
        return {x, x};
    }
    // Planar data holds one block per channel, and this is the length of one such block.
    const std::size_t block = buffer.samples.size() / n;
    float left = 0.0f, right = 0.0f;
    std::uint64_t lefts = 0, rights = 0;
    for (std::uint64_t c = 0; c < n; ++c) {
        const float x = buffer.planar ? buffer.samples[frame + c * block] : buffer.samples[frame * n + c];
        // With five channels, the left side averages channels 0, 2 and 4, and the right side
        // channels 1 and 3.
        if (c % 2 == 0) {
            left += x;
            ++lefts;
        } else {
            right += x;
            ++rights;
        }
    }
    return {left / static_cast<float>(lefts), rights ? right / static_cast<float>(rights) : 0.0f};
}

}  // namespace resample_core::prepared::source::frames
