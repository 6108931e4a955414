#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "pcm-core/audio_buffer.hpp"
#include "resample-core/mono_stream.hpp"
#include "pitch-core/transcription/error.hpp"
#include "sync-core/cancel_token.hpp"

namespace pitch_core::transcription {

// A pitch back end's progress: one fraction in [0, 1], called on the running thread.
using ProgressFn = std::function<void(float)>;

// The signal as a model hears it: a mono copy (the mean of the channels) at the target
// rate. Non-finite samples (of the mono signal, before the rate changes) count as silence,
// so one bad sample cannot poison the model's whole window. A long song takes seconds: a
// token fired meanwhile ends it with the cancelled error.
std::expected<pcm_core::AudioBuffer, TranscriptionError> prepare_model_audio(const pcm_core::AudioBuffer& audio,
                                                                             std::uint32_t target_rate,
                                                                             const sync_core::CancelToken* cancel = nullptr);

// The same signal handed out a piece at a time, so that a model reading it window by window
// never holds it whole. `audio` must outlive the stream.
std::expected<resample_core::finite::convert::MonoConversionStream, TranscriptionError> open_model_audio(
    const pcm_core::AudioBuffer& audio, std::uint32_t target_rate, const sync_core::CancelToken* cancel = nullptr);

// The stream's next frames into `out` (fewer only at its end); a stop by the token is the
// cancelled error.
std::expected<std::size_t, TranscriptionError> read_model_audio(resample_core::finite::convert::MonoConversionStream& stream,
                                                                std::span<float> out,
                                                                const sync_core::CancelToken* cancel = nullptr);

}  // namespace pitch_core::transcription
