#pragma once

#include <expected>

#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/error.hpp"
#include "pitch-core/transcription/model_audio.hpp"
#include "pitch-core/transcription/sessions.hpp"
#include "sync-core/cancel_token.hpp"

namespace pitch_core::transcription::basic_pitch {

// Note and onset activations of a whole recording on one frame grid: the audio goes to
// the model as mono 22050 Hz windows, one at a time, whose trimmed outputs are joined.
// Progress is the fraction of frames done. A fired token stops the run between windows
// and interrupts a window in progress; the result is then Cancelled. Never throws.
std::expected<BasicPitchActivations, TranscriptionError> run_basic_pitch(const BasicPitchSession& session,
                                                                         const pcm_core::AudioBuffer& audio,
                                                                         const sync_core::CancelToken& token,
                                                                         const ProgressFn& progress);

}  // namespace pitch_core::transcription::basic_pitch
