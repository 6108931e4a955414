#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "bpm-core/tempo.hpp"
#include "spectrum-core/frame_features.hpp"

namespace murrel_quindle_engine::service::harmony {

// How strongly the onset strength repeats at one to eight beats of `bpm`: the autocorrelation of
// the mean-removed flux, against its energy, at the best lag within 3 % of each count of beats
// (index 0 unused; all 0 without a pulse to measure). Noise repeats at no lag.
struct BeatRepetition {
    std::array<double, 9> strength{};
    std::array<std::size_t, 9> lag{};  // in frames
};
BeatRepetition beat_repetition(std::span<const spectrum_core::FrameFeatures> frames, float bpm);

// Below this strength at every count of beats the beat found is no pulse of the song (white
// noise 0.05 at most; rendered songs with drums 0.58 and more).
inline constexpr double pulse_heard = 0.15;

// Songs struck only once a bar (sparse chords, no drums or bass line between) give the beat
// tracker nothing between the strikes, and it may settle on a beat that divides the bar five,
// six, seven or three times (62 BPM read 77.5). When the onsets repeat at such a count of the
// beats found and at nothing shorter, the strikes are the bars: the tempo is four beats to
// their period (by octaves into `range`), with beats on the line through the strikes and bar 1
// on the first. Nothing when the beats found already divide the strike period by 1, 2, 4 or 8.
// When the onsets repeat at no count of the beats found at all (a sparse piano's bar read as
// eleven beats), the strikes' own period, up to a bar at the slowest tempo of `range`, is the
// bar, with the same checks.
std::optional<bpm_core::TempoAnalysis> bar_strike_tempo(std::span<const spectrum_core::FrameFeatures> frames,
                                                        const bpm_core::TempoAnalysis& tempo, bpm_core::BpmRange range,
                                                        float duration);

// The song's strikes: onset-strength peaks of at least 0.3 of the strongest, 0.1 s apart or
// more. A lone note rings from one strike and has no beat to count.
std::size_t strike_count(std::span<const spectrum_core::FrameFeatures> frames);

}  // namespace murrel_quindle_engine::service::harmony
