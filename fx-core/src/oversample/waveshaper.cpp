/*
 * Bends samples in place through a selectable distortion curve. shape_block picks the curve once
 * for the block, and apply runs it over the samples, replacing non-finite input with zero first.
 * Several curves depend on earlier samples through CurveMemory, so blocks must arrive in signal
 * order, and clear_curve_memory removes what a previous signal left behind.
 */
#include "fx-core/oversample/waveshaper.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core::oversample::waveshaper {
namespace {

float cubic(float x) {
    // The slope 1 - c*c/8 is still positive at 2.5, so the curve does not fold back; its output
    // stops near 1.85.
    const float c = std::clamp(x, -2.5f, 2.5f);
    return c - c * c * c / 24.0f;
}

// log cosh v, written so that it does not overflow.
float log_cosh(float v) {
    const float a = std::fabs(v);
    return a + std::log(1.0f + std::exp(-2.0f * a)) - 0.6931472f;
}

// First-order antiderivative antialiasing of tanh.
float tanh_antialiased(float x, float bias, CurveMemory& m) {
    const float g = x + bias;
    const float p = m.antialiased_previous;
    // The quotient is the mean of tanh between the two inputs. When they nearly coincide it would
    // divide one rounding error by another, so tanh of the midpoint stands in.
    const float y = std::fabs(g - p) > 0.0001f ? (log_cosh(g) - log_cosh(p)) / (g - p) : std::tanh((p + g) / 2.0f);
    m.antialiased_previous = g;
    // Removes the offset the bias causes, so steady silence gives zero.
    return y - std::tanh(bias);
}

float asymmetric_polynomial(float x, CurveMemory& m) {
    float h = x * m.polynomial_gain + m.polynomial_offset;
    // Unequal scaling makes the halves asymmetric: 1 becomes 0.8 and -1 becomes -1.2.
    h = h > 0.0f ? h * 0.8f : h * 1.2f;
    float g;
    if (h > 2.0f)
        g = 2.0f - std::exp(1.0f - h);
    else if (h < -2.0f)
        g = std::exp(1.0f + h) - 2.0f;
    else
        g = h - h * h * h / 12.0f + h * h * h * h * h / 120.0f;
    const float y = (g + 0.1f * m.polynomial_previous) * m.polynomial_scale;
    m.polynomial_previous = g;
    return y;
}

float two_stage_tanh(float x, CurveMemory& m) {
    const float t = std::tanh(x);
    const float u = biquad_core::process_biquad_section(m.stage_peak, std::isfinite(t) ? t : 0.0f);
    return 0.85f * std::tanh(3.2f * u);
}

float slew(float x, CurveMemory& m) {
    const float v = std::clamp(x, -3.0f, 3.0f) * m.slew_gain;
    float& s = m.slew_follower;
    const float d = v - s;
    if (std::fabs(d) > 0.001f) {
        const float sign = d > 0.0f ? 1.0f : -1.0f;
        // The step flattens out for large differences, which limits how fast the follower moves.
        // Without asymmetry, d = 1 moves it by 0.33 and d = 10 by 0.48.
        s += (sign * m.slew_asymmetry + 1.0f) * d / (2.0f * std::fabs(d) + 1.0f);
    } else {
        s = v;
    }
    return 0.8f * (0.9f * std::tanh(s) + 0.1f * v);
}

float exponential_half(float v) { return v >= 0.0f ? 1.0f - std::exp(-2.0f * v) : std::exp(1.4f * v) - 1.0f; }

float cubic_unity(float x) {
    const float c = std::clamp(x, -1.0f, 1.0f);
    // The factor 1.5 brings the clamped extremes to exactly 1 and -1, where the slope is zero.
    return 1.5f * (c - c * c * c / 3.0f);
}

template <typename Curve>
void apply(std::span<float> block, Curve&& curve) {
    for (float& x : block) x = curve(std::isfinite(x) ? x : 0.0f);
}

}  // namespace

void clear_curve_memory(CurveMemory& m) {
    m.antialiased_previous = 0.0f;
    m.polynomial_previous = 0.0f;
    biquad_core::clear_section(m.stage_peak);
    m.slew_follower = 0.0f;
}

void shape_block(std::uint8_t curve, float bias, CurveMemory& m, std::span<float> block) {
    switch (static_cast<WaveshaperCurve>(curve)) {
        case WaveshaperCurve::TanhAntialiased: apply(block, [&](float x) { return tanh_antialiased(x, bias, m); }); break;
        case WaveshaperCurve::AsymmetricPolynomial: apply(block, [&](float x) { return asymmetric_polynomial(x, m); }); break;
        case WaveshaperCurve::TwoStageTanh: apply(block, [&](float x) { return two_stage_tanh(x, m); }); break;
        case WaveshaperCurve::Slew: apply(block, [&](float x) { return slew(x, m); }); break;
        case WaveshaperCurve::AsymmetricExponential: {
            const float rest = exponential_half(bias);
            apply(block, [&](float x) { return exponential_half(x + bias) - rest; });
            break;
        }
        case WaveshaperCurve::CubicUnity: apply(block, cubic_unity); break;
        default: apply(block, cubic); break;
    }
}

}  // namespace fx_core::oversample::waveshaper
