/*
 * Turns the renderer's left and right blocks into the interleaved samples a stream asks for.
 * make_data_callback picks the sample type and wraps a per-stream object around the shared
 * handover; that object claims the state on its first call and then renders through the state's
 * two blocks. new_callback_state sizes those blocks beforehand, so filling a buffer allocates
 * nothing here. A stream that has no state or no renderer plays silence.
 */
#include "audio-io/device/callback/callback_state.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "audio-io/device/callback/sample_conversion.hpp"
#include "audio-io/device/promotion.hpp"

namespace audio_io::device::callback {
namespace {

template <class T>
void fill_silence(std::span<T> buffer) noexcept {
    std::fill(buffer.begin(), buffer.end(), silence_of<T>());
}

// Renders the buffer in chunks of at most the block size and interleaves them.
template <class T>
void fill_from_renderer(CallbackState& state, std::span<T> buffer) noexcept {
    // The smallest of the three sizes keeps render_block inside both blocks. A block of zero would
    // leave the loop below with a step of zero, hence the early silence.
    const std::uint64_t block = std::min<std::uint64_t>(state.block_frames, std::min(state.left.size(), state.right.size()));
    if (block == 0) {
        fill_silence(buffer);
        return;
    }
    const std::size_t channels = std::max<std::uint16_t>(state.channels, 1);
    std::size_t chunk = buffer.size();
    // A chunk holds whole frames: 512 frames of 2 channels are 1024 samples, so a buffer of 2400
    // samples is rendered as 512, 512 and 176 frames. If the product would overflow, one chunk
    // takes the whole buffer, whose frame count is then below the block size.
    if (block <= std::numeric_limits<std::size_t>::max() / channels) chunk = static_cast<std::size_t>(block) * channels;
    std::span<float> left(state.left);
    std::span<float> right(state.right);

    for (std::size_t start = 0; start < buffer.size(); start += chunk) {
        std::span<T> part = buffer.subspan(start, std::min(chunk, buffer.size() - start));
        const std::size_t frames = part.size() / channels;
        if (frames >= 1) state.renderer->render_block(left, right, frames);
        for (std::size_t i = 0; i < frames; ++i) {
            T* frame = part.data() + i * channels;
            if (channels < 2) {
                frame[0] = convert_sample<T>((left[i] + right[i]) * 0.5f);
                continue;
            }
            frame[0] = convert_sample<T>(left[i]);
            frame[1] = convert_sample<T>(right[i]);
            for (std::size_t j = 2; j < channels; ++j) frame[j] = convert_sample<T>(0.0f);
        }
        // Samples after the last whole frame still need a value: 7 samples at 2 channels give 3
        // frames and one silent sample.
        fill_silence(part.subspan(frames * channels));
    }
}

// The callback a stream owns. The state moves in from the handover on the first call.
template <class T>
class DataCallbackState {
public:
    explicit DataCallbackState(std::shared_ptr<CallbackHandover> handover) noexcept : handover_(std::move(handover)) {}

    void operator()(std::span<T> buffer) noexcept {
        if (!state_) claim();
        if (!state_ || !state_->renderer) {
            fill_silence(buffer);
            return;
        }
        // Promotion acts on the calling thread, so it has to happen inside the callback; clearing
        // the flag first limits it to one attempt per state.
        if (state_->promote_pending) {
            state_->promote_pending = false;
            promotion::promote_audio_thread(state_->promotion_frames, state_->sample_rate);
        }
        fill_from_renderer(*state_, buffer);
    }

private:
    // The exchange lets one of the streams sharing the handover take the state; the others find
    // claimed already at 1 on each call and stay silent.
    void claim() noexcept {
        std::uint8_t expected = 0;
        if (handover_->claimed.compare_exchange_strong(expected, 1)) {
            state_ = std::move(handover_->state);
            // A moved-from optional still counts as holding a value, so the reset is what empties
            // the handover.
            handover_->state.reset();
        }
    }

    std::shared_ptr<CallbackHandover> handover_;
    std::optional<CallbackState> state_;
};

template <class T>
platform::DataCallback typed_callback(std::shared_ptr<CallbackHandover> handover) {
    // std::function needs a copyable target, but the state holds a unique_ptr. Sharing the holder
    // makes the lambda copyable, and its copies work on the same state.
    auto holder = std::make_shared<DataCallbackState<T>>(std::move(handover));
    return platform::TypedDataCallback<T>([holder](std::span<T> buffer) { (*holder)(buffer); });
}

}  // namespace

CallbackState new_callback_state(std::unique_ptr<BlockRenderer> renderer, std::uint16_t channels,
                                 std::uint32_t block_frames, bool promote, std::uint32_t sample_rate) {
    CallbackState state;
    state.renderer = std::move(renderer);
    state.left.assign(block_frames, 0.0f);
    state.right.assign(block_frames, 0.0f);
    state.channels = std::max<std::uint16_t>(channels, 1);
    state.block_frames = block_frames;
    state.promote_pending = promote;
    state.promotion_frames = block_frames;
    state.sample_rate = sample_rate;
    return state;
}

platform::DataCallback make_data_callback(DeviceSampleFormat format, std::shared_ptr<CallbackHandover> handover) {
    switch (format) {
        case DeviceSampleFormat::I8:
            return typed_callback<std::int8_t>(std::move(handover));
        case DeviceSampleFormat::I16:
            return typed_callback<std::int16_t>(std::move(handover));
        case DeviceSampleFormat::I32:
            return typed_callback<std::int32_t>(std::move(handover));
        case DeviceSampleFormat::I64:
            return typed_callback<std::int64_t>(std::move(handover));
        case DeviceSampleFormat::U8:
            return typed_callback<std::uint8_t>(std::move(handover));
        case DeviceSampleFormat::U16:
            return typed_callback<std::uint16_t>(std::move(handover));
        case DeviceSampleFormat::U32:
            return typed_callback<std::uint32_t>(std::move(handover));
        case DeviceSampleFormat::U64:
            return typed_callback<std::uint64_t>(std::move(handover));
        // Leaves the switch for the float callback below, which also serves a value outside the
        // enumerators.
        case DeviceSampleFormat::F32:
            break;
        case DeviceSampleFormat::F64:
            return typed_callback<double>(std::move(handover));
    }
    return typed_callback<float>(std::move(handover));
}

}  // namespace audio_io::device::callback
