#include "velmora-dsp/features/onset/hfc.hpp"

#include <cmath>

#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::onset::hfc {

Expected<std::vector<std::uint64_t>> detect_hfc_onsets(std::span<const std::vector<float>> frames,
                                                       std::uint32_t sample_rate, float threshold_percentile) {
    if (frames.empty()) return std::vector<std::uint64_t>{};
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    if (auto ok = check_threshold_percentile(threshold_percentile); !ok) return fail(ok.error());
    if (auto bins = check_frame_lengths(frames); !bins) return fail(bins.error());
    if (frames.size() == 1) return std::vector<std::uint64_t>{};

    auto content = [](const std::vector<float>& frame) {
        float sum = 0.0f;
        for (std::size_t b = 0; b < frame.size(); ++b) sum += static_cast<float>(b) * frame[b] * frame[b];
        return sum;
    };
    std::vector<float> flux(frames.size() - 1);
    float previous = content(frames[0]);
    for (std::size_t j = 1; j < frames.size(); ++j) {
        const float current = content(frames[j]);
        flux[j - 1] = std::fmax(current - previous, 0.0f);
        previous = current;
    }
    return pick_flux_peaks(flux, percentile_threshold(flux, threshold_percentile));
}

}  // namespace velmora_dsp::features::onset::hfc
