#pragma once

#include <cstdint>
#include <span>

#include "biquad-core/filter_chain.hpp"

// The saturator's seven transfer curves with the memories some of them keep.
namespace fx_core::oversample::waveshaper {

enum class WaveshaperCurve : std::uint8_t {
    Cubic = 0,
    TanhAntialiased = 1,
    AsymmetricPolynomial = 2,
    TwoStageTanh = 3,
    Slew = 4,
    AsymmetricExponential = 5,
    CubicUnity = 6,
};

struct CurveMemory {
    // AsymmetricPolynomial
    float polynomial_gain = 1.0f;
    float polynomial_offset = 0.0f;  // the bias
    float polynomial_scale = 1.0f;
    float polynomial_previous = 0.0f;
    // TwoStageTanh: the peaking filter between the stages
    biquad_core::BiquadSection stage_peak;
    // Slew
    float slew_gain = 1.0f;
    float slew_asymmetry = 0.5f;
    float slew_follower = 0.0f;
    // TanhAntialiased
    float antialiased_previous = 0.0f;
};

// Clears what a curve remembers of past samples (not the stage filter's coefficients).
void clear_curve_memory(CurveMemory& m);
// Shapes the block in place; a non-finite sample counts as 0. Any curve value above 6 is Cubic.
void shape_block(std::uint8_t curve, float bias, CurveMemory& m, std::span<float> block);

}  // namespace fx_core::oversample::waveshaper

namespace fx_core {
using oversample::waveshaper::WaveshaperCurve;
}  // namespace fx_core
