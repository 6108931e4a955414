#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio-io/device/callback/block_renderer.hpp"
#include "audio-io/device/format.hpp"
#include "audio-io/device/platform.hpp"

namespace audio_io::device::callback {

// Everything the data callback owns while the stream runs. Built before the stream so the
// callback never allocates.
struct CallbackState {
    std::unique_ptr<BlockRenderer> renderer;
    std::vector<float> left;
    std::vector<float> right;
    std::uint16_t channels = 1;
    std::uint64_t block_frames = 0;
    bool promote_pending = false;
    std::uint32_t promotion_frames = 0;
    std::uint32_t sample_rate = 0;
};

// N zeroed frames per block; the device's channel count, 0 counted as 1.
CallbackState new_callback_state(std::unique_ptr<BlockRenderer> renderer, std::uint16_t channels,
                                 std::uint32_t block_frames, bool promote, std::uint32_t sample_rate);

// Carries the state from the building thread to whichever stream's callback runs first.
struct CallbackHandover {
    explicit CallbackHandover(CallbackState s) : state(std::move(s)) {}
    std::optional<CallbackState> state;
    std::atomic<std::uint8_t> claimed{0};
};

// The data callback for one sample format, sharing the handover with every other stream
// built for the same output.
platform::DataCallback make_data_callback(DeviceSampleFormat format, std::shared_ptr<CallbackHandover> handover);

}  // namespace audio_io::device::callback

namespace audio_io {
using device::callback::CallbackHandover;
using device::callback::CallbackState;
using device::callback::make_data_callback;
using device::callback::new_callback_state;
}  // namespace audio_io
