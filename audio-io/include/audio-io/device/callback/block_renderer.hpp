#pragma once

#include <cstddef>
#include <span>

namespace audio_io::device::callback {

// What the data callback asks for: the first `frames` entries of both blocks filled with
// output samples, nominally in [-1, 1]. Audio thread: must not block, allocate or free.
class BlockRenderer {
public:
    virtual ~BlockRenderer() = default;
    virtual void render_block(std::span<float> left, std::span<float> right, std::size_t frames) noexcept = 0;
};

}  // namespace audio_io::device::callback

namespace audio_io {
using device::callback::BlockRenderer;
}  // namespace audio_io
