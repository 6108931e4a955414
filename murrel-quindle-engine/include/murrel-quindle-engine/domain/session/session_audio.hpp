#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "murrel-quindle-engine/domain/session/session.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/shared_audio_buffer.hpp"

namespace murrel_quindle_engine::domain::session {

using pcm_core::AudioBuffer;
using pcm_core::share_audio_buffer;
using pcm_core::SharedAudioBuffer;

// The decoded audio beside a session. The id changes whenever the content does, so playback
// knows when to rebuild its players.
struct SessionAudio {
    std::string audio_id;
    SharedAudioBuffer source_buffer;
    std::optional<SharedAudioBuffer> bass_stem;
    std::optional<SharedAudioBuffer> backing_stem;
    std::optional<SharedAudioBuffer> synth_buffer;
    std::uint64_t duration_ms = 0;
    bool source_is_synth = false;  // no recorded audio: a new synth revision replaces the source
};

SessionAudio new_session_audio(std::string audio_id, AudioBuffer source, std::optional<AudioBuffer> bass_stem,
                               std::optional<AudioBuffer> backing_stem);
// The same from buffers already shared: the session holds these very buffers.
SessionAudio new_shared_session_audio(std::string audio_id, SharedAudioBuffer source,
                                      std::optional<SharedAudioBuffer> bass_stem,
                                      std::optional<SharedAudioBuffer> backing_stem);
// One handle serves as source and synth buffer.
SessionAudio new_single_source_audio(std::string audio_id, AudioBuffer buffer);
SessionAudio new_single_source_audio(std::string audio_id, SharedAudioBuffer buffer);
// Renders the session's notes over its timeline as the single source.
SessionAudio new_tab_synth_session(std::string audio_id, const Session& session);

SessionAudio set_playback_audio(SessionAudio audio, AudioBuffer buffer);
SessionAudio set_playback_audio(SessionAudio audio, SharedAudioBuffer buffer);
void replace_audio_revision(SessionAudio& audio, AudioBuffer buffer, std::uint64_t revision);
void replace_audio_revision(SessionAudio& audio, SharedAudioBuffer buffer, std::uint64_t revision);
void rerender_tab_synth(SessionAudio& audio, const Session& session, std::uint64_t revision);
void attach_session_stems(SessionAudio& audio, SharedAudioBuffer bass_stem, SharedAudioBuffer backing_stem);

}  // namespace murrel_quindle_engine::domain::session
