/*
 * Tempo and strength pair that both tempograms return in lists.
 */
#pragma once

namespace velmora_dsp::features::period {

struct TempogramEntry {
    float bpm = 0.0f;
    float strength = 0.0f;

    // Compares floats exactly, so NaN entries never match.
    friend bool operator==(const TempogramEntry&, const TempogramEntry&) = default;
};

}  // namespace velmora_dsp::features::period
