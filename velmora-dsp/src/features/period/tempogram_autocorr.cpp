#include "velmora-dsp/features/period/tempogram_autocorr.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/saturate.hpp"
#include "velmora-dsp/stable_sort.hpp"
#include "velmora-dsp/text.hpp"

namespace velmora_dsp::features::period::tempogram_autocorr {

Expected<void> check_tempogram_arguments(std::span<const float> novelty, std::uint32_t sample_rate,
                                         std::uint32_t hop_size, float min_bpm, float max_bpm) {
    if (novelty.empty()) return fail(AnalysisError::invalid_input("Novelty curve is empty"));
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    if (hop_size == 0) return fail(AnalysisError::invalid_input("Hop size must be > 0"));
    if (min_bpm <= 0.0f || min_bpm >= max_bpm) {
        return fail(AnalysisError::invalid_input("Invalid BPM range: min=" + text::plain(min_bpm) +
                                                 ", max=" + text::plain(max_bpm)));
    }
    return {};
}

Expected<std::vector<TempogramEntry>> autocorrelation_tempogram(std::span<const float> x, std::uint32_t sample_rate,
                                                                std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                                float resolution) {
    if (auto ok = check_tempogram_arguments(x, sample_rate, hop_size, min_bpm, max_bpm); !ok) return fail(ok.error());
    if (resolution <= 0.0f) {
        return fail(AnalysisError::invalid_input("BPM resolution must be > 0, got " + text::plain(resolution)));
    }
    const float frame_rate = static_cast<float>(sample_rate) / static_cast<float>(hop_size);
    const std::size_t n = x.size();
    std::vector<TempogramEntry> out;
    std::vector<std::uint64_t> lags;
    for (float bpm = min_bpm; bpm <= max_bpm; bpm = bpm + resolution) {
        out.push_back({bpm, 0.0f});
        lags.push_back(saturating_u64(frame_rate / (bpm / 60.0f)));
        // A step below the float spacing would never leave the loop; the analysis entry rejects
        // such settings, and this guard keeps the function itself finite.
        if (bpm + resolution == bpm) break;
    }
    // Each lag's sum runs from i = 0 upwards as a plain loop would; eight lags go side by side
    // over the part all of them cover, so that the additions do not wait on one another.
    constexpr std::size_t lanes = 8;
    for (std::size_t first = 0; first < lags.size(); first += lanes) {
        const std::size_t group = std::min(lanes, lags.size() - first);
        float sums[lanes] = {};
        std::size_t ends[lanes] = {};  // i + lag < n for i < end
        std::size_t common = n;
        for (std::size_t j = 0; j < group; ++j) {
            ends[j] = lags[first + j] < n ? n - static_cast<std::size_t>(lags[first + j]) : 0;
            common = std::min(common, ends[j]);
        }
        if (group == lanes && common > 0) {
            // Named sums stay in registers; as an array they would go through memory each step.
            const float* a = x.data();
            const float *l0 = a + lags[first], *l1 = a + lags[first + 1], *l2 = a + lags[first + 2],
                        *l3 = a + lags[first + 3], *l4 = a + lags[first + 4], *l5 = a + lags[first + 5],
                        *l6 = a + lags[first + 6], *l7 = a + lags[first + 7];
            float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f, s6 = 0.0f, s7 = 0.0f;
            for (std::size_t i = 0; i < common; ++i) {
                const float v = a[i];
                s0 += v * l0[i];
                s1 += v * l1[i];
                s2 += v * l2[i];
                s3 += v * l3[i];
                s4 += v * l4[i];
                s5 += v * l5[i];
                s6 += v * l6[i];
                s7 += v * l7[i];
            }
            sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3, sums[4] = s4, sums[5] = s5, sums[6] = s6, sums[7] = s7;
        } else {
            common = 0;
        }
        for (std::size_t j = 0; j < group; ++j) {
            const std::size_t lag = static_cast<std::size_t>(lags[first + j]);
            float sum = sums[j];
            for (std::size_t i = common; i < ends[j]; ++i) sum += x[i] * x[i + lag];
            out[first + j].strength = ends[j] >= 1 ? sum / static_cast<float>(ends[j]) : 0.0f;
        }
    }
    stable_sort_by(out, [](const TempogramEntry& a, const TempogramEntry& b) { return a.strength > b.strength; });
    return out;
}

}  // namespace velmora_dsp::features::period::tempogram_autocorr
