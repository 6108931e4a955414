#pragma once

#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::beat_tracking::hmm {

// Beats on the grid of the BPM anchored at the first onset: every grid time whose nearest onset
// lies within about 54 ms. The onsets must be ascending.
Expected<std::vector<float>> track_beats_hmm(std::span<const float> onsets, float bpm);

}  // namespace velmora_dsp::features::beat_tracking::hmm

namespace velmora_dsp::features::beat_tracking {

struct BeatGrid {
    std::vector<float> downbeats;
    std::vector<float> beats;
    std::vector<float> bars;  // the same values as downbeats
    bool bar_parity_from_drums = false;  // the drums' backbeat set the downbeats' parity

    friend bool operator==(const BeatGrid&, const BeatGrid&) = default;
};

struct TrackedGrid {
    BeatGrid grid;
    float stability = 0.0f;
    float bpm = 0.0f;  // mean tempo of the followed beats, 0 when the beats are not followed
};

// Follows the beats through the track (the fixed grid of the tracker when they cannot be
// followed), re-tracks stretches of varying tempo and adds downbeats and a stability score.
// `strengths`, one per onset (any order, the onsets' own), tell the beat from the off-beat.
Expected<TrackedGrid> generate_beat_grid(float bpm, std::span<const float> onsets,
                                         std::span<const float> strengths = {});

}  // namespace velmora_dsp::features::beat_tracking

namespace velmora_dsp {
using features::beat_tracking::BeatGrid;
}
