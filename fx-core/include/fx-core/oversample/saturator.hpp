#pragma once

#include <cstdint>
#include <span>

#include "biquad-core/filter_chain.hpp"
#include "fx-core/oversample/engine.hpp"
#include "fx-core/oversample/waveshaper.hpp"
#include "fx-core/smoothing.hpp"

// Harmonic drive for one mono channel: smoothed input gain, a waveshaper curve run inside the
// oversampler, a 10 Hz DC blocker, a tilting high shelf and a smoothed output gain. State
// carries over between blocks.
namespace fx_core::oversample::saturator {

// configure_saturator clamps the record in place; a non-finite field takes its default first.
struct SaturatorSettings {
    float drive_db = 12.0f;        // [-24, 60]
    float bias = 0.0f;             // [-0.5, 0.5], curves 1, 2 and 5
    float tone = 0.5f;             // [0, 1]: 0.5 flat, 1 full boost, 0 full cut
    float tone_hz = 2400.0f;       // [200, 0.45 rate]
    float tone_range_db = 12.0f;   // [0, 24]
    float output_gain = 1.0f;      // [0, 4], linear
    float stage_peak_db = 0.0f;    // [-24, 12], curve 3
    float stage_peak_hz = 750.0f;  // [100, min(0.45 rate x factor, 8000)]
    std::uint8_t curve = 0;        // WaveshaperCurve, [0, 6]
    std::uint8_t oversampling = 0; // OversamplingFactor, [0, 2]
    friend bool operator==(const SaturatorSettings&, const SaturatorSettings&) = default;
};

struct Saturator {
    engine::Oversampler oversampler;
    waveshaper::CurveMemory curves;
    biquad_core::BiquadSection tone_shelf;
    SaturatorSettings settings;
    float sample_rate = 48000.0f;
    smoothing::Follower input_gain;
    smoothing::Follower output_gain;
    smoothing::Follower tone;
    float dc_pole = 0.0f;
    float dc_previous_input = 0.0f;
    float dc_previous_output = 0.0f;
};

// Samples handled per pass: the oversampler's working lists stay this size whatever the
// length of the block handed to process_saturator.
inline constexpr std::size_t saturator_chunk = 1024;

// Rate at least 8000 Hz (48000 when not finite); starts at its settings without a ramp.
Saturator new_saturator(float sample_rate, SaturatorSettings settings);
void configure_saturator(Saturator& s, SaturatorSettings& settings);
// Any block length, a whole channel included; allocates nothing.
void process_saturator(Saturator& s, std::span<float> block);

}  // namespace fx_core::oversample::saturator

namespace fx_core {
using oversample::saturator::configure_saturator;
using oversample::saturator::new_saturator;
using oversample::saturator::process_saturator;
using oversample::saturator::saturator_chunk;
using oversample::saturator::Saturator;
using oversample::saturator::SaturatorSettings;
}  // namespace fx_core
