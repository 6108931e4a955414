#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/crepe/input.hpp"
#include "pitch-core/transcription/error.hpp"
#include "pitch-core/transcription/model_audio.hpp"
#include "pitch-core/transcription/sessions.hpp"
#include "sync-core/cancel_token.hpp"

namespace pitch_core::transcription::crepe {

// 360 pitch probabilities per 10 ms frame, frame-major: frame i, bin k is at i * 360 + k.
// Frames that were not run hold zeros.
struct CrepeActivations {
    std::vector<float> probabilities;

    std::size_t frame_count() const noexcept { return probabilities.size() / pitch_bins; }
};

// Bin k stands for 10 * 2^((20 k + 1997.379408437619) / 1200) Hz.
double crepe_bin_frequency_hz(std::size_t bin) noexcept;
// The same as a fractional MIDI pitch, 12 log2(f / 440) + 69.
double crepe_bin_midi(std::size_t bin) noexcept;

// Checks that the values form whole frames of 360 bins.
std::expected<CrepeActivations, TranscriptionError> finish_crepe_activations(std::vector<float> probabilities);

// The model's probabilities for every 10 ms frame of the mono 16 kHz signal. Only frames
// the mask wants (all without a mask) and, with a gate above 0, as loud as the gate are
// run, in batches of the session's size. Progress is the fraction of selected frames done.
// A fired token ends the run between batches and interrupts a batch in progress; the
// result is then Cancelled. Never throws.
std::expected<CrepeActivations, TranscriptionError> run_crepe_batched(const CrepeSession& session,
                                                                      const pcm_core::AudioBuffer& audio,
                                                                      std::optional<std::span<const std::uint8_t>> frame_mask,
                                                                      float rms_gate,
                                                                      const sync_core::CancelToken& token,
                                                                      const ProgressFn& progress);

}  // namespace pitch_core::transcription::crepe
