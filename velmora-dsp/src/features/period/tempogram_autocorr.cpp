#include "velmora-dsp/features/period/tempogram_autocorr.hpp"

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
    for (float bpm = min_bpm; bpm <= max_bpm; bpm = bpm + resolution) {
        const std::uint64_t lag = saturating_u64(frame_rate / (bpm / 60.0f));
        float sum = 0.0f;
        std::uint64_t count = 0;
        if (lag < n) {
            for (std::size_t i = 0; i + lag < n; ++i) sum += x[i] * x[i + lag];
            count = n - lag;
        }
        out.push_back({bpm, count >= 1 ? sum / static_cast<float>(count) : 0.0f});
        // A step below the float spacing would never leave the loop; the analysis entry rejects
        // such settings, and this guard keeps the function itself finite.
        if (bpm + resolution == bpm) break;
    }
    stable_sort_by(out, [](const TempogramEntry& a, const TempogramEntry& b) { return a.strength > b.strength; });
    return out;
}

}  // namespace velmora_dsp::features::period::tempogram_autocorr
