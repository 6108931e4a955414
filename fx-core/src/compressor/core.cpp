/*
 * Computes a compressor gain from the level of a stereo frame; applying it is left to the caller.
 * The level in dB gives a target reduction through threshold, ratio and knee, and a one-pole stage
 * with attack, hold and release moves the stored reduction toward it. Call it once per frame,
 * since the coefficients are per sample. Reconfiguring replaces settings and coefficients but
 * keeps that state.
 */
#include "fx-core/compressor/core.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/finite.hpp"

namespace fx_core::compressor::core {
namespace {

// 1 - exp(-1 / (seconds x rate)), the seconds kept above 1 µs.
float time_coefficient(float ms, float rate) {
    return 1.0f - std::exp(-1.0f / (std::max(ms / 1000.0f, 0.000001f) * rate));
}

void derive(CompressorCore& c) {
    const float r = c.sample_rate;
    c.attack_coefficient = time_coefficient(c.settings.attack_ms, r);
    c.release_coefficient = time_coefficient(c.settings.release_ms, r);
    c.slow_release_coefficient = time_coefficient(4.0f * c.settings.release_ms, r);
    c.follower_coefficient = 1.0f - std::exp(-1.0f / (0.12f * r));
    c.makeup = std::pow(10.0f, c.settings.makeup_db / 20.0f);
}

}  // namespace

CompressorSettings sanitize_compressor(const CompressorSettings& s) {
    return {clamp_finite(s.threshold_db, -20.0f, -120.0f, 0.0f), clamp_finite(s.ratio, 4.0f, 1.0f, 100.0f),
            clamp_finite(s.attack_ms, 10.0f, 0.01f, 1000.0f), clamp_finite(s.release_ms, 120.0f, 1.0f, 5000.0f),
            clamp_finite(s.knee_db, 6.0f, 0.0f, 48.0f), clamp_finite(s.makeup_db, 0.0f, -24.0f, 48.0f)};
}

CompressorCore new_compressor_core(float sample_rate, CompressorSettings settings) {
    CompressorCore c;
    c.sample_rate = std::isfinite(sample_rate) && sample_rate >= 1.0f ? sample_rate : 48000.0f;
    configure_compressor(c, settings);
    return c;
}

void configure_compressor(CompressorCore& c, CompressorSettings& settings) {
    settings = sanitize_compressor(settings);
    c.settings = settings;
    derive(c);
}

float frame_level_db(float left, float right) {
    // The louder side decides, so 0.5 and 0.25 give about -6 dB. The floor of 0.000001 keeps the
    // logarithm finite at -120 dB.
    const float level = std::max(std::fabs(finite_or(left, 0.0f)), std::fabs(finite_or(right, 0.0f)));
    return 20.0f * std::log10(std::max(level, 0.000001f));
}

float compress_gain_at_level(CompressorCore& c, float level_db) {
    const float L = std::isfinite(level_db) ? level_db : -120.0f;
    const float x = L - c.settings.threshold_db;
    const float s = 1.0f / c.settings.ratio - 1.0f;
    const float K = c.settings.knee_db;
    float g = 0.0f;
    // The knee is K wide, centred on the threshold, and meets the straight line at x = K/2. At
    // threshold -20, ratio 4 and knee 6, a level of -20 gives -0.75 * 9 / 12 = -0.56 dB; a level
    // of -8 is past the knee and gives -9 dB.
    if (K > 0.0f && std::fabs(x) < K / 2.0f) {
        const float t = x + K / 2.0f;
        g = s * t * t / (2.0f * K);
    } else if (x > 0.0f) {
        g = s * x;
    }
    if (c.max_reduction_db > 0.0f) g = std::max(g, -c.max_reduction_db);

    // Follows how deep the target reduction has lately been, with 12 dB or more counting as 1, so
    // sustained compression pulls the release toward the four times longer one.
    if (c.slow_release_amount > 0.0f)
        c.slow_release_follower +=
            (std::clamp(g / -12.0f, 0.0f, 1.0f) - c.slow_release_follower) * c.follower_coefficient;
    else
        c.slow_release_follower = 0.0f;

    float& z = c.gain_reduction_db;
    if (!std::isfinite(z)) z = 0.0f;
    float k;
    // Equality counts as attack, so a steady reduction keeps the hold charged; the countdown
    // starts only when the target rises above z.
    if (g < 0.0f && z >= g) {
        k = c.attack_coefficient;
        c.hold_counter = c.hold_length;
    } else if (c.hold_counter > 0) {
        --c.hold_counter;
        k = 0.0f;
    } else {
        k = c.release_coefficient +
            c.slow_release_follower * c.slow_release_amount * (c.slow_release_coefficient - c.release_coefficient);
    }
    z += (g - z) * k;
    return std::pow(10.0f, z / 20.0f) * c.makeup;
}

float compress_gain(CompressorCore& c, float left, float right) {
    return compress_gain_at_level(c, frame_level_db(left, right));
}

void clear_compressor_state(CompressorCore& c) {
    c.gain_reduction_db = 0.0f;
    c.hold_counter = 0;
    c.slow_release_follower = 0.0f;
}

}  // namespace fx_core::compressor::core
