#pragma once

// Second-order sections after the RBJ Audio EQ Cookbook, designed in double precision.
// Bad numbers never escape: a non-finite parameter gives the pass-through section.
namespace biquad_core::design {

enum class FilterType { Peaking = 0, LowShelf = 1, HighShelf = 2, LowPass = 3, HighPass = 4 };

// Normalised so that a0 = 1: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

inline constexpr BiquadCoefficients pass_through{1.0, 0.0, 0.0, 0.0, 0.0};

struct EqBandSettings {
    double frequency_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.707;
    FilterType filter_type = FilterType::Peaking;
    friend bool operator==(const EqBandSettings&, const EqBandSettings&) = default;
};

// The frequency is kept within (0, 0.499 rate], Q within [1e-4, 1e4] and gains within +-120 dB.
BiquadCoefficients design_peaking(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_pass(double frequency_hz, double sample_rate, double q);
BiquadCoefficients design_high_pass(double frequency_hz, double sample_rate, double q);
// The pass filters ignore the settings' gain.
BiquadCoefficients design_biquad(const EqBandSettings& settings, double sample_rate);

}  // namespace biquad_core::design

namespace biquad_core {
using design::BiquadCoefficients;
using design::design_biquad;
using design::design_high_pass;
using design::design_high_shelf;
using design::design_low_pass;
using design::design_low_shelf;
using design::design_peaking;
using design::EqBandSettings;
using design::FilterType;
}  // namespace biquad_core
