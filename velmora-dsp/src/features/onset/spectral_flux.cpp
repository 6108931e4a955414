/*
 * Turns a sequence of magnitude spectra into onset positions by measuring how much the spectrum
 * rises from one frame to the next. FluxCurve takes frames in time order, scales them to a peak of
 * 1 and holds on to the previous scaled frame, so its memory use does not grow with the spectra.
 * The finished curve then goes through a percentile threshold and a peak picker. The first frame
 * is a reference without a flux value, so N frames give N - 1 values.
 */
#include "velmora-dsp/features/onset/spectral_flux.hpp"

#include <cmath>

#include "features/positive_part.hpp"

#include "velmora-dsp/features/onset/hfc.hpp"
#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::onset::spectral_flux {
namespace {

// Each quotient on its own, so vector division gives the same values; the build's -O2 leaves
// this loop scalar.
__attribute__((optimize("tree-vectorize"))) void divide(const float* __restrict in, float* __restrict out,
                                                        std::size_t n, float by) {
    for (std::size_t b = 0; b < n; ++b) out[b] = in[b] / by;
}

// The largest value, NaNs passed over: four running maxima merged at the end (a maximum is the
// same in any order), so the comparisons do not wait on one another.
float largest(std::span<const float> frame) {
    // Starting from zero means an empty or wholly negative frame reports 0, which the caller
    // treats as silence.
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
    std::size_t b = 0;
    for (; b + 4 <= frame.size(); b += 4) {
        if (frame[b] > m0) m0 = frame[b];
        if (frame[b + 1] > m1) m1 = frame[b + 1];
        if (frame[b + 2] > m2) m2 = frame[b + 2];
        if (frame[b + 3] > m3) m3 = frame[b + 3];
    }
    float max = 0.0f;
    for (float m : {m0, m1, m2, m3}) {
        if (m > max) max = m;
    }
    // The tail holds up to three values left by the unrolled loop: with 10 bins, that loop covers
    // 0 to 7 and this one 8 and 9.
    for (; b < frame.size(); ++b) {
        if (frame[b] > max) max = frame[b];
    }
    return max;
}

void normalise_by_max(std::span<const float> frame, std::vector<float>& out) {
    const float max = largest(frame);
    // A frame {2, 4, 1} becomes {0.5, 1, 0.25}, so a plain change of loudness adds no flux.
    // Near-silent frames become zeros instead of amplified noise. The division writes through a
    // raw pointer, so out must already have the frame's length.
    if (max > 1e-10f) {
        divide(frame.data(), out.data(), frame.size(), max);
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
    // Swapping makes this frame the next reference without copying; the old buffer is fully
    // overwritten by the next frame.
    previous_.swap(current_);
}

float FluxCurve::add_with_content(std::span<const float> frame) {
    // The joint loop needs a previous frame, so the first one takes the separate route. Both
    // routes must compute the same content formula.
    if (!started_ || frame.size() != current_.size()) {
        add(frame);
        return hfc::frame_content(frame);
    }
    normalise_by_max(frame, current_);
    // Two sums, each in its own order, side by side.
    float sum = 0.0f, content = 0.0f;
    for (std::size_t b = 0; b < current_.size(); ++b) {
        const float rise = positive_part(current_[b] - previous_[b]);
        sum += rise * rise;
        // Content uses the raw frame, not the scaled one, so it still follows loudness.
        content += static_cast<float>(b) * frame[b] * frame[b];
    }
    flux_.push_back(std::sqrt(sum));
    previous_.swap(current_);
    return content;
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
    // One frame has no predecessor to compare with, but its settings and length are still checked
    // first.
    if (frames.size() == 1) return std::vector<std::uint64_t>{};

    FluxCurve curve(*bins);
    curve.reserve(frames.size() - 1);
    for (const auto& frame : frames) curve.add(frame);
    return flux_onsets(curve.take(), threshold_percentile);
}

}  // namespace velmora_dsp::features::onset::spectral_flux
