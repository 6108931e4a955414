#pragma once

#include <cstdint>
#include <string>

#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/infra/playback/mix/layout.hpp"
#include "playback-core/buffer_player/mix_controls.hpp"
#include "playback-core/playback_error.hpp"

namespace murrel_quindle_engine::infra::playback::mix {

// Both directions round half away from zero and saturate; a rate of 0 counts as 1.
std::uint64_t frames_to_ms(std::uint64_t frames, std::uint32_t rate) noexcept;
std::uint64_t ms_to_frames(std::uint64_t ms, std::uint32_t rate) noexcept;

// The lane gains relative to the master (the renderer applies the master itself), the loop
// in output frames, the clamped speed and master, and the playing flag.
playback_core::MixControls build_mix_controls(const domain::session::Session& session, PlaybackLayout layout,
                                              std::uint32_t output_rate, bool playing);

// Where play starts: the loop start when the playhead is outside an enabled loop, the top
// when the playhead is within 50 ms of the end, else the playhead.
std::uint64_t playback_start_position(const domain::session::Session& session);

// The text the user sees for a failed start.
std::string describe_playback_error(const playback_core::PlaybackError& error);

}  // namespace murrel_quindle_engine::infra::playback::mix
