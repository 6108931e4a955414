/*
 * Turns a CREPE pitch bin into a frequency and a fractional MIDI note, on a scale counted in cents
 * above 10 Hz.
 */
#include <cmath>

#include "pitch-core/transcription/crepe/inference.hpp"

namespace pitch_core::transcription::crepe {

namespace {
constexpr double cents_offset = 1997.379408437619;
constexpr double cents_per_bin = 20.0;
}  // namespace

// Sixty bins make an octave: bin 0 gives about 31.7 Hz, bin 60 about 63.4 Hz.
double crepe_bin_frequency_hz(std::size_t bin) noexcept {
    return 10.0 * std::exp2((cents_per_bin * static_cast<double>(bin) + cents_offset) / 1200.0);
}

double crepe_bin_midi(std::size_t bin) noexcept { return 12.0 * std::log2(crepe_bin_frequency_hz(bin) / 440.0) + 69.0; }

}  // namespace pitch_core::transcription::crepe
