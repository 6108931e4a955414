/*
 * Turns successive spectrogram frames into an onset strength curve, one value per frame: the
 * summed rise of compressed magnitude over the bins up to about 4 kHz. The curve builder keeps the
 * previous frame between calls, so frames must arrive in time order. The free functions hold no
 * state and read a curve afterwards, to sample it near given positions, to pick its peaks, or to
 * compare beats with the midpoints between them.
 */
#include "velmora-dsp/features/beat_tracking/strength.hpp"

#include <algorithm>
#include <cmath>

#include "features/beat_tracking/compressed.hpp"
#include "features/positive_part.hpp"

namespace velmora_dsp::features::beat_tracking::strength {

namespace {

constexpr double top_hz = 4000.0;

}  // namespace

StrengthCurve::StrengthCurve(std::uint64_t bins, std::uint64_t frame_size, std::uint32_t sample_rate) {
    // At 44100 Hz and 2048 samples a bin is 21.53 Hz wide, so 4000 / 21.53 = 185.8 gives 185 + 1 =
    // 186 bins, the last near 3984 Hz. A zero rate or frame size gives no width, and then all bins
    // are used.
    const double bin_hz = frame_size > 0 ? static_cast<double>(sample_rate) / static_cast<double>(frame_size) : 0.0;
    const auto below = bin_hz > 0.0 ? static_cast<std::uint64_t>(top_hz / bin_hz) + 1 : bins;
    used_bins_ = static_cast<std::size_t>(std::min(bins, below));
    previous_.assign(used_bins_, 0.0f);
}

void StrengthCurve::add(std::span<const float> frame) {
    const std::size_t n = std::min(used_bins_, frame.size());
    float sum = 0.0f;
    for (std::size_t b = 0; b < n; ++b) {
        const float v = compressed_magnitude(frame[b]);
        // The first frame has no predecessor: it only fills previous_ and puts 0 on the curve,
        // which keeps curve index and frame number equal.
        if (started_) sum += positive_part(v - previous_[b]);
        previous_[b] = v;
    }
    started_ = true;
    curve_.push_back(std::isfinite(sum) ? sum : 0.0f);
}

void StrengthCurve::add(std::span<const float> frame, std::span<const float> compressed) {
    const std::size_t n = std::min(used_bins_, frame.size());
    // Reading a shorter span would run past its end, so the values are computed from the frame
    // instead.
    if (compressed.size() < n) return add(frame);
    // The same sum in the same order as above, on values already computed.
    float sum = 0.0f;
    for (std::size_t b = 0; b < n; ++b) {
        const float v = compressed[b];
        if (started_) sum += positive_part(v - previous_[b]);
        previous_[b] = v;
    }
    started_ = true;
    curve_.push_back(std::isfinite(sum) ? sum : 0.0f);
}

std::vector<float> onset_strengths(std::span<const std::uint64_t> positions, std::span<const float> curve,
                                   std::uint64_t hop_size) {
    std::vector<float> out;
    if (curve.empty() || hop_size == 0) return out;
    out.reserve(positions.size());
    for (std::uint64_t p : positions) {
        // With a hop of 512, position 5000 falls in frame 9 and takes the maximum of frames 7 to
        // 11. Positions beyond the curve use its last frame.
        const std::uint64_t frame = std::min<std::uint64_t>(p / hop_size, curve.size() - 1);
        const std::uint64_t from = frame >= 2 ? frame - 2 : 0;
        const std::uint64_t to = std::min<std::uint64_t>(frame + 2, curve.size() - 1);
        out.push_back(*std::max_element(curve.begin() + static_cast<std::ptrdiff_t>(from),
                                        curve.begin() + static_cast<std::ptrdiff_t>(to) + 1));
    }
    return out;
}

std::vector<std::uint64_t> strength_peaks(std::span<const float> curve) {
    std::vector<std::uint64_t> out;
    const std::size_t n = curve.size();
    // A peak stands out of its surroundings: it is the largest value within `near` frames
    // (~35 ms at 512 samples and 44.1 kHz) and above `above` times the mean of about a second
    // around it, which the ripple of held notes and reverb never is.
    constexpr std::size_t near = 3, wide = 43;
    constexpr double above = 1.5;
    std::vector<double> prefix(n + 1, 0.0);
    // prefix[b] - prefix[a] is the sum over [a, b), so each mean below costs two lookups; a
    // non-finite value would spoil all later sums and counts as 0.
    for (std::size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + (std::isfinite(curve[k]) ? curve[k] : 0.0f);
    for (std::size_t k = 0; k < n; ++k) {
        const float v = curve[k];
        if (!(v > 0.0f)) continue;
        bool peak = true;
        for (std::size_t j = k >= near ? k - near : 0; j < std::min(n, k + near + 1) && peak; ++j) {
            // Strict on the left but not on the right, so a plateau such as 1, 2, 2, 1 yields one
            // peak, at its first frame.
            peak = j < k ? curve[j] < v : j == k || curve[j] <= v;
        }
        if (!peak) continue;
        const std::size_t from = k >= wide ? k - wide : 0, to = std::min(n, k + wide + 1);
        const double mean = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        if (v > above * mean) out.push_back(k);
    }
    return out;
}

float offbeat_ratio(std::span<const float> curve, std::uint32_t sample_rate, std::uint64_t hop, float bpm) {
    if (hop == 0 || sample_rate == 0 || !(bpm > 0.0f) || !std::isfinite(bpm)) return 1.0f;
    // The beat period in frames: 120 bpm at 44100 Hz and hop 512 gives 43.07, so the curve then
    // needs at least 173 frames.
    const double period = static_cast<double>(sample_rate) * 60.0 / (static_cast<double>(bpm) * static_cast<double>(hop));
    const auto n = curve.size();
    if (!(period >= 4.0) || static_cast<double>(n) < 4.0 * period) return 1.0f;
    auto local_max = [&](double at) {
        const auto q = static_cast<std::size_t>(std::llround(at));
        const std::size_t from = q >= 2 ? q - 2 : 0;
        const std::size_t to = std::min(q + 2, n - 1);
        float m = 0.0f;
        for (std::size_t i = from; i <= to; ++i) m = std::fmax(m, curve[i]);
        return m;
    };
    double best_on = 0.0, best_mid = 0.0;
    for (std::size_t phase = 0; static_cast<double>(phase) < period; ++phase) {
        double on = 0.0, mid = 0.0;
        std::size_t count = 0;
        // Stopping while the midpoint is below n - 1 keeps both rounded indices inside the curve
        // for local_max.
        for (double beat = static_cast<double>(phase); beat + 0.5 * period < static_cast<double>(n - 1); beat += period) {
            on += local_max(beat);
            mid += local_max(beat + 0.5 * period);
            ++count;
        }
        // The midpoint sum is kept from the phase with the strongest beats, not maximised by
        // itself.
        if (count > 0 && on > best_on) {
            best_on = on;
            best_mid = mid;
        }
    }
    return best_on > 0.0 ? static_cast<float>(best_mid / best_on) : 1.0f;
}

}  // namespace velmora_dsp::features::beat_tracking::strength
