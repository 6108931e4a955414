#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// Once an open is decoding the new song (a line of the worker's stage "Decoding …" that moves
// on from the one announcing it: a tenth of a second of samples read), the old session's song
// and stems go: holding both doubles the peak. The old notes stay on screen until the new
// session arrives; an open refused before that (a missing file, one that is no audio, a project
// that does not read, too little memory) leaves the old session whole. Called with the job's
// line before the job takes it.
void release_replaced_audio(AppState& state, std::string_view stage, float fraction);

// What that lets go of: the samples of the session's song, stems and synth lane, each buffer
// once (a sparse lane by the parts it holds); 0 without audio.
std::uint64_t replaced_audio_bytes(const std::optional<SessionAudio>& audio);

}  // namespace murrel_quindle::state
