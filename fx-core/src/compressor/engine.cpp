/*
 * Derives a gain from a signal level for compressor, expander or gate use and applies it to the
 * samples. The mono path measures a 100 ms RMS window alongside the instantaneous peak, the stereo
 * path the louder side's peak alone. Both end in the same smoothing stage and share its gain and
 * hold counter, so one instance should serve one stream.
 */
#include "fx-core/compressor/engine.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fx-core/finite.hpp"

namespace fx_core::compressor::engine {
namespace {

float time_coefficient(float ms, float rate) {
    // The lag is at least one sample, so a single step covers at most about 63 % of the distance.
    return 1.0f - std::exp(-1.0f / std::max(std::max(ms, 0.01f) * rate / 1000.0f, 1.0f));
}

float level_db(float level) { return level < 1e-10f ? -200.0f : 20.0f * std::log10(level); }

float target_gain_db(const RmsCompressor& c, float L) {
    const float T = c.threshold_db, R = c.ratio, K = c.knee_db;
    float G = 0.0f;
    if (c.mode == static_cast<std::uint8_t>(RmsCompressorMode::Expander)) {
        // At threshold -40 and ratio 2, a level of -60 gives -20 * 0.5 = -10 dB.
        G = L - T > 0.0f ? 0.0f : (L - T) * (1.0f - 1.0f / R);
    } else if (c.mode == static_cast<std::uint8_t>(RmsCompressorMode::Gate)) {
        G = L > T ? 0.0f : -80.0f;
    } else {
        const float r = L - T;
        // Here K is the half-width: the knee runs from -K to K and joins 0 at one end and the
        // straight line at the other. With K = 6 and ratio 4, a level at the threshold gives
        // -1.125 dB.
        if (K > 0.0f && -K < r && r < K)
            G = -(r + K) * (r + K) / (4.0f * K) * (1.0f - 1.0f / R);
        else if (r > 0.0f)
            G = -(1.0f - 1.0f / R) * r;
    }
    return std::isfinite(G) ? G : 0.0f;
}

// Moves the common gain toward G; returns the linear output gain.
float smooth(RmsCompressor& c, float G) {
    float& g = c.gain_db;
    if (!std::isfinite(g)) g = 0.0f;
    if (G < g) {
        g += (G - g) * c.attack;
        if (c.hold_length != 0) c.hold_counter = c.hold_length;
    } else if (G < 0.0f && G <= g) {
        if (c.hold_length != 0) c.hold_counter = c.hold_length;
    } else if (c.hold_length != 0 && c.hold_counter != 0) {
        --c.hold_counter;
    } else {
        // While the compressor's target is still below the floor, release runs 1.5 times faster,
        // capped at 1 so a step cannot overshoot.
        float k = c.release;
        if (c.mode == static_cast<std::uint8_t>(RmsCompressorMode::Compressor) && G < c.fast_release_floor_db)
            k = std::min(1.5f * c.release, 1.0f);
        g += (G - g) * k;
    }
    return std::pow(10.0f, g / 20.0f) * c.makeup;
}

}  // namespace

RmsCompressor new_rms_compressor(float sample_rate, float threshold_db, float ratio, float attack_ms,
                                 float release_ms) {
    RmsCompressor c;
    c.sample_rate = std::isfinite(sample_rate) ? std::max(sample_rate, 1.0f) : 48000.0f;
    const float w = std::round(0.1f * c.sample_rate);
    // At least one slot, because compress_sample indexes the window and divides by its size.
    c.window.assign(static_cast<std::size_t>(std::max(w, 1.0f)), 0.0);
    if (std::isfinite(threshold_db)) c.threshold_db = threshold_db;
    if (std::isfinite(ratio)) c.ratio = std::max(ratio, 1.0f);
    if (std::isfinite(attack_ms)) c.attack = time_coefficient(attack_ms, c.sample_rate);
    if (std::isfinite(release_ms)) c.release = time_coefficient(release_ms, c.sample_rate);
    return c;
}

float compress_sample(RmsCompressor& c, float x) {
    x = finite_or(x, 0.0f);
    const double square = double(x) * double(x);
    const std::size_t w = c.window.size();
    // The oldest square leaves the sum before its slot is overwritten; the clamp keeps rounding
    // from handing the square root a negative number.
    c.sum = std::max(0.0, c.sum - c.window[c.position] + square);
    c.window[c.position] = square;
    if (++c.position >= w) {
        // Once per cycle the running sum is summed anew, dropping its rounding drift.
        c.position = 0;
        c.sum = std::max(0.0, std::accumulate(c.window.begin(), c.window.end(), 0.0));
    }
    const float rms = static_cast<float>(std::sqrt(c.sum / double(w)));
    // A steady sine has an RMS of about 0.707 of its peak, so the two measures nearly agree there.
    // On a sudden 1.0 after silence at 48 kHz the RMS is only about 0.014, and the peak term of
    // 0.7 takes over.
    const float peak = 0.7f * std::fabs(x);
    const float level = std::isnan(rms) ? peak : std::max(peak, rms);
    return x * smooth(c, target_gain_db(c, level_db(level)));
}

std::pair<float, float> compress_stereo_linked(RmsCompressor& c, float left, float right) {
    left = finite_or(left, 0.0f);
    right = finite_or(right, 0.0f);
    // The RMS window is neither read nor advanced here.
    const float g = smooth(c, target_gain_db(c, level_db(std::max(std::fabs(left), std::fabs(right)))));
    return {left * g, right * g};
}

}  // namespace fx_core::compressor::engine
