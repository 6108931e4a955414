/*
 * Checks the audio handed to the tonal analysis before a TonalInput is built, and bounds two
 * configuration values. Both factories test the duration first and the channel lengths second, and
 * return an error instead of an input when either test fails.
 */
#include "tonality-core/chord/spectral/records.hpp"

#include <algorithm>
#include <cmath>

#include "float_math.hpp"

namespace tonality_core::chord::spectral {

std::string TonalInputError::message() const {
    switch (kind_) {
        case Kind::NonFiniteDuration: return "tonal spectral duration must be finite";
        case Kind::SideLengthMismatch:
            return "tonal spectral side length " + std::to_string(side_) + " differs from mono length " +
                   std::to_string(mono_);
    }
    return {};
}

std::expected<TonalInput, TonalInputError> TonalInput::create(std::span<const float> mono,
                                                              std::optional<std::span<const float>> side,
                                                              std::uint32_t sample_rate, float duration) {
    // Must come first: a NaN duration compares false with zero and would slip past the length
    // check below.
    if (!std::isfinite(duration)) return std::unexpected(TonalInputError::non_finite_duration());
    // Lengths matter only when there is something to analyse, so a zero or negative duration or an
    // empty mono is accepted with a side of whatever length.
    if (duration > 0.0f && !mono.empty() && side && side->size() != mono.size())
        return std::unexpected(TonalInputError::side_length_mismatch(side->size(), mono.size()));
    return TonalInput(mono, side, std::nullopt, sample_rate, duration);
}

std::expected<TonalInput, TonalInputError> TonalInput::create_with_stereo(std::span<const float> mono,
                                                                          const StereoChannels& stereo,
                                                                          std::uint32_t sample_rate, float duration) {
    if (!std::isfinite(duration)) return std::unexpected(TonalInputError::non_finite_duration());
    // The stereo frame count takes the place of the side length, in the test and in the error it
    // reports.
    if (duration > 0.0f && !mono.empty() && stereo.frames != mono.size())
        return std::unexpected(TonalInputError::side_length_mismatch(stereo.frames, mono.size()));
    return TonalInput(mono, std::nullopt, stereo, sample_rate, duration);
}

float clamped_min_chord_seconds(const ChordAnalysisConfig& config) noexcept {
    return detail::clamp(config.min_chord_seconds, 0.18f, 0.45f);
}

std::size_t alternatives_limit(const ChordAnalysisConfig& config) noexcept {
    if (config.top_candidates == 0) return 1;
    // Compared at 64 bits before narrowing: a request for 20 gives 8, and 0 has already become 1.
    return static_cast<std::size_t>(std::min<std::uint64_t>(config.top_candidates, 8));
}

}  // namespace tonality_core::chord::spectral
