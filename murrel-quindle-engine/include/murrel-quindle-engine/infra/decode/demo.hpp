/*
 * Supplies a playable song without reading a user's file: the session comes first, and both the
 * rendered buffers and the playback audio set are then derived from the session the caller passes
 * in.
 */
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "pcm-core/audio_buffer.hpp"

// The built-in groove: eight bars in E minor at 112 BPM, made from fixed tables.
namespace murrel_quindle_engine::infra::decode {

inline constexpr std::string_view demo_audio_id = "built-in://midnight-pocket-groove";

domain::session::Session build_demo_groove();
// The notes are only borrowed for the call, while the returned points are the caller's own.
std::vector<domain::session::WaveformPoint> demo_waveform_overview(std::span<const domain::note::BassNote> notes,
                                                                   std::size_t count);

// Holds its three buffers by value, so copying the struct copies its samples; move it instead.
struct DemoAudio {
    pcm_core::AudioBuffer mix;
    pcm_core::AudioBuffer bass;
    pcm_core::AudioBuffer backing;
};
DemoAudio render_demo_groove(const domain::session::Session& session);
domain::session::SessionAudio build_demo_session(const domain::session::Session& session);
std::string_view demo_file_name() noexcept;

}  // namespace murrel_quindle_engine::infra::decode
