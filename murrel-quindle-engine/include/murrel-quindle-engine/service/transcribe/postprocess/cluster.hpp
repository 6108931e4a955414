#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

using domain::note::TimedNote;
using pitch_core::transcription::basic_pitch::NoteEvent;

// The settings of cluster_notes in one value: bits 0-7 the separated flag (1 when the notes
// come from a separated stem), bits 8-15 the lowest pitch, bits 16-23 the highest.
std::uint32_t pack_cluster_settings(std::uint8_t lowest, std::uint8_t highest, bool separated) noexcept;

// A note that passed the range and quality filter.
struct NoteCandidate {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    float amplitude = 0.0f;  // clamped to [0, 1]
};

// Keeps notes inside the range (and, from the song itself, long and strong enough), lets
// the strongest of the notes starting within 70 ms win, cuts each winner at the next one's
// start and converts to seconds. `bass_alone` tells that a signal read without the separated
// flag holds the bass and nothing else (a stem read without pitch refinement, a bass track):
// a note above a held one is then the line moving on, not another instrument, and stays; and
// the strongest note of a cluster wins as on a stem (the network hears the ringing lower note
// again at its octave's attack). With the song's audio (`mix`, from the song itself only), of an
// octave pair the lower note wins on its fundamental only where the audio holds it.
std::vector<TimedNote> cluster_notes(std::vector<NoteEvent> notes, std::uint32_t packed_settings,
                                     bool bass_alone = false, const pcm_core::AudioBuffer* mix = nullptr);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
