#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "playback-core/buffer_player/player.hpp"

namespace murrel_quindle_engine::infra::playback::mix {

// Which lanes a player plays, in track order.
enum class PlaybackLayout : std::uint8_t {
    BassAccompanimentSynth = 0,  // "bass", "accompaniment", "synth"
    BassAccompaniment = 1,       // "bass", "accompaniment"
    SourceSynth = 2,             // the unnamed source, "synth"
    SourceOnly = 3,              // the unnamed source
    SynthOnly = 4,               // "synth": a session without recorded audio
};

using playback_core::PlaybackTrack;

// A session without recorded audio plays its synth buffer alone; both stems play as two
// lanes; otherwise the source plays. The synth lane is added whenever a rendering exists.
PlaybackLayout choose_playback_layout(const domain::session::SessionAudio& audio) noexcept;

// New references to the session's buffers in the layout's order; nothing is copied. The
// layout must come from choose_playback_layout on the same audio set.
std::vector<PlaybackTrack> build_playback_tracks(const domain::session::SessionAudio& audio, PlaybackLayout layout);

}  // namespace murrel_quindle_engine::infra::playback::mix
