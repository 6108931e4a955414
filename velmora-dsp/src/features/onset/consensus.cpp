/*
 * Merges the onset positions found by four methods into candidates scored by weighted vote. The
 * lists are flattened into votes tagged with method and weight, sorted by position and grouped
 * into clusters in a single pass. Each cluster then yields a mean position, a confidence and a
 * count of distinct methods. The result is ordered by falling confidence, not by time.
 */
#include "velmora-dsp/features/onset/consensus.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::onset::consensus {
namespace {

struct OnsetVote {
    std::uint64_t sample_position;
    std::uint32_t method;
    float weight;
};

struct Cluster {
    // 128 bits wide so that summing many 64-bit positions does not wrap.
    unsigned __int128 position_sum = 0;
    std::uint64_t members = 0;
    std::uint64_t last_position = 0;  // the largest member: votes arrive in ascending order
    float weight_sum = 0.0f;
    std::array<bool, 4> methods{};
};

// The fraction is dropped: 10 ms at 22050 Hz is 220.5 samples and gives 220.
std::uint64_t tolerance_samples(std::uint32_t tolerance_ms, std::uint32_t sample_rate) {
    const float t = static_cast<float>(tolerance_ms) / 1000.0f * static_cast<float>(sample_rate);
    if (!(t > 0.0f)) return 0;
    // As a float this literal is 2^64, which no longer fits the integer, and converting it would
    // be undefined; hence the cap.
    if (t >= 18446744073709551615.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(t);
}

}  // namespace

Expected<std::vector<OnsetCandidate>> vote_onsets(OnsetLists lists, const std::array<float, 4>& weights,
                                                  std::uint32_t tolerance_ms, std::uint32_t sample_rate) {
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    if (tolerance_ms == 0) return fail(AnalysisError::invalid_input("Tolerance must be > 0"));
    for (float w : weights) {
        if (w < 0.0f) return fail(AnalysisError::invalid_input("Weights must be non-negative"));
    }
    const std::uint64_t tolerance = tolerance_samples(tolerance_ms, sample_rate);

    std::vector<OnsetVote> votes;
    // The order here must match that of weights, since m indexes both and is stored as the vote's
    // method.
    const std::array<const std::vector<std::uint64_t>*, 4> by_method{&lists.energy_flux, &lists.spectral_flux,
                                                                      &lists.hfc, &lists.hpss};
    for (std::uint32_t m = 0; m < 4; ++m) {
        for (std::uint64_t p : *by_method[m]) votes.push_back({p, m, weights[m]});
    }
    lists = {};
    if (votes.empty()) return std::vector<OnsetCandidate>{};
    stable_sort_by(votes, [](const OnsetVote& a, const OnsetVote& b) { return a.sample_position < b.sample_position; });

    // A vote joins the oldest cluster holding a member within the tolerance. Votes come in
    // ascending order, so a cluster qualifies exactly when its largest member is close enough,
    // and a cluster that falls behind never qualifies again: only the open ones are scanned.
    std::vector<Cluster> clusters;
    std::vector<std::size_t> open;  // indices into clusters, in creation order
    for (const OnsetVote& v : votes) {
        std::size_t joined = clusters.size();
        std::size_t keep = 0;
        for (std::size_t i = 0; i < open.size(); ++i) {
            const Cluster& c = clusters[open[i]];
            // Ascending votes keep this unsigned difference from wrapping. The limit is inclusive
            // and measured from the latest member, so clusters can chain: with a tolerance of 100,
            // votes at 1000, 1100 and 1200 share one cluster although it spans 200.
            if (v.sample_position - c.last_position > tolerance) continue;  // stale for good
            open[keep++] = open[i];
            if (joined == clusters.size()) joined = open[i];
        }
        open.resize(keep);
        // No open cluster was kept, so joined already equals the index the new one gets. It also
        // means open never holds more than one index.
        if (joined == clusters.size()) {
            clusters.emplace_back();
            open.push_back(joined);
        }
        // Taken only after emplace_back, which may move the clusters in memory.
        Cluster& c = clusters[joined];
        c.position_sum += v.sample_position;
        ++c.members;
        c.last_position = v.sample_position;
        // Each vote adds its weight, even a second one from the same method, so the sum can exceed
        // the total and is clamped below.
        c.weight_sum += v.weight;
        c.methods[v.method] = true;
    }

    const float total = ((weights[0] + weights[1]) + weights[2]) + weights[3];
    const float rate = static_cast<float>(sample_rate);
    std::vector<OnsetCandidate> out;
    out.reserve(clusters.size());
    for (const Cluster& c : clusters) {
        OnsetCandidate cand;
        // Integer mean, rounded down: 1000 and 1101 give 1050. Every cluster has at least the vote
        // that created it, so members is not zero.
        cand.sample_position = static_cast<std::uint64_t>(c.position_sum / c.members);
        // The total covers all four methods, voting or not: with unit weights, two votes from one
        // method and one from another give 0.75 and a method_count of 2. All-zero weights give 0.
        cand.confidence = total > 0.0f ? std::clamp(c.weight_sum / total, 0.0f, 1.0f) : 0.0f;
        cand.time_seconds = static_cast<float>(cand.sample_position) / rate;
        cand.method_count = static_cast<std::uint32_t>(std::count(c.methods.begin(), c.methods.end(), true));
        out.push_back(cand);
    }
    stable_sort_by(out, [](const OnsetCandidate& a, const OnsetCandidate& b) { return a.confidence > b.confidence; });
    return out;
}

}  // namespace velmora_dsp::features::onset::consensus
