/*
 * Turns frequency, gain and Q into the coefficients of one second-order section. The design
 * functions take the shared angle terms from prepare, and those with a gain also call amplitude;
 * an empty result from either leads to pass_through. The formula's six values then go through
 * normalised. Nothing is kept between calls.
 */
#include "biquad-core/design.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace biquad_core::design {
namespace {

constexpr double two_pi = 6.283185307179586;

struct Prepared {
    double cos_w0;
    double alpha;
};

// At 1000 Hz, rate 48000 and Q 0.7, w0 is 0.1309, cos_w0 0.9914 and alpha 0.0932.
std::optional<Prepared> prepare(double frequency_hz, double sample_rate, double q) {
    if (!std::isfinite(frequency_hz) || !std::isfinite(sample_rate) || !std::isfinite(q)) return std::nullopt;
    const double rate = std::max(sample_rate, 1.0);
    // The upper limit keeps w0 below pi, so the sine and alpha stay positive. With the rate at
    // least 1, the lower limit stays below the upper one, as clamp requires.
    const double f = std::clamp(frequency_hz, std::max(1e-6 * rate, 1e-4), 0.499 * rate);
    const double clamped_q = std::clamp(q, 1e-4, 10000.0);
    const double w0 = two_pi * f / rate;
    return Prepared{std::cos(w0), std::sin(w0) / (2.0 * clamped_q)};
}

// Divides by 40, not 20, because the formulas reach the full gain as A squared: 6 dB gives A =
// 1.4125, and its square is 1.995.
std::optional<double> amplitude(double gain_db) {
    if (!std::isfinite(gain_db)) return std::nullopt;
    return std::pow(10.0, std::clamp(gain_db, -120.0, 120.0) / 40.0);
}

// Needs a0 other than zero; positive alpha and A ensure that in the formulas here.
BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

// At the centre the response is (alpha * A) / (alpha / A), which is A squared. A gain of 0 dB
// makes A 1, so numerator and denominator cancel.
BiquadCoefficients design_peaking(double frequency_hz, double gain_db, double sample_rate, double q) {
    const auto p = prepare(frequency_hz, sample_rate, q);
    const auto a = amplitude(gain_db);
    if (!p || !a) return pass_through;
    const double A = *a, alpha = p->alpha, c = p->cos_w0;
    return normalised(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

// At zero frequency the coefficient sums have the ratio A squared; at half the rate the ratio is
// 1.
BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double sample_rate, double q) {
    const auto p = prepare(frequency_hz, sample_rate, q);
    const auto a = amplitude(gain_db);
    if (!p || !a) return pass_through;
    const double A = *a, alpha = p->alpha, c = p->cos_w0;
    const double k = 2.0 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1.0) - (A - 1.0) * c + k), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                      A * ((A + 1.0) - (A - 1.0) * c - k), (A + 1.0) + (A - 1.0) * c + k,
                      -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - k);
}

// The low shelf mirrored: c changes sign throughout, and so do b1 and a1 as a whole.
BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double sample_rate, double q) {
    const auto p = prepare(frequency_hz, sample_rate, q);
    const auto a = amplitude(gain_db);
    if (!p || !a) return pass_through;
    const double A = *a, alpha = p->alpha, c = p->cos_w0;
    const double k = 2.0 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1.0) + (A - 1.0) * c + k), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                      A * ((A + 1.0) + (A - 1.0) * c - k), (A + 1.0) - (A - 1.0) * c + k,
                      2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - k);
}

// Gain is 1 at zero frequency, Q at the cutoff and 0 at half the rate.
BiquadCoefficients design_low_pass(double frequency_hz, double sample_rate, double q) {
    const auto p = prepare(frequency_hz, sample_rate, q);
    if (!p) return pass_through;
    const double alpha = p->alpha, c = p->cos_w0;
    return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// The numerator sums to zero, which blocks a constant input.
BiquadCoefficients design_high_pass(double frequency_hz, double sample_rate, double q) {
    const auto p = prepare(frequency_hz, sample_rate, q);
    if (!p) return pass_through;
    const double alpha = p->alpha, c = p->cos_w0;
    return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoefficients design_biquad(const EqBandSettings& s, double sample_rate) {
    switch (s.filter_type) {
        case FilterType::Peaking: return design_peaking(s.frequency_hz, s.gain_db, sample_rate, s.q);
        case FilterType::LowShelf: return design_low_shelf(s.frequency_hz, s.gain_db, sample_rate, s.q);
        case FilterType::HighShelf: return design_high_shelf(s.frequency_hz, s.gain_db, sample_rate, s.q);
        case FilterType::LowPass: return design_low_pass(s.frequency_hz, sample_rate, s.q);
        case FilterType::HighPass: return design_high_pass(s.frequency_hz, sample_rate, s.q);
    }
    // Reached only by a value outside the five enumerators.
    return pass_through;
}

}  // namespace biquad_core::design
