#include "velmora-dsp/features/period/comb_filter.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/features/period/autocorrelation.hpp"
#include "velmora-dsp/saturate.hpp"
#include "velmora-dsp/stable_sort.hpp"
#include "velmora-dsp/text.hpp"

namespace velmora_dsp::features::period::comb_filter {
namespace {

// Distance of the onset nearest to `beat`: the smallest truncated distance, the earliest onset
// among equal ones. Positions ascend, so truncated distances fall up to the beat and rise after
// it; the answer is found by two binary searches instead of a scan.
float nearest_distance(const std::vector<float>& positions, float beat) {
    const auto split = std::upper_bound(positions.begin(), positions.end(), beat);
    const bool has_left = split != positions.begin();
    const bool has_right = split != positions.end();
    const std::uint64_t left = has_left ? saturating_u64(std::fabs(*(split - 1) - beat)) : 0;
    const std::uint64_t right = has_right ? saturating_u64(std::fabs(*split - beat)) : 0;
    if (has_left && (!has_right || left <= right)) {
        const auto first = std::partition_point(positions.begin(), split, [&](float p) {
            return saturating_u64(std::fabs(p - beat)) > left;
        });
        return std::fabs(*first - beat);
    }
    return std::fabs(*split - beat);
}

}  // namespace

Expected<std::vector<BpmCandidate>> estimate_bpm_from_comb_filter(std::span<const std::uint64_t> onsets,
                                                                  std::uint32_t sample_rate, float min_bpm,
                                                                  float max_bpm, float bpm_resolution) {
    if (onsets.empty()) return fail(AnalysisError::invalid_input("Empty onset list"));
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Invalid sample rate: 0"));
    if (auto ok = autocorrelation::check_legacy_bpm_range(min_bpm, max_bpm); !ok) return fail(ok.error());
    if (bpm_resolution <= 0.0f) {
        return fail(AnalysisError::invalid_input("Invalid BPM resolution: " + text::fixed(bpm_resolution, 2)));
    }
    if (onsets.size() == 1) return std::vector<BpmCandidate>{};

    std::vector<std::uint64_t> sorted(onsets.begin(), onsets.end());
    stable_sort_by(sorted, [](std::uint64_t a, std::uint64_t b) { return a < b; });
    std::vector<float> positions(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) positions[i] = static_cast<float>(sorted[i]);
    const float last = positions.back();

    const float rate = static_cast<float>(sample_rate);
    const float limit = max_bpm + 1e-10f;
    std::vector<BpmCandidate> out;
    float best = 0.0f;
    for (float bpm = min_bpm; bpm <= limit; bpm = bpm + bpm_resolution) {
        const float period = rate * 60.0f / bpm;
        if (period < 1.0f) {
            return fail(AnalysisError::numerical("Invalid period: " + text::fixed(period, 2) + " samples for BPM " +
                                                 text::fixed(bpm, 2)));
        }
        const float tolerance = std::clamp(120.0f / bpm * 0.1f, 0.05f, 0.15f) * period;
        const std::uint64_t beats = saturating_u64(std::ceil(last / period));
        std::uint64_t matched = 0;
        for (std::uint64_t i = 0; i <= beats; ++i) {
            if (nearest_distance(positions, static_cast<float>(i) * period) <= tolerance) ++matched;
            if (i == beats) break;  // beats may be the largest u64
        }
        const float score = static_cast<float>(matched) / static_cast<float>(beats + 1);
        out.push_back({bpm, score});
        if (score > best) best = score;
        // A step below the float spacing would never leave the loop; the analysis entry rejects
        // such settings, and this guard keeps the function itself finite.
        if (bpm + bpm_resolution == bpm) break;
    }

    for (BpmCandidate& c : out) c.confidence = best > 1e-10f ? c.confidence / best : 0.0f;
    stable_sort_by(out, [](const BpmCandidate& a, const BpmCandidate& b) { return a.confidence > b.confidence; });
    std::erase_if(out, [](const BpmCandidate& c) { return !(c.confidence >= 0.1f); });
    return out;
}

}  // namespace velmora_dsp::features::period::comb_filter
