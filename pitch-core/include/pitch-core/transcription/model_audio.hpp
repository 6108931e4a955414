#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "pcm-core/audio_buffer.hpp"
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

}  // namespace pitch_core::transcription
