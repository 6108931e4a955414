/*
 * Finds onsets from rises in high-frequency content: each magnitude frame is reduced to one
 * weighted energy, and the shared peak picker works on that series.
 */
#include "velmora-dsp/features/onset/hfc.hpp"

#include <cmath>

#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::onset::hfc {

// Squared magnitudes weighted by bin index, so bin 0 counts for nothing: {1, 2, 3} gives 0 + 4 +
// 18 = 22.
float frame_content(std::span<const float> frame) {
    float sum = 0.0f;
    for (std::size_t b = 0; b < frame.size(); ++b) sum += static_cast<float>(b) * frame[b] * frame[b];
    return sum;
}

Expected<std::vector<std::uint64_t>> detect_hfc_onsets(std::span<const std::vector<float>> frames,
                                                       std::uint32_t sample_rate, float threshold_percentile) {
    if (frames.empty()) return std::vector<std::uint64_t>{};
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    if (auto ok = check_threshold_percentile(threshold_percentile); !ok) return fail(ok.error());
    if (auto bins = check_frame_lengths(frames); !bins) return fail(bins.error());
    // One frame has no rise to measure; this comes after the checks so that bad arguments are
    // still reported.
    if (frames.size() == 1) return std::vector<std::uint64_t>{};

    std::vector<float> content(frames.size());
    for (std::size_t j = 0; j < frames.size(); ++j) content[j] = frame_content(frames[j]);
    // The results are frame indices, not sample positions.
    return rising_value_onsets(content, threshold_percentile);
}

}  // namespace velmora_dsp::features::onset::hfc
