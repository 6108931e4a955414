#pragma once

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

#include "fft-core/transform.hpp"

namespace fx_test {

inline std::vector<float> sine(float hz, float rate, std::size_t n, float amplitude = 0.5f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return v;
}

// Frequency of the strongest bin of a Hann-windowed, zero-padded transform, refined by a
// parabola through the peak's neighbours.
inline double spectral_peak_hz(const std::vector<float>& x, double rate, std::size_t fft_size = 1u << 18) {
    auto plan = fft_core::plan_real_forward(fft_size);
    auto in = plan->make_input();
    auto out = plan->make_output();
    const std::size_t n = std::min(x.size(), fft_size);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = x[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n)));
    (void)plan->execute(in, out);
    std::size_t best = 1;
    for (std::size_t k = 1; k + 1 < out.size(); ++k)
        if (std::abs(out[k]) > std::abs(out[best])) best = k;
    const double a = std::log(std::abs(out[best - 1]) + 1e-30), b = std::log(std::abs(out[best]) + 1e-30),
                 c = std::log(std::abs(out[best + 1]) + 1e-30);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double(best) + offset) * rate / double(fft_size);
}

// The pitch a listener hears: the median over short frames (4096 samples) of their spectral
// peaks. A whole-signal transform would resolve the sidebands of slow amplitude or phase
// modulation instead.
inline double short_time_peak_hz(const std::vector<float>& x, double rate, std::size_t frame = 4096) {
    std::vector<double> peaks;
    for (std::size_t start = 0; start + frame <= x.size(); start += frame / 2)
        peaks.push_back(spectral_peak_hz({x.begin() + static_cast<std::ptrdiff_t>(start),
                                          x.begin() + static_cast<std::ptrdiff_t>(start + frame)},
                                         rate, 1u << 16));
    std::sort(peaks.begin(), peaks.end());
    return peaks.empty() ? 0.0 : peaks[peaks.size() / 2];
}

inline double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = ~std::size_t{0}) {
    to = std::min(to, x.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The lines of a steady signal: a Blackman-Harris window (side lobes 92 dB down) zero-padded
// at least twice, so a tone's frequency reads to a small fraction of a cent and every other
// component is seen down to far below the -40 dB a clean shift must reach.
class LineSpectrum {
public:
    LineSpectrum(const std::vector<float>& x, double rate) {
        std::size_t size = 1;
        while (size < 2 * x.size()) size <<= 1;
        auto plan = fft_core::plan_real_forward(size);
        auto in = plan->make_input();
        auto out = plan->make_output();
        const double last = double(x.size() > 1 ? x.size() - 1 : 1);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = 2.0 * std::numbers::pi * double(i) / last;
            const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
            in[i] = static_cast<float>(x[i] * w);
        }
        (void)plan->execute(in, out);
        magnitude_.resize(out.size());
        for (std::size_t k = 0; k < out.size(); ++k) magnitude_[k] = std::abs(out[k]);
        bin_hz_ = rate / double(size);
    }

    // The strongest line within [low, high] Hz, refined by a parabola through its log magnitudes.
    double peak_hz(double low, double high) const {
        const std::size_t a = std::max<std::size_t>(1, static_cast<std::size_t>(low / bin_hz_));
        const std::size_t b = std::min(magnitude_.size() - 2, static_cast<std::size_t>(high / bin_hz_));
        std::size_t best = a;
        for (std::size_t k = a; k <= b; ++k)
            if (magnitude_[k] > magnitude_[best]) best = k;
        const double l = std::log(magnitude_[best - 1] + 1e-30), c = std::log(magnitude_[best] + 1e-30),
                     r = std::log(magnitude_[best + 1] + 1e-30);
        const double curvature = l - 2.0 * c + r;
        return (double(best) + (curvature < 0.0 ? 0.5 * (l - r) / curvature : 0.0)) * bin_hz_;
    }

    // The level of the line at `hz`.
    double level(double hz) const {
        const auto k = static_cast<std::size_t>(std::llround(hz / bin_hz_));
        double m = 0.0;
        for (std::size_t j = k > 2 ? k - 2 : 0; j <= std::min(k + 2, magnitude_.size() - 1); ++j) m = std::max(m, magnitude_[j]);
        return m;
    }

    // The strongest component more than `guard_hz` away from the line at `hz`, in dB below it.
    double strongest_other_db(double hz, double guard_hz = 4.0) const {
        double other = 0.0;
        for (std::size_t k = 0; k < magnitude_.size(); ++k)
            if (std::fabs(double(k) * bin_hz_ - hz) > guard_hz) other = std::max(other, magnitude_[k]);
        return 20.0 * std::log10((other + 1e-30) / level(hz));
    }

private:
    std::vector<double> magnitude_;
    double bin_hz_ = 1.0;
};

inline double cents(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();

}  // namespace fx_test
