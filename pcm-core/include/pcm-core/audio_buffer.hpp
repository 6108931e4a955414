#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace pcm_core::buffer {

// Channel arrangement of a buffer. Multi may carry any count, including 0, 1 and 2.
struct Mono {
    friend bool operator==(Mono, Mono) = default;
};
struct Stereo {
    friend bool operator==(Stereo, Stereo) = default;
};
struct Multi {
    std::uint64_t count = 0;
    friend bool operator==(Multi, Multi) = default;
};
using ChannelLayout = std::variant<Mono, Stereo, Multi>;

std::uint64_t channel_count(const ChannelLayout& layout) noexcept;

// The one sample container: interleaved frames, or one block per channel when planar.
struct AudioBuffer {
    ChannelLayout layout = Mono{};
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
    bool planar = false;

    std::uint64_t channel_count() const noexcept { return buffer::channel_count(layout); }
    // floor(sample count / channels); samples past the last whole frame belong to no frame.
    std::size_t frame_count() const noexcept;

    friend bool operator==(const AudioBuffer&, const AudioBuffer&) = default;
};

}  // namespace pcm_core::buffer

namespace pcm_core {
using buffer::AudioBuffer;
using buffer::ChannelLayout;
using buffer::Mono;
using buffer::Multi;
using buffer::Stereo;
}  // namespace pcm_core
