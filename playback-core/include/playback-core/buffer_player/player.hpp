#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "audio-io/output/worker.hpp"
#include "playback-core/buffer_player/mix_controls.hpp"
#include "playback-core/buffer_player/renderer.hpp"
#include "playback-core/buffer_player/shared_state.hpp"
#include "playback-core/playback_error.hpp"
#include "playback-core/player_track/track_source.hpp"

namespace playback_core::buffer_player::player {

// One lane as the engine hands it over; the renderer never reads the name.
using PlaybackTrack = player_track::source::NamedHandle;

// A running playback. The stream plays or pauses as the mix controls say; dropping the
// handle stops the output before the control ends go, so nothing is left to publish into.
struct PlayerHandle {
    audio_io::OutputWorker output_worker;
    RendererControls renderer_controls;
    std::shared_ptr<shared::PlaybackSharedState> shared_state;
    std::shared_ptr<shared::PitchControl> pitch_control;

    PlayerHandle(audio_io::OutputWorker worker, RendererControls controls,
                 std::shared_ptr<shared::PlaybackSharedState> state, std::shared_ptr<shared::PitchControl> pitch) noexcept;
    PlayerHandle(PlayerHandle&&) noexcept = default;
    PlayerHandle& operator=(PlayerHandle&&) noexcept;
    PlayerHandle(const PlayerHandle&) = delete;
    PlayerHandle& operator=(const PlayerHandle&) = delete;
    ~PlayerHandle();
};

// Starts an output whose renderer plays the tracks from `start_position` (output frames) and
// blocks until it plays: five seconds for the device side, plus the tracks' preparation.
std::expected<PlayerHandle, PlaybackError> start_playback(audio_io::OutputConfig config,
                                                          player_track::source::TrackSource tracks,
                                                          controls::MixControls initial_controls,
                                                          std::uint64_t start_position);

// Returns once the stream and the renderer are gone.
void stop_player(PlayerHandle handle) noexcept;

// Output-layer errors keep their variant and payload.
PlaybackError from_audio_io_error(const audio_io::AudioIoError& error);
audio_io::AudioIoError to_audio_io_error(const PlaybackError& error);

}  // namespace playback_core::buffer_player::player

namespace playback_core {
using buffer_player::player::from_audio_io_error;
using buffer_player::player::PlaybackTrack;
using buffer_player::player::PlayerHandle;
using buffer_player::player::start_playback;
using buffer_player::player::stop_player;
using buffer_player::player::to_audio_io_error;
}  // namespace playback_core
