/*
 * Splits a magnitude spectrogram into harmonic and percussive parts by repeated median filtering,
 * and finds onsets from rises in frame energy. Each pass smooths the harmonic part over time and
 * the percussive part over frequency, then shares the original input between them in proportion to
 * the two medians. The onset functions take an already separated result or plain frames, reduce
 * each frame to its energy and leave the peak picking to the shared helper.
 */
#include "velmora-dsp/features/onset/hpss.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::onset::hpss {
namespace {

// Median of the gathered window: the middle value, or the mean of the two middle values.
// Magnitudes are finite, so selecting gives the same values as a full sort.
float median_of(std::vector<float>& w) {
    const std::size_t n = w.size();
    const std::size_t mid = n / 2;
    // Reorders the window, so callers must refill it for each median. Afterwards nothing before
    // mid is larger than w[mid], which is why the lower middle value is the maximum of that front
    // part: {4, 1, 3, 2} gives 3 and 2, hence 2.5.
    std::nth_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(mid), w.end());
    const float upper = w[mid];
    if (n % 2 == 1) return upper;
    const float lower = *std::max_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) * 0.5f;
}

}  // namespace

Expected<HpssResult> hpss_separate(std::span<const std::vector<float>> x, std::uint64_t margin) {
    if (x.empty()) return fail(AnalysisError::invalid_input("Empty spectrogram"));
    if (x[0].empty()) return fail(AnalysisError::invalid_input("Empty frames"));
    auto bins_ok = check_frame_lengths(x);
    if (!bins_ok) return fail(bins_ok.error());
    const std::size_t frames = x.size();
    const std::size_t bins = *bins_ok;

    // Both parts start as full copies of the input; x itself stays unchanged because every pass
    // rescales from it.
    HpssResult r{MagnitudeSpectrogram(x.begin(), x.end()), MagnitudeSpectrogram(x.begin(), x.end())};
    MagnitudeSpectrogram& h = r.harmonic;
    MagnitudeSpectrogram& p = r.percussive;
    MagnitudeSpectrogram h_med(frames, std::vector<float>(bins));
    std::vector<float> p_med(bins);
    std::vector<float> window;
    // The cap only limits the memory reserved up front for a very large margin; the window can
    // still grow past it.
    window.reserve(2 * std::min<std::uint64_t>(margin, 1u << 20) + 1);

    for (int iteration = 0; iteration < 10; ++iteration) {
        // The time median reads the whole previous harmonic part, so it is gathered first; the
        // frequency median of a frame reads only that frame and is taken just before updating it.
        for (std::size_t b = 0; b < bins; ++b) {
            for (std::size_t k = 0; k < frames; ++k) {
                // Windows are cut off at the edges rather than padded. With margin 2 and five
                // frames, frame 0 sees three values and frame 1 sees four, so even counts do
                // occur.
                const std::size_t lo = k > margin ? k - margin : 0;
                const std::size_t hi = std::min<std::uint64_t>(frames - 1, k + margin);
                window.clear();
                for (std::size_t i = lo; i <= hi; ++i) window.push_back(h[i][b]);
                h_med[k][b] = median_of(window);
            }
        }
        float change = 0.0f;
        for (std::size_t k = 0; k < frames; ++k) {
            for (std::size_t b = 0; b < bins; ++b) {
                const std::size_t lo = b > margin ? b - margin : 0;
                const std::size_t hi = std::min<std::uint64_t>(bins - 1, b + margin);
                window.assign(p[k].begin() + static_cast<std::ptrdiff_t>(lo),
                              p[k].begin() + static_cast<std::ptrdiff_t>(hi) + 1);
                p_med[b] = median_of(window);
            }
            for (std::size_t b = 0; b < bins; ++b) {
                const float hm = h_med[k][b];
                const float pm = p_med[b];
                const float s = hm + pm;
                const float in = x[k][b];
                float nh, np;
                // The shares add up to the input, apart from rounding: medians 3 and 1 split an
                // input of 8 into 6 and 2. When both medians are close to zero the ratio means
                // nothing, so the input is halved.
                if (s > 1e-10f) {
                    nh = (hm / s) * in;
                    np = (pm / s) * in;
                } else {
                    nh = 0.5f * in;
                    np = 0.5f * in;
                }
                // Compared before the old values are overwritten; change ends up as the largest
                // move of any bin in either part during this pass.
                const float dh = std::fabs(nh - h[k][b]);
                const float dp = std::fabs(np - p[k][b]);
                if (dh > change) change = dh;
                if (dp > change) change = dp;
                h[k][b] = nh;
                p[k][b] = np;
            }
        }
        // At least two passes run, and at most ten.
        if (iteration >= 1 && change < 1e-6f) break;
    }
    return r;
}

// Uses the sum of squares of each frame as its energy and returns frame indices, not sample
// positions. Frames need not be equally long here.
Expected<std::vector<std::uint64_t>> detect_hpss_onsets(std::span<const std::vector<float>> frames,
                                                        float threshold_percentile) {
    if (frames.empty()) return std::vector<std::uint64_t>{};
    if (auto ok = check_threshold_percentile(threshold_percentile); !ok) return fail(ok.error());
    if (frames.size() == 1) return std::vector<std::uint64_t>{};
    std::vector<float> energy(frames.size());
    for (std::size_t j = 0; j < frames.size(); ++j) {
        float sum = 0.0f;
        for (float m : frames[j]) sum += m * m;
        energy[j] = sum;
    }
    return rising_value_onsets(energy, threshold_percentile);
}

// Takes the separation by value so that it can drop the harmonic part before detection and the
// percussive part after it; a caller that moves its result in lets go of that memory early.
Expected<std::vector<std::uint64_t>> detect_percussive_onsets(HpssResult separated, float threshold_percentile) {
    separated.harmonic = {};
    auto out = detect_hpss_onsets(separated.percussive, threshold_percentile);
    separated.percussive = {};
    return out;
}

}  // namespace velmora_dsp::features::onset::hpss
