#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "demix-core/separation/progress.hpp"
#include "demix-core/separation/result.hpp"
#include "onnx-core/identity.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "sync-core/cancel_token.hpp"

// Both sides of the bass separation: the song brought to the model's form, and the stems
// derived from what the model returns.
namespace murrel_quindle_engine::service::separation::dsp {

// What the transcription pipeline hears of a separation run.
struct SeparationUpdate {
    std::optional<std::uint64_t> segment;
    std::optional<std::uint64_t> segments;
    float fraction = 0.0f;       // [0, 1]
    bool loading_model = false;  // while the model is verified or loaded
};
using SeparationUpdateFn = std::shared_ptr<const std::function<void(const SeparationUpdate&)>>;

// Forwards one back-end record to the callback (if any), the fraction clamped to [0, 1].
void clamp_separation_progress(const demix_core::separation::SeparationProgress& progress,
                               const SeparationUpdateFn& forward);

// The bass stem of the song (stereo, 44100 Hz), or a one-line error text; a cancelled run
// gives "operation cancelled".
std::expected<pcm_core::AudioBuffer, std::string> separate_bass_stem(
    const pcm_core::AudioBuffer& source, const std::string& model_path,
    const onnx_core::identity::ExactRuntimeIdentity* exact_runtime, const sync_core::CancelToken& cancel,
    const SeparationUpdateFn& progress);

// The audio of the first stem of kind Bass, as the back end made it.
std::expected<pcm_core::AudioBuffer, std::string> take_bass_stem(demix_core::separation::SeparationResult result);

// The song without its bass, at the stem's layout and rate and the source's length:
// source - stem sample by sample, clamped to [-1, 1].
std::expected<pcm_core::AudioBuffer, std::string> bass_muted_backing(const pcm_core::AudioBuffer& source,
                                                                     const pcm_core::AudioBuffer& stem);

}  // namespace murrel_quindle_engine::service::separation::dsp
