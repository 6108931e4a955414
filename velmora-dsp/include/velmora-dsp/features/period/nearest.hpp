#pragma once

#include <cmath>

namespace velmora_dsp::features::period {

// The entry whose bpm lies closest to `bpm` within the tolerance (the first on ties), or null.
template <class List>
const typename List::value_type* nearest_within(const List& list, float bpm, float tolerance) {
    const typename List::value_type* best = nullptr;
    float best_distance = 0.0f;
    for (const auto& e : list) {
        const float d = std::fabs(e.bpm - bpm);
        if (d <= tolerance && (best == nullptr || d < best_distance)) {
            best = &e;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace velmora_dsp::features::period
