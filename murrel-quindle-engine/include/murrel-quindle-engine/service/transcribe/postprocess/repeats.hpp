#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Repeats of a note that the decoder dropped from the mix. A slapped string repeated in
// eighths dies fast: the network hears each repeat with an onset that peaks 60-90 ms late and
// too weak (0.35 and up) or a note activation too short for the decoder. After a note found,
// until the next one starts, such a peak at the same pitch whose note activation reaches 0.2
// becomes a note of that pitch where the audio strikes it up to 120 ms before the peak: the
// energy at its harmonics and at its fundamental alone rises about 4 dB within 10 ms, and the
// fundamental is struck again as the joining of repeats asks (`fundamental_struck_again`: a
// kick's thump alone falls back). The strike lies outside every note found, 90 ms or more
// after the start of the note before it. It lasts until its note activation falls to half
// its peak or the next note starts. Notes are in start order and stay so.
std::vector<domain::note::TimedNote> rescue_unheard_repeats(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer& audio);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
