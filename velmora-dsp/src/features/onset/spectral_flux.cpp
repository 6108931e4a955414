#include "velmora-dsp/features/onset/spectral_flux.hpp"

#include <cmath>

#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::onset::spectral_flux {
namespace {

void normalise_by_max(const std::vector<float>& frame, std::vector<float>& out) {
    float max = 0.0f;
    for (float m : frame) {
        if (m > max) max = m;
    }
    if (max > 1e-10f) {
        for (std::size_t b = 0; b < frame.size(); ++b) out[b] = frame[b] / max;
    } else {
        std::fill(out.begin(), out.end(), 0.0f);
    }
}

}  // namespace

Expected<std::vector<std::uint64_t>> detect_spectral_flux_onsets(std::span<const std::vector<float>> frames,
                                                                 float threshold_percentile) {
    if (frames.empty()) return std::vector<std::uint64_t>{};
    if (auto ok = check_threshold_percentile(threshold_percentile); !ok) return fail(ok.error());
    auto bins = check_frame_lengths(frames);
    if (!bins) return fail(bins.error());
    if (frames.size() == 1) return std::vector<std::uint64_t>{};

    std::vector<float> previous(*bins), current(*bins);
    normalise_by_max(frames[0], previous);
    std::vector<float> flux(frames.size() - 1);
    for (std::size_t j = 1; j < frames.size(); ++j) {
        normalise_by_max(frames[j], current);
        float sum = 0.0f;
        for (std::size_t b = 0; b < current.size(); ++b) {
            const float rise = std::fmax(current[b] - previous[b], 0.0f);
            sum += rise * rise;
        }
        flux[j - 1] = std::sqrt(sum);
        previous.swap(current);
    }
    return pick_flux_peaks(flux, percentile_threshold(flux, threshold_percentile));
}

}  // namespace velmora_dsp::features::onset::spectral_flux
