/*
 * Picks a single tempo from onsets by running the autocorrelation and comb estimators and merging
 * their candidates. Optional guardrails scale the merged confidences by tempo zone and re-sort
 * them. Last, the strongest autocorrelation candidate in the preferred range is moved to the front
 * if a merged estimate lies close to it, so that step can override the ranking. No estimate is a
 * normal result, distinct from an error.
 */
#include "velmora-dsp/features/period/legacy.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/features/period/autocorrelation.hpp"
#include "velmora-dsp/features/period/candidate_filter.hpp"
#include "velmora-dsp/features/period/comb_filter.hpp"
#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::period {
namespace {

struct Range {
    float lo;
    float hi;
    bool contains(float bpm) const { return lo <= bpm && bpm <= hi; }
};

// A negative, infinite or NaN multiplier counts as 0, which keeps it from spoiling the confidences
// and the sort.
float usable_multiplier(float m) { return std::isfinite(m) ? std::fmax(m, 0.0f) : 0.0f; }

}  // namespace

std::optional<LegacyGuardrails> legacy_guardrails_from_config(const AnalysisConfig& c) {
    if (!c.enable_legacy_guardrails) return std::nullopt;
    return LegacyGuardrails{c.legacy_preferred_min_bpm,    c.legacy_preferred_max_bpm, c.legacy_soft_min_bpm,
                            c.legacy_soft_max_bpm,         c.legacy_preferred_multiplier,
                            c.legacy_soft_multiplier,      c.legacy_outside_multiplier};
}

Expected<std::optional<BpmEstimate>> estimate_bpm(std::span<const std::uint64_t> onsets, std::uint32_t sample_rate,
                                                  std::uint64_t hop_size, float min_bpm, float max_bpm,
                                                  float bpm_resolution,
                                                  const std::optional<LegacyGuardrails>& guardrails) {
    // A failure in either estimator ends the call, even if the other could have delivered
    // candidates.
    auto ac = autocorrelation::estimate_bpm_from_autocorrelation(onsets, sample_rate, hop_size, min_bpm, max_bpm);
    if (!ac) return fail(ac.error());
    auto comb = comb_filter::estimate_bpm_from_comb_filter(onsets, sample_rate, min_bpm, max_bpm, bpm_resolution);
    if (!comb) return fail(comb.error());
    return select_legacy_estimate(std::move(*ac), std::move(*comb), guardrails);
}

std::optional<BpmEstimate> select_legacy_estimate(std::vector<BpmCandidate> ac, std::vector<BpmCandidate> comb,
                                                  const std::optional<LegacyGuardrails>& guardrails) {
    Range preferred{60.0f, 180.0f};
    Range soft{60.0f, 180.0f};
    if (guardrails) {
        const LegacyGuardrails& g = *guardrails;
        // Bounds given in the wrong order are swapped, so the range is not empty by accident.
        preferred = {std::fmin(g.preferred_min_bpm, g.preferred_max_bpm),
                     std::fmax(g.preferred_min_bpm, g.preferred_max_bpm)};
        // The soft range is widened to cover the preferred one: soft 80 to 140 with preferred 75
        // to 150 becomes 75 to 150.
        soft = {std::min({g.soft_min_bpm, g.soft_max_bpm, g.preferred_min_bpm, g.preferred_max_bpm}),
                std::max({g.soft_min_bpm, g.soft_max_bpm, g.preferred_min_bpm, g.preferred_max_bpm})};
    }

    // This must be read before ac is moved into the merge, which also may shift tempos by an
    // octave. The list is ordered by confidence, so the first match is the strongest.
    std::optional<float> preferred_ac;
    for (const BpmCandidate& c : ac) {
        if (preferred.contains(c.bpm)) {
            preferred_ac = c.bpm;
            break;
        }
    }

    std::vector<BpmEstimate> merged = candidate_filter::merge_bpm_candidates(std::move(ac), std::move(comb), 50.0f);

    if (guardrails) {
        const float pm = usable_multiplier(guardrails->preferred_multiplier);
        const float sm = usable_multiplier(guardrails->soft_multiplier);
        const float om = usable_multiplier(guardrails->outside_multiplier);
        for (BpmEstimate& e : merged) {
            if (!std::isfinite(e.bpm)) e.confidence *= 0.0f;
            else if (preferred.contains(e.bpm)) e.confidence *= pm;
            else if (soft.contains(e.bpm)) e.confidence *= sm;
            else e.confidence *= om;
        }
        // The multipliers have changed the confidences, so the merge order no longer holds; here
        // confidence alone decides.
        stable_sort_by(merged, [](const BpmEstimate& a, const BpmEstimate& b) { return a.confidence > b.confidence; });
    }

    if (preferred_ac) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const BpmEstimate& e) { return std::fabs(e.bpm - *preferred_ac) < 2.0f; });
        // Rotating brings the match to the front and leaves the others in their relative order.
        if (it != merged.end()) std::rotate(merged.begin(), it, it + 1);
    }
    if (merged.empty()) return std::nullopt;
    return merged.front();
}

}  // namespace velmora_dsp::features::period
