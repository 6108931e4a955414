/*
 * Puts a buffer behind a counted read-only handle: sharing moves it into a heap-held source, to
 * which the handle forwards its reads.
 */
#include "pcm-core/shared_audio_buffer.hpp"

namespace pcm_core::buffer {
namespace {

class OwnedAudio final : public SharedAudio {
public:
    explicit OwnedAudio(AudioBuffer buffer) noexcept : buffer_(std::move(buffer)) {}
    const AudioBuffer& audio() const noexcept override { return buffer_; }

private:
    const AudioBuffer buffer_;
};

const AudioBuffer& empty_buffer() noexcept {
    // Static, so the reference given out for a handle without a source stays valid after the call.
    static const AudioBuffer empty{};
    return empty;
}

}  // namespace

SharedAudioBuffer::SharedAudioBuffer(std::shared_ptr<const SharedAudio> source) noexcept : source_(std::move(source)) {}

const AudioBuffer& SharedAudioBuffer::audio() const noexcept { return source_ ? source_->audio() : empty_buffer(); }

SharedAudioBuffer share_audio_buffer(AudioBuffer buffer) {
    return SharedAudioBuffer(std::make_shared<const OwnedAudio>(std::move(buffer)));
}

}  // namespace pcm_core::buffer
