#pragma once

#include <optional>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/shared_audio_buffer.hpp"

namespace murrel_quindle_engine::service::transcribe {

// What a finished transcription hands the application.
struct TranscriptionResult {
    // Handles, so the song the job was lent and the stems it reported go back as they are.
    pcm_core::SharedAudioBuffer source;                  // the song as analysed
    std::optional<pcm_core::SharedAudioBuffer> bass_stem;  // present when separation ran
    std::optional<pcm_core::SharedAudioBuffer> backing;    // the song without bass, likewise
    domain::session::AudioMetadata metadata;
    infra::decode::WaveformOverview waveform;
    std::vector<domain::harmony::ChordRegion> chords;
    std::vector<domain::note::BassNote> notes;  // fingered for the job's tuning
    std::optional<domain::harmony::KeySignature> key;
    bool tempo_valid = false;
    float bpm = 120.0f;
    std::uint64_t grid_origin_ms = 0;  // the first downbeat, read with the tempo
};

}  // namespace murrel_quindle_engine::service::transcribe
