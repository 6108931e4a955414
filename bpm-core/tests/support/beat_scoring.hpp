#pragma once

// How well an estimated beat list matches the true beats: each true beat may claim at most one
// estimated beat within the tolerance, nearest first.

#include <cmath>
#include <cstddef>
#include <vector>

namespace bpm_test {

struct BeatScore {
    std::size_t matched = 0;
    std::size_t missed = 0;     // true beats without an estimated beat
    std::size_t extra = 0;      // estimated beats without a true beat
    std::vector<std::size_t> missed_indices;  // into the true beats
    double f_measure = 0.0;
};

inline BeatScore score_beats(const std::vector<double>& truth, const std::vector<double>& estimate,
                             double tolerance = 0.07) {
    BeatScore s;
    std::vector<bool> used(estimate.size(), false);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        std::size_t best = estimate.size();
        double best_distance = tolerance;
        for (std::size_t j = 0; j < estimate.size(); ++j) {
            const double d = std::fabs(estimate[j] - truth[i]);
            if (!used[j] && d <= best_distance) {
                best_distance = d;
                best = j;
            }
        }
        if (best < estimate.size()) {
            used[best] = true;
            ++s.matched;
        } else {
            ++s.missed;
            s.missed_indices.push_back(i);
        }
    }
    s.extra = estimate.size() - s.matched;
    const double denominator = 2.0 * static_cast<double>(s.matched) + static_cast<double>(s.missed + s.extra);
    s.f_measure = denominator > 0.0 ? 2.0 * static_cast<double>(s.matched) / denominator : 0.0;
    return s;
}

}  // namespace bpm_test
