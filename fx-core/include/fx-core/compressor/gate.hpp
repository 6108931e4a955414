#pragma once

#include <cstdint>

// Mutes a signal between notes: a peak envelope opens the gate above the open threshold and
// closes it below a lower close threshold, a hold keeps it open after the level drops, and
// the gain glides toward 1 or toward the floor. A range of 120 dB closes to silence along a
// straight ramp.
namespace fx_core::compressor::gate {

// configure_noise_gate clamps the record in place; a non-finite field takes its default first.
struct NoiseGateSettings {
    float threshold_db = -50.0f;  // [-120, 0], opens at
    float hysteresis_db = 4.0f;   // [0, 24], closes this far below
    float attack_ms = 1.0f;       // [0, 100]
    float hold_ms = 20.0f;        // [0, 2000]
    float release_ms = 80.0f;     // [0, 5000]
    float range_db = 80.0f;       // [0, 120]
    float envelope_ms = 15.0f;    // [0.1, 500]
    friend bool operator==(const NoiseGateSettings&, const NoiseGateSettings&) = default;
};

struct NoiseGate {
    std::uint64_t hold_counter = 0;
    std::uint64_t hold_length = 0;
    float sample_rate = 48000.0f;
    NoiseGateSettings settings;
    float envelope = 0.0f;
    float gain = 1.0f;
    float envelope_decay = 0.0f;
    float attack_coefficient = 1.0f;
    float release_coefficient = 1.0f;
    float open_threshold = 0.0f;
    float close_threshold = 0.0f;
    float floor_gain = 0.0f;
    float release_step = 0.0f;
    bool open = false;
};

// Default settings; the rate is at least 1000 Hz. A new gate starts fully open.
NoiseGate new_noise_gate(float sample_rate);
// Never touches the envelope, gain, hold counter or open flag.
void configure_noise_gate(NoiseGate& gate, NoiseGateSettings& settings);
// x times the new gain; a non-finite sample counts as silence for the detector only.
float gate_sample(NoiseGate& gate, float x);
// Runs the gate `times` times on silence without output, so that it can start closed.
void prime_noise_gate(NoiseGate& gate, std::uint64_t times);

}  // namespace fx_core::compressor::gate

namespace fx_core {
using compressor::gate::configure_noise_gate;
using compressor::gate::gate_sample;
using compressor::gate::new_noise_gate;
using compressor::gate::NoiseGate;
using compressor::gate::NoiseGateSettings;
using compressor::gate::prime_noise_gate;
}  // namespace fx_core
