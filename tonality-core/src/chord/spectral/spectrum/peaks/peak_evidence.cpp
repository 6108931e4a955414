/*
 * Turns a magnitude spectrum and its persistent counterpart into chroma, treble and bass profiles
 * plus a single-note flag. One pass over the bins finds interpolated peaks and fills three lists,
 * along with the first bass note that qualifies. The weighted peaks are then raised by harmonic
 * support, trimmed, and read from low to high while each one reduces the harmonics above it.
 * Support must be computed before trimming, and the reduction relies on ascending frequency.
 */
#include "tonality-core/chord/spectral/peak_evidence.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "float_math.hpp"

namespace tonality_core::chord::spectral {
namespace {

using detail::epsilon;

constexpr float cents_38 = 1.0221924f;  // 2^(38/1200)
// The treble chroma fades in over the octave above this, where bass lines end and chords begin.
constexpr float treble_floor_hz = 80.0f;

// Gaussian closeness to the nearest semitone, 25 cents spread.
float pitch_accuracy(float frequency, float tuning_cents) {
    const float m = detail::midi_pitch(frequency, tuning_cents);
    // A peak 25 cents off gives x = 1 and about 0.61; the worst case, 50 cents, still gives about
    // 0.14.
    const float x = 4.0f * (m - std::round(m));
    return std::exp(-0.5f * (x * x));
}

// Best support, in [0, 1], that a magnitude peak near `target` Hz lends a fundamental.
float support_near(std::span<const SpectralPeak> magnitude_peaks, float target, float gain, float ref) {
    const float low = target / cents_38;
    const float high = target * cents_38;
    // The binary search needs peaks in ascending frequency, which the bin scan provides because
    // two peaks are at least two bins apart and offsets stay within half a bin.
    auto it = std::partition_point(magnitude_peaks.begin(), magnitude_peaks.end(),
                                   [&](const SpectralPeak& p) { return p.frequency < low; });
    float best = 0.0f;
    for (; it != magnitude_peaks.end() && it->frequency <= high; ++it) {
        // Level saturates at 1 once the peak reaches ref / gain. With gain 4, a peak at an eighth
        // of `ref` and 19 cents off gives 0.5 * 0.5 = 0.25.
        const float level = detail::clamp(gain * it->amplitude / ref, 0.0f, 1.0f);
        const float closeness = detail::fmax(1.0f - std::fabs(1200.0f * std::log2(it->frequency / target)) / 38.0f, 0.0f);
        best = detail::fmax(best, level * closeness);
    }
    return best;
}

// Keeps the heaviest peaks, then restores ascending frequency, which the harmonic reduction needs
// and which makes the first candidates in `is_single_note` the lowest peaks.
void rank_and_trim(std::vector<SpectralPeak>& peaks) {
    std::stable_sort(peaks.begin(), peaks.end(), [](const SpectralPeak& a, const SpectralPeak& b) {
        return detail::total_less(b.weight, a.weight);
    });
    if (peaks.size() > max_peaks) peaks.resize(max_peaks);
    std::stable_sort(peaks.begin(), peaks.end(), [](const SpectralPeak& a, const SpectralPeak& b) {
        return detail::total_less(a.frequency, b.frequency);
    });
}

// A sum at or below epsilon leaves the values untouched, so an all-zero profile stays zero instead
// of being divided by zero.
template <std::size_t N>
void normalize(std::array<float, N>& values) {
    float sum = 0.0f;
    for (float v : values) sum += v;
    if (sum > epsilon)
        for (float& v : values) v /= sum;
}

}  // namespace

PeakEvidence peak_evidence(std::span<const float> persistent, std::span<const float> magnitudes,
                           std::uint32_t sample_rate, std::uint64_t fft_size, float tuning_cents) {
    PeakEvidence out;
    const std::size_t len = magnitudes.size();
    if (len < 3 || persistent.size() != len || sample_rate == 0 || fft_size == 0) return out;
    const std::span<const float> s = magnitudes;
    const std::span<const float> p = persistent;
    const float max_s = detail::largest_nonnegative(s);
    const float max_p = detail::largest_nonnegative(p);
    const float bin_hz = static_cast<float>(sample_rate) / static_cast<float>(fft_size);

    std::vector<SpectralPeak> magnitude_list, persistent_list, weighted_list;
    std::vector<float> accuracy;  // of each weighted peak
    bool bass_found = false;
    for (std::size_t w = 1; w + 1 < len; ++w) {
        // Strict on the left only, so equal neighbours as in 1, 2, 2, 1 yield one peak, at the
        // first of them.
        if (!(s[w] > s[w - 1] && s[w] >= s[w + 1])) continue;
        const float a = std::log(detail::fmax(s[w - 1], 1e-12f));
        const float b = std::log(detail::fmax(s[w], 1e-12f));
        const float c = std::log(detail::fmax(s[w + 1], 1e-12f));
        // Fits a parabola through the three log magnitudes. Logs of -1, 0 and -0.5 give d = -1.5
        // and an offset of about +0.17 bins, towards the louder neighbour.
        const float d = a - 2.0f * b + c;
        const float offset = std::fabs(d) > 1e-8f ? detail::clamp(0.5f * (a - c) / d, -0.5f, 0.5f) : 0.0f;
        const float f = (static_cast<float>(w) + offset) * bin_hz;
        if (f < 40.0f || f > 5500.0f) continue;

        if (s[w] >= 0.025f * max_s && s[w] > epsilon) magnitude_list.push_back({f, s[w], s[w]});
        if (p[w] > epsilon) {
            if (p[w] >= 0.025f * max_p) persistent_list.push_back({f, p[w], p[w]});
            // Sharpness reaches 1 when the neighbours' product is a quarter of the squared peak,
            // for example when both are half as high.
            const float sharpness = detail::clamp(d / -1.3862944f, 0.0f, 1.0f);
            const float g = pitch_accuracy(f, tuning_cents);
            weighted_list.push_back({f, g * (0.3f + 0.7f * (sharpness * sharpness)) * p[w], p[w]});
            // Pushed together with the weighted peak because the support loop pairs the two lists
            // by index; that list must not be reordered or thinned before then.
            accuracy.push_back(g);
        }
        // Bins are scanned upwards, so the lowest one accepted by `bass_pitch` wins and later ones
        // are not tried.
        if (!bass_found && s[w] >= 0.003f * max_s && f <= 350.0f) {
            if (const auto pc = bass_pitch(p, s, w, f, bin_hz, tuning_cents)) {
                out.bass[*pc] = 1.0f;
                bass_found = true;
            }
        }
    }

    // Harmonic support from the octave and the twelfth.
    for (std::size_t i = 0; i < weighted_list.size(); ++i) {
        SpectralPeak& q = weighted_list[i];
        const std::size_t fundamental_bin = std::min<std::size_t>(detail::to_index(std::round(q.frequency / bin_hz)), len - 1);
        const float ref = detail::fmax(s[fundamental_bin], epsilon);
        const float octave = support_near(magnitude_list, 2.0f * q.frequency, 4.0f, ref);
        const float twelfth = support_near(magnitude_list, 3.0f * q.frequency, 9.0f, ref);
        // The minimum demands both harmonics; a strong octave without a twelfth gives no support.
        const float support = detail::fmin(octave, twelfth);
        const float candidate = (0.3f + 0.7f * support) * accuracy[i] * q.amplitude;
        // Support can only raise a peak. From here on `weight` keeps this value while `amplitude`
        // is worn down by lower peaks.
        q.weight = q.amplitude = detail::fmax(q.weight, candidate);
    }

    float hmax = 0.0f;
    for (const SpectralPeak& q : weighted_list) hmax = detail::fmax(hmax, q.weight);
    std::erase_if(weighted_list, [&](const SpectralPeak& q) { return q.weight < 0.025f * hmax; });

    rank_and_trim(magnitude_list);
    rank_and_trim(persistent_list);
    rank_and_trim(weighted_list);

    out.single_note = is_single_note(magnitude_list, max_s) || is_single_note(persistent_list, max_p);

    // Each accepted peak takes its share off the harmonics above it.
    const float reference = 440.0f * std::exp2(tuning_cents / 1200.0f);
    for (std::size_t k = 0; k < weighted_list.size(); ++k) {
        const SpectralPeak& peak = weighted_list[k];
        const float r = peak.amplitude;
        // A peak mostly accounted for by lower ones is dropped: it adds nothing to the profiles
        // and takes nothing from the peaks above.
        if (r < 0.025f * hmax || r < 0.12f * peak.weight) continue;
        const std::int32_t note = detail::to_i32(std::round(12.0f * std::log2(peak.frequency / reference) + 69.0f));
        out.chroma[detail::pitch_class(note)] += r;
        // The weight is 0 at 80 Hz, about 0.5 at 113 Hz and 1 from 160 Hz up.
        const float treble_weight = detail::clamp(std::log2(peak.frequency / treble_floor_hz), 0.0f, 1.0f);
        out.treble[detail::pitch_class(note)] += treble_weight * std::sqrt(r);
        for (std::size_t j = k + 1; j < weighted_list.size(); ++j) {
            const float ratio = weighted_list[j].frequency / peak.frequency;
            const float h = std::round(ratio);
            // A peak at 100 Hz with amplitude 1 takes 1/9 off one at 300 Hz. Clamping at zero
            // keeps later sums and the square root valid.
            if (h >= 2.0f && h <= 7.0f && std::fabs(1200.0f * std::log2(ratio / h)) < 38.0f)
                weighted_list[j].amplitude = detail::fmax(weighted_list[j].amplitude - r / (h * h), 0.0f);
        }
    }

    normalize(out.chroma);
    normalize(out.bass);
    // The level has to be summed before normalization, which would otherwise erase it.
    for (const float v : out.treble) out.treble_level += v;
    normalize(out.treble);
    return out;
}

}  // namespace tonality_core::chord::spectral
