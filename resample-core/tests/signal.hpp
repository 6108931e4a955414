#pragma once

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace resample_test {

inline std::vector<float> sine(double freq, double rate, std::size_t frames, double amplitude = 0.5) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
    }
    return out;
}

// Level in dB of what is left after subtracting the sine of the given amplitude and frequency
// whose phase (the delay) fits best, over [skip, size - skip).
inline double residual_db(std::span<const float> y, double freq, double rate, double amplitude, std::size_t skip) {
    const double w = 2.0 * std::numbers::pi * freq / rate;
    double s = 0.0, c = 0.0;
    for (std::size_t k = skip; k + skip < y.size(); ++k) {
        s += y[k] * std::sin(w * static_cast<double>(k));
        c += y[k] * std::cos(w * static_cast<double>(k));
    }
    const double phase = std::atan2(c, s);
    double err = 0.0, ref = 0.0;
    for (std::size_t k = skip; k + skip < y.size(); ++k) {
        const double ideal = amplitude * std::sin(w * static_cast<double>(k) + phase);
        err += (y[k] - ideal) * (y[k] - ideal);
        ref += ideal * ideal;
    }
    return 10.0 * std::log10(err / ref);
}

inline double rms(std::span<const float> y, std::size_t skip) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t k = skip; k + skip < y.size(); ++k, ++n) sum += double(y[k]) * y[k];
    return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace resample_test
