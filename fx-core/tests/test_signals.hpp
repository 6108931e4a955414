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

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();

}  // namespace fx_test
