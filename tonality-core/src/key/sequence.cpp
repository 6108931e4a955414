/*
 * Picks one key candidate for each window so that the whole sequence scores best, by dynamic
 * programming. Confidences and the transition scores between neighbouring windows add up going
 * forward, back pointers record the best predecessor, and a walk back from the last window
 * recovers the path.
 */
#include <limits>

#include "float_math.hpp"
#include "tonality-core/key/key_sequence.hpp"

namespace tonality_core::key {

float key_transition(const KeySegment& from, const KeySegment& to) noexcept {
    const bool a = !has_key(from.mode), b = !has_key(to.mode);
    if (a && b) return 0.08f;
    if (a || b) return -0.04f;
    if (from.tonic == to.tonic) return from.mode == to.mode ? 0.18f : -0.04f;
    return -0.12f;
}

std::vector<std::size_t> decode_key_path(std::span<const std::vector<KeySegment>> candidates) {
    if (candidates.empty()) return {};
    std::vector<float> score(candidates[0].size());
    for (std::size_t j = 0; j < score.size(); ++j) score[j] = candidates[0][j].confidence;
    std::vector<std::vector<std::size_t>> back(candidates.size());
    std::vector<float> next;
    for (std::size_t w = 1; w < candidates.size(); ++w) {
        const auto& previous = candidates[w - 1];
        const auto& current = candidates[w];
        next.assign(current.size(), -std::numeric_limits<float>::infinity());
        back[w].assign(current.size(), 0);
        for (std::size_t i = 0; i < current.size(); ++i)
            for (std::size_t j = 0; j < previous.size(); ++j) {
                // With C major at 0.5, then a choice of A minor at 0.6 or C major at 0.4, staying
                // gives 0.5 + 0.4 + 0.18 = 1.08 and beats 0.5 + 0.6 - 0.12 = 0.98.
                const float total = score[j] + current[i].confidence + key_transition(previous[j], current[i]);
                if (total > next[i]) {
                    next[i] = total;
                    back[w][i] = j;
                }
            }
        score.swap(next);
    }
    std::vector<std::size_t> path(candidates.size(), 0);
    std::size_t state = 0;
    for (std::size_t j = 1; j < score.size(); ++j)
        if (!detail::total_less(score[j], score[state])) state = j;
    path.back() = state;
    // The walk stops at w = 1, so back[0] stays empty. A window without candidates gets index 0,
    // which selects nothing there.
    for (std::size_t w = candidates.size() - 1; w > 0; --w)
        path[w - 1] = path[w] < back[w].size() ? back[w][path[w]] : 0;
    return path;
}

}  // namespace tonality_core::key
