#pragma once

#include <expected>
#include <string>

#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// One activation set from the raw and the enhanced stem: notes max(r, sqrt(r e)), onsets
// sqrt(r e), each value clamped to [0, 1] first. Fails when the frame counts differ.
std::expected<pitch_core::transcription::basic_pitch::BasicPitchActivations, std::string> fuse_basic_pitch_activations(
    pitch_core::transcription::basic_pitch::BasicPitchActivations raw,
    pitch_core::transcription::basic_pitch::BasicPitchActivations enhanced);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
