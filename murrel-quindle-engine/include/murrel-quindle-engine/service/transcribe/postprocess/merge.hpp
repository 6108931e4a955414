#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

using domain::note::TimedNote;
using pitch_core::transcription::basic_pitch::BasicPitchActivations;

// The largest onset activation between low and high within 40 ms of t.
float peak_onset_near(const BasicPitchActivations& fused, std::uint64_t t_ms, std::uint8_t low, std::uint8_t high) noexcept;

// A dip of the stem's loudness just before t between louder stretches before and after it.
bool has_onset_dip(std::span<const crepe::PitchFrame> frames, std::uint64_t t_ms) noexcept;

// Joins a note to the previous one of the same pitch when it starts within 90 ms of its
// end, unless a strong onset and a loudness dip show a new attack.
std::vector<TimedNote> merge_repeated_notes(std::vector<TimedNote> notes, const BasicPitchActivations& fused,
                                            std::span<const crepe::PitchFrame> frames, std::uint8_t low,
                                            std::uint8_t high);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
