/*
 * Renders one note into a buffer of mono float samples. The settings are worked out once from
 * pitch, velocity, technique and length; the loop then advances a phase, sums its harmonics,
 * shapes them with attack, decay and release, and runs the sum through a smoothing step and a tanh
 * curve. The phase and the smoothing state carry over between samples, so samples must be computed
 * in order from the first.
 */
#pragma once

// The bass voice evaluated straight from its formulas, every term computed afresh each sample
// (sin, exp, cos and tanh). The product's voice gets the same sound from recurrences and a
// table; tests hold it to this one and the benchmark measures the two side by side.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace direct_voice {

inline std::vector<float> direct_bass_voice(std::int32_t pitch, std::uint8_t velocity, std::uint8_t technique,
                                            std::uint64_t duration_ms, std::uint32_t sample_rate) {
    constexpr std::uint8_t ghost_t = 1, hammer = 2, pull = 3, slide_t = 4, slap_t = 5;
    const bool ghost = technique == ghost_t, slap = technique == slap_t, slide = technique == slide_t;
    const double rate = std::max<std::uint32_t>(sample_rate, 8000);
    // The held time is limited before the tail is added: a ghost note of 200 ms is cut to 140,
    // gets a 30 ms tail and fills 8160 samples at 48000 Hz.
    const double body = static_cast<double>(ghost ? std::clamp<std::uint64_t>(duration_ms, 65, 140)
                                                  : std::clamp<std::uint64_t>(duration_ms, 120, 8000));
    const double tail = ghost ? 30.0 : 140.0;
    const auto count = static_cast<std::size_t>(std::llround((body + tail) / 1000.0 * rate));
    const auto release_start = static_cast<std::size_t>(std::llround(body / 1000.0 * rate));
    const double release_length = std::max(tail / 1000.0 * rate, 1.0);
    const double w = 2.0 * std::numbers::pi * 440.0 * std::pow(2.0, (std::clamp(pitch, 0, 127) - 69) / 12.0) / rate;
    const double h = ghost ? 0.35 : (technique == hammer || technique == pull) ? 0.8 : slap ? 1.5 : 1.05;
    // Velocities up to 22 all give the 0.18 floor, a drive of about 0.54; 127 and above give 1.0.
    const double drive =
        0.44 + 0.56 * std::clamp(static_cast<double>(std::max<std::uint8_t>(velocity, 20)) / 127.0, 0.18, 1.0);
    const double attack = ghost ? 0.004 : (technique == hammer || technique == pull) ? 0.01 : slap ? 0.0022 : 0.0045;
    const double smoothing = slap ? 0.52 : 0.34;

    std::vector<float> out(count);
    double phi = 0.0, y = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / rate;
        const double a = std::min(s / attack, 1.0);
        if (slide) {
            // A slide starts at 0.89 of the target frequency and eases up to it in 85 ms: halfway,
            // q is 0.5 and the factor 0.9725.
            const double q = 1.0 - std::min(s / 0.085, 1.0);
            phi += (0.89 + 0.11 * (1.0 - q * q)) * w;
        } else {
            phi += w;
        }
        const double e = ghost ? std::exp(-22.0 * s)
                         : slap ? 0.58 * std::exp(-0.62 * s) + 0.42 * std::exp(-5.6 * s)
                                : 0.72 * std::exp(-0.42 * s) + 0.28 * std::exp(-4.2 * s);
        // The first branch also keeps the unsigned subtraction below from wrapping before the
        // release starts.
        const double r = i <= release_start
                             ? 1.0
                             : (1.0 + std::cos(std::numbers::pi *
                                               std::min(static_cast<double>(i - release_start) / release_length, 1.0))) /
                                   2.0;
        double partials = std::sin(phi) + (0.24 + 0.36 * std::exp(-2.4 * s)) * h * std::sin(2.0 * phi) +
                          (0.11 + 0.19 * std::exp(-4.2 * s)) * h * std::sin(3.0 * phi) +
                          0.12 * h * std::exp(-9.0 * s) * std::sin(4.0 * phi);
        if (slap) partials += 0.34 * std::exp(-28.0 * s) * std::sin(5.0 * phi);
        y += (r * e * a * partials - y) * smoothing;
        out[i] = static_cast<float>(0.96 * std::tanh(2.15 * drive * y));
    }
    return out;
}

}  // namespace direct_voice
