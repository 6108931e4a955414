#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::onset::spectral_flux {

// Onset frame indices from the rectified increase of max-normalised spectra.
Expected<std::vector<std::uint64_t>> detect_spectral_flux_onsets(std::span<const std::vector<float>> frames,
                                                                 float threshold_percentile);

// The detector's flux curve built one frame at a time, so that a long track's spectrum need not
// be kept: frames of `bins` magnitudes, in order.
class FluxCurve {
public:
    explicit FluxCurve(std::uint64_t bins);
    void reserve(std::uint64_t values) { flux_.reserve(values); }
    void add(std::span<const float> frame);
    // add, also giving the frame's hfc::frame_content, summed beside the flux in the same walk.
    float add_with_content(std::span<const float> frame);
    // One value per pair of consecutive frames.
    std::vector<float> take() { return std::move(flux_); }

private:
    std::vector<float> previous_, current_;
    std::vector<float> flux_;
    bool started_ = false;
};

// Onset frame indices of a flux curve: peaks above its percentile threshold.
std::vector<std::uint64_t> flux_onsets(std::span<const float> flux, float threshold_percentile);

}  // namespace velmora_dsp::features::onset::spectral_flux
