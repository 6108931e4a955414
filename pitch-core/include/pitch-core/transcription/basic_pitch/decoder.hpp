#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/error.hpp"
#include "sync-core/cancel_token.hpp"

namespace pitch_core::transcription::basic_pitch {

struct NoteDecoderConfig {
    float onset_threshold = 0.0f;   // least onset activation that may start a note
    float frame_threshold = 0.0f;   // note activation below which a frame is quiet; negative counts as 0
    std::uint64_t min_note_frames = 0;          // an onset note must last more frames than this
    std::uint64_t melodia_min_note_frames = 0;  // and a melodia note more than this
    std::uint8_t min_midi = 0;
    std::uint8_t max_midi = 0;
    bool infer_onsets = false;  // add onsets from rises of the note activations
    bool melodia = false;       // turn the strongest leftover energy into notes
};

struct NoteEvent {
    std::string source;  // "basic-pitch"
    std::optional<float> bend;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;  // at least start_ms + 30
    float amplitude = 0.0f;    // mean note activation over the note, in [0, 1]
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
};

// Onset peaks start notes that are tracked through the note activations until 11 quiet
// frames; the melodia pass then tracks the strongest remaining energy both ways. Each note
// clears the energy it used. Notes come back ordered by start, then pitch. Fails with
// Cancelled when the token fires, and with AnalysisFailed for a frame threshold that is
// not a number or when memory runs out. Never throws.
std::expected<std::vector<NoteEvent>, TranscriptionError> decode_basic_pitch_notes(
    const BasicPitchActivations& activations, const NoteDecoderConfig& config,
    const sync_core::CancelToken* token = nullptr);

}  // namespace pitch_core::transcription::basic_pitch
