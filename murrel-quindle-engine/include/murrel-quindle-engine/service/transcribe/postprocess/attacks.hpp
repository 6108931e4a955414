#pragma once

#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Moves a note's start back to its own attack in the audio when the network's onset came
// late. On sharp attacks (slapped strings above all) the onset output peaks tens of
// milliseconds after the sound starts; the energy at the note's own harmonics rises on time.
// A start moves by at most 120 ms, never to before the previous note's start, and only to a
// clear rise. Notes stay in start order.
void align_starts_to_attacks(std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& notes,
                             const pcm_core::AudioBuffer& audio);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
