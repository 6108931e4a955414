#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/progress.hpp"
#include "onnx-core/identity.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "sync-core/cancel_token.hpp"

// From the bass signal to the notes that fingering places: Basic Pitch twice and CREPE on a
// separated stem, Basic Pitch once with the full decoder on the song itself.
namespace murrel_quindle_engine::service::transcribe {

struct NoteStageModels {
    std::filesystem::path basic_pitch;
    std::filesystem::path crepe;
    const onnx_core::identity::ExactRuntimeIdentity* runtime = nullptr;  // none: found beside the model
};

// Every failure is one line naming the model and the pass; a token fired before the call
// gives "operation cancelled" without touching a model. `bass_alone`: the mix recipe reads a
// signal that holds the bass and nothing else (see cluster_notes).
std::expected<std::vector<domain::note::TimedNote>, std::string> transcribe_bass_notes(
    const pcm_core::AudioBuffer& signal, bool separated, const NoteStageModels& models, std::uint8_t lowest,
    std::uint8_t highest, const sync_core::CancelToken& cancel, const ProgressCallback* progress, Language language,
    bool bass_alone = false);

// The decoder settings of the stem recipe (separated) and of the mix recipe.
pitch_core::transcription::basic_pitch::NoteDecoderConfig note_decoder_config(bool separated, std::uint8_t lowest,
                                                                              std::uint8_t highest) noexcept;

// Sees the notes after each clean-up step, by the step's name (the accuracy bench weighs each
// step's drops and additions against the truth).
using NoteStepWatch = std::function<void(std::string_view step, const std::vector<domain::note::TimedNote>& notes)>;

// The mix recipe after Basic Pitch has run on the song: decoding, velocities from the song's
// loudness and the clean-up.
std::expected<std::vector<domain::note::TimedNote>, std::string> notes_from_mix_activations(
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& mix,
    std::uint8_t lowest, std::uint8_t highest, const sync_core::CancelToken& cancel, bool bass_alone = false,
    const NoteStepWatch* watch = nullptr);

// Frames over the rate in milliseconds, truncated; 0 at rate 0.
std::uint64_t buffer_duration_ms(const pcm_core::AudioBuffer& buffer) noexcept;

}  // namespace murrel_quindle_engine::service::transcribe
