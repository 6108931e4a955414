#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "biquad-core/filter_chain.hpp"
#include "fx-core/compressor/core.hpp"
#include "fx-core/compressor/limiter.hpp"
#include "fx-core/reverb/dattorro.hpp"
#include "strip-core/meters.hpp"

// The mixing-desk stage of the summed mix: plate reverb return, fixed input filter, three-band
// equaliser, width with a mono low end, saturation, compressor, brick-wall limiter, meters.
namespace strip_core::master {

// The defaults are what a non-finite field becomes; see sanitize_master_strip for the ranges.
struct MasterStripParams {
    float reverb_return = 0.16f;     // [0, 0.6]
    float reverb_feedback = 0.54f;   // [0.15, 0.92]
    float reverb_damping = 0.48f;    // [0.1, 0.95]
    float low_shelf_db = 0.0f;       // [-6, 6], 85 Hz
    float low_mid_db = 0.0f;         // [-6, 4], 320 Hz
    float high_shelf_db = 0.0f;      // [-6, 6], 9500 Hz
    float saturation = 0.0f;         // [0, 1]
    float width = 1.0f;              // [0.5, 1.6], side gain
    float mono_below_hz = 0.0f;      // 0 off (at most 20), else [60, 220]
    float compressor_threshold_db = -15.5f;  // [-30, -4]
    float compressor_ratio = 2.2f;           // [1.2, 6]
    float compressor_makeup_db = 1.2f;       // [-3, 6]
    float limiter_ceiling = 0.94f;           // [0.5, 0.99], linear
    std::uint8_t reserved = 0;  // stored, without effect
    std::uint8_t enabled = 1;
    std::uint8_t compressor_enabled = 1;
    friend bool operator==(const MasterStripParams&, const MasterStripParams&) = default;
};

using StereoSection = std::array<biquad_core::BiquadSection, 2>;  // left, right

struct MasterStrip {
    StereoSection input_filter;
    StereoSection low_shelf;
    StereoSection peak;
    StereoSection high_shelf;
    biquad_core::BiquadSection side_high_pass;
    std::array<StereoSection, 2> send_filters;  // in series
    fx_core::CompressorCore compressor;
    fx_core::PlateReverb reverb;
    float sample_rate = 48000.0f;
    fx_core::PeakLimiter limiter;
    StereoMeters meters;
    float meter_decay = 0.0f;
    MasterStripParams params;
};

MasterStripParams sanitize_master_strip(const MasterStripParams& params);
// Rate within [8000, 384000] Hz (48000 when not finite).
MasterStrip new_master_strip(float sample_rate, const MasterStripParams& params);
// Never clears filter states, meters or the limiter gain.
void configure_master_strip(MasterStrip& strip, const MasterStripParams& params);
// One frame of the summed mix and the summed reverb send; non-finite samples count as silence.
std::pair<float, float> process_master_strip(MasterStrip& strip, float left, float right, float send_left,
                                             float send_right);
// Clears filter states, the compressor's state and the reverb; the limiter returns to unity.
void reset_master_strip(MasterStrip& strip);

}  // namespace strip_core::master

namespace strip_core {
using master::configure_master_strip;
using master::MasterStrip;
using master::MasterStripParams;
using master::new_master_strip;
using master::process_master_strip;
using master::reset_master_strip;
using master::sanitize_master_strip;
}  // namespace strip_core
