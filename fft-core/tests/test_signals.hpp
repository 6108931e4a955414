#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace fft_core::signals {

// A sine of `hz` sampled at `rate`; the phase is kept in double so long runs stay exact.
inline std::vector<float> sine(double hz, std::uint32_t rate, std::size_t count, double amplitude = 1.0) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / double(rate)));
    return out;
}

}  // namespace fft_core::signals
