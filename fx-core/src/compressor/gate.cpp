/*
 * Attenuates a signal while its level stays below a threshold. gate_sample passes the magnitude of
 * a sample to update, which tracks a peak envelope, picks open, holding or closed, and moves the
 * gain that then scales the sample. configure_noise_gate turns decibels and milliseconds into the
 * values update reads, leaving the running envelope and gain alone so settings can change
 * mid-signal.
 */
#include "fx-core/compressor/gate.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/finite.hpp"

namespace fx_core::compressor::gate {
namespace {

std::uint64_t samples_of(float ms, float rate) {
    const float n = std::round(ms / 1000.0f * rate);
    return n > 0.0f ? static_cast<std::uint64_t>(n) : 0;
}

// A time of zero gives 1, which makes the gain reach its target in one sample and avoids dividing
// by zero.
float coefficient_of(float ms, float rate) { return ms > 0.0f ? 1.0f - std::exp(-1.0f / (ms / 1000.0f * rate)) : 1.0f; }

// The state update of one sample at detector level r.
void update(NoiseGate& g, float r) {
    g.envelope = std::max(g.envelope * g.envelope_decay, r);
    float target;
    // Opening needs the higher threshold, staying open just the lower one, so a level hovering
    // between them does not chatter. With -50 dB and 4 dB of hysteresis these are about 0.0032 and
    // 0.0020.
    if (g.envelope >= g.open_threshold || (g.open && g.envelope >= g.close_threshold)) {
        g.hold_counter = g.hold_length;
        target = 1.0f;
        g.open = true;
    } else {
        g.open = false;
        if (g.hold_counter > 0) {
            --g.hold_counter;
            target = 1.0f;
        } else if (g.floor_gain == 0.0f && g.gain > 0.0f) {
            // The linear ramp lands on exact zero, which the exponential glide below would merely
            // approach.
            g.gain = std::max(g.gain - g.release_step, 0.0f);
            return;
        } else {
            target = g.floor_gain;
        }
    }
    const float c = target > g.gain ? g.attack_coefficient : g.release_coefficient;
    g.gain += (target - g.gain) * c;
}

}  // namespace

NoiseGate new_noise_gate(float sample_rate) {
    NoiseGate g;
    g.sample_rate = std::isfinite(sample_rate) ? std::max(sample_rate, 1000.0f) : 48000.0f;
    NoiseGateSettings defaults;
    configure_noise_gate(g, defaults);
    return g;
}

void configure_noise_gate(NoiseGate& g, NoiseGateSettings& s) {
    s.threshold_db = clamp_finite(s.threshold_db, -50.0f, -120.0f, 0.0f);
    s.hysteresis_db = clamp_finite(s.hysteresis_db, 4.0f, 0.0f, 24.0f);
    s.attack_ms = clamp_finite(s.attack_ms, 1.0f, 0.0f, 100.0f);
    s.hold_ms = clamp_finite(s.hold_ms, 20.0f, 0.0f, 2000.0f);
    s.release_ms = clamp_finite(s.release_ms, 80.0f, 0.0f, 5000.0f);
    s.range_db = clamp_finite(s.range_db, 80.0f, 0.0f, 120.0f);
    s.envelope_ms = clamp_finite(s.envelope_ms, 15.0f, 0.1f, 500.0f);
    const float r = g.sample_rate;
    g.open_threshold = std::pow(10.0f, s.threshold_db / 20.0f);
    g.close_threshold = std::pow(10.0f, (s.threshold_db - s.hysteresis_db) / 20.0f);
    if (s.range_db < 120.0f) {
        g.floor_gain = std::pow(10.0f, -s.range_db / 20.0f);
        g.release_step = 0.0f;
    } else {
        g.floor_gain = 0.0f;
        // A release of 80 ms at 48 kHz gives 3840 steps of 1/3840; the minimum of one prevents
        // division by zero.
        g.release_step = 1.0f / static_cast<float>(std::max<std::uint64_t>(samples_of(s.release_ms, r), 1));
    }
    g.hold_length = samples_of(s.hold_ms, r);
    g.attack_coefficient = coefficient_of(s.attack_ms, r);
    g.release_coefficient = coefficient_of(s.release_ms, r);
    g.envelope_decay = std::exp(-1.0f / (s.envelope_ms / 1000.0f * r));
    g.settings = s;
}

float gate_sample(NoiseGate& g, float x) {
    update(g, std::isfinite(x) ? std::fabs(x) : 0.0f);
    return x * g.gain;
}

void prime_noise_gate(NoiseGate& g, std::uint64_t times) {
    for (std::uint64_t i = 0; i < times; ++i) update(g, 0.0f);
}

}  // namespace fx_core::compressor::gate
