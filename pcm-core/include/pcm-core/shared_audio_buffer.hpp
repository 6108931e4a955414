#pragma once

#include <cstdint>
#include <memory>

#include "pcm-core/audio_buffer.hpp"

namespace pcm_core::buffer {

struct SparseLane;

// Something that holds one immutable buffer for as long as it lives.
class SharedAudio {
public:
    virtual ~SharedAudio() = default;
    virtual const AudioBuffer& audio() const noexcept = 0;
    // The lane behind it when it is held as parts with silence between (sparse_lane.hpp).
    virtual const SparseLane* sparse_lane() const noexcept { return nullptr; }
    virtual std::uint64_t frame_count() const noexcept { return audio().frame_count(); }
    virtual std::uint32_t sample_rate() const noexcept { return audio().sample_rate; }
};

// Reference-counted handle to immutable audio: copies share the samples, the last one frees
// them. The count is atomic and the buffer is never written, so any thread may read it.
class SharedAudioBuffer {
public:
    SharedAudioBuffer() noexcept = default;
    explicit SharedAudioBuffer(std::shared_ptr<const SharedAudio> source) noexcept;

    // A handle without a source reads as an empty buffer.
    const AudioBuffer& audio() const noexcept;
    // Without building a sparse lane's buffer: its parts, its length and its rate.
    const SparseLane* sparse_lane() const noexcept { return source_ ? source_->sparse_lane() : nullptr; }
    std::uint64_t frame_count() const noexcept { return source_ ? source_->frame_count() : 0; }
    std::uint32_t sample_rate() const noexcept { return source_ ? source_->sample_rate() : 0; }
    long use_count() const noexcept { return source_.use_count(); }
    bool shares_with(const SharedAudioBuffer& other) const noexcept { return source_ == other.source_; }

private:
    std::shared_ptr<const SharedAudio> source_;
};

// Moves a buffer into a new handle (count 1).
SharedAudioBuffer share_audio_buffer(AudioBuffer buffer);

}  // namespace pcm_core::buffer

namespace pcm_core {
using buffer::share_audio_buffer;
using buffer::SharedAudio;
using buffer::SharedAudioBuffer;
}  // namespace pcm_core
