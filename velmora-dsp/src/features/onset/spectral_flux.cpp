#include "velmora-dsp/features/onset/spectral_flux.hpp"

#include <cmath>

#include "features/positive_part.hpp"

#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::onset::spectral_flux {
namespace {

void normalise_by_max(std::span<const float> frame, std::vector<float>& out) {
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

FluxCurve::FluxCurve(std::uint64_t bins) : previous_(bins), current_(bins) {}

void FluxCurve::add(std::span<const float> frame) {
    if (!started_) {
        normalise_by_max(frame, previous_);
        started_ = true;
        return;
    }
    normalise_by_max(frame, current_);
    float sum = 0.0f;
    for (std::size_t b = 0; b < current_.size(); ++b) {
        const float rise = positive_part(current_[b] - previous_[b]);
        sum += rise * rise;
    }
    flux_.push_back(std::sqrt(sum));
    previous_.swap(current_);
}

std::vector<std::uint64_t> flux_onsets(std::span<const float> flux, float threshold_percentile) {
    return pick_flux_peaks(flux, percentile_threshold(flux, threshold_percentile));
}

Expected<std::vector<std::uint64_t>> detect_spectral_flux_onsets(std::span<const std::vector<float>> frames,
                                                                 float threshold_percentile) {
    if (frames.empty()) return std::vector<std::uint64_t>{};
    if (auto ok = check_threshold_percentile(threshold_percentile); !ok) return fail(ok.error());
    auto bins = check_frame_lengths(frames);
    if (!bins) return fail(bins.error());
    if (frames.size() == 1) return std::vector<std::uint64_t>{};

    FluxCurve curve(*bins);
    curve.reserve(frames.size() - 1);
    for (const auto& frame : frames) curve.add(frame);
    return flux_onsets(curve.take(), threshold_percentile);
}

}  // namespace velmora_dsp::features::onset::spectral_flux
