#pragma once

#include <atomic>
#include <cstdint>

namespace playback_core::buffer_player::shared {

inline constexpr std::uint64_t kNoSeek = ~std::uint64_t{0};

// What the renderer reports to the control side after every block, and the seek the control
// side leaves for the next block. Atomic words only: nothing here locks.
struct PlaybackSharedState {
    std::atomic<std::uint64_t> published_position{0};
    std::atomic<std::uint64_t> pending_seek{kNoSeek};
    std::atomic<std::uint8_t> active{0};    // playing and not ended
    std::atomic<std::uint8_t> finished{0};  // ended
};

// The shift in semitones, written by the control side and read once per block.
struct PitchControl {
    std::atomic<float> semitones{0.0f};
};

inline void request_seek(PlaybackSharedState& state, std::uint64_t frame) noexcept {
    state.pending_seek.store(frame == kNoSeek ? kNoSeek - 1 : frame);
}

inline void set_pitch_control(PitchControl& control, float semitones) noexcept {
    control.semitones.store(semitones, std::memory_order_relaxed);
}

}  // namespace playback_core::buffer_player::shared

namespace playback_core {
using buffer_player::shared::kNoSeek;
using buffer_player::shared::PitchControl;
using buffer_player::shared::PlaybackSharedState;
using buffer_player::shared::request_seek;
using buffer_player::shared::set_pitch_control;
}  // namespace playback_core
