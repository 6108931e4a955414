#pragma once

#include <array>

#include "biquad-core/filter_chain.hpp"
#include "strip-core/meters.hpp"

// The mixing-desk stage of one track after its effects: high-pass, constant-power pan, reverb
// send and meters.
namespace strip_core::channel {

// A non-finite field takes its default (0); see sanitize_channel_strip for the ranges.
struct ChannelStripParams {
    float pan = 0.0f;           // [-1, 1], -1 full left
    float high_pass_hz = 0.0f;  // 0 off; below 20 is off, at most 260
    float reverb_send = 0.0f;   // [0, 1]
    friend bool operator==(const ChannelStripParams&, const ChannelStripParams&) = default;
};

struct ChannelStrip {
    std::array<biquad_core::BiquadSection, 2> high_pass;  // left, right
    float sample_rate = 48000.0f;
    ChannelStripParams params;
    float high_pass_corner = 0.0f;
    float left_gain = 1.0f;
    float right_gain = 1.0f;
    StereoMeters meters;
    float meter_decay = 0.0f;
};

// What the channel strips add up for the master strip.
struct StripSums {
    float mix_left = 0.0f;
    float mix_right = 0.0f;
    float send_left = 0.0f;
    float send_right = 0.0f;
};

ChannelStripParams sanitize_channel_strip(const ChannelStripParams& params);
// Rate within [8000, 384000] Hz (48000 when not finite).
ChannelStrip new_channel_strip(float sample_rate, const ChannelStripParams& params);
// Never clears the filter state or the meters.
void configure_channel_strip(ChannelStrip& strip, const ChannelStripParams& params);
// One frame of the track, scaled by the track's gain, into the sums. Non-finite samples count
// as silence.
void process_channel_strip(ChannelStrip& strip, float left, float right, float gain, StripSums& sums);
// Clears the high-pass state and the meters.
void reset_channel_strip(ChannelStrip& strip);

}  // namespace strip_core::channel

namespace strip_core {
using channel::ChannelStrip;
using channel::ChannelStripParams;
using channel::configure_channel_strip;
using channel::new_channel_strip;
using channel::process_channel_strip;
using channel::reset_channel_strip;
using channel::sanitize_channel_strip;
using channel::StripSums;
}  // namespace strip_core
