#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "audio-io/device/platform.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "murrel-quindle-engine/infra/playback/mix/layout.hpp"
#include "murrel-quindle-engine/infra/playback/mix/playhead_ticker.hpp"
#include "playback-core/buffer_player/player.hpp"

namespace murrel_quindle_engine::infra::playback::mix {

using domain::session::PlaybackSnapshot;

enum class PlaybackStatus : std::uint8_t { Paused = 0, Playing = 1 };

inline constexpr std::uint32_t kPlaybackBufferFrames = 512;

// A seek the renderer has not applied yet: the target, and the frame counter when it was asked.
struct PendingSeek {
    std::uint64_t target_frame = 0;
    std::uint64_t counter_at_request = 0;
};

struct ActivePlayback {
    std::optional<PendingSeek> pending_seek;
    playback_core::PlayerHandle player;
    std::string source_key;  // the audio set's id
    std::shared_ptr<playback_core::PitchControl> pitch_control;
    std::uint64_t end_ms = 0;
    std::uint32_t output_rate = 0;
    bool playing = false;
    PlaybackLayout layout = PlaybackLayout::SourceOnly;
};

struct IdlePlayback {};

struct EndedPlayback {
    std::uint64_t position_ms = 0;
    std::uint64_t end_ms = 0;
};

// The application's one handle on playback, used from the GUI thread only. Only starting a
// new player waits (for the output's start report); everything else returns at once.
struct PlaybackController {
    std::variant<IdlePlayback, ActivePlayback, EndedPlayback> state;
    std::optional<PlayheadTicker> ticker;
    // Where output devices come from; none: the host the environment names.
    std::shared_ptr<audio_io::OutputHost> output_host;
};

// Plays from playback_start_position, reusing the running player when the audio set and the
// lane layout are the same. Fails with the text to show; the controller is then idle.
std::expected<PlaybackSnapshot, std::string> play_session(PlaybackController& controller,
                                                          const domain::session::SessionAudio& audio,
                                                          const domain::session::Session& session);
// The player keeps running silent; none when idle.
std::optional<PlaybackSnapshot> pause_playback(PlaybackController& controller, const domain::session::Session& session);
void stop_playback(PlaybackController& controller);
PlaybackSnapshot seek_playback(PlaybackController& controller, std::uint64_t position_ms,
                               const domain::session::Session& session);
// `end_ms`: the session's end when the caller knows it (spares a walk over every note).
std::optional<PlaybackSnapshot> poll_playback(PlaybackController& controller, const domain::session::Session& session,
                                              std::optional<std::uint64_t> end_ms = std::nullopt);
// After a change of the mixer, speed, pitch or loop.
void update_playback_controls(PlaybackController& controller, const domain::session::Session& session);
// Starts the ticker on first call; later calls drop the callback.
void ensure_playhead_ticker(PlaybackController& controller, WakeCallback repaint);

// The end check every operation runs first: a finished player is released and the
// controller becomes ended at its final position.
void refresh_playback_state(PlaybackController& controller);

}  // namespace murrel_quindle_engine::infra::playback::mix
