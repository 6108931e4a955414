#pragma once

#include <span>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

// Each note takes the pitch CREPE hears most (confidence-squared votes of its confident,
// voiced frames) and becomes "basic-pitch+crepe"; a note with fewer than two such frames
// is dropped.
std::vector<pitch_core::transcription::basic_pitch::NoteEvent> repitch_notes_with_crepe(
    std::vector<pitch_core::transcription::basic_pitch::NoteEvent> notes, std::span<const PitchFrame> frames);

}  // namespace murrel_quindle_engine::service::transcribe::crepe
