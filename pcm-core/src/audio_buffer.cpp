/*
 * Turns a layout and a sample count into channel and frame counts, which size the layout
 * conversions.
 */
#include "pcm-core/audio_buffer.hpp"

namespace pcm_core::buffer {

std::uint64_t channel_count(const ChannelLayout& layout) noexcept {
    struct Count {
        std::uint64_t operator()(Mono) const noexcept { return 1; }
        std::uint64_t operator()(Stereo) const noexcept { return 2; }
        std::uint64_t operator()(Multi m) const noexcept { return m.count; }
    };
    return std::visit(Count{}, layout);
}

std::size_t AudioBuffer::frame_count() const noexcept {
    const std::uint64_t n = channel_count();
    // Rounds down: 5 stereo samples make 2 frames. Zero channels make 0 frames.
    return n == 0 ? 0 : static_cast<std::size_t>(samples.size() / n);
}

}  // namespace pcm_core::buffer
