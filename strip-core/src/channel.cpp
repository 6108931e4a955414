/*
 * Turns one frame of a track into its share of the desk's sums. Configuring cleans the parameters
 * first and derives the filter coefficients and pan gains from them, so the per-frame path only
 * filters, scales, meters and adds. Callers run several strips into the same sums, which are added
 * to and not cleared here.
 */
#include "strip-core/channel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "biquad-core/design.hpp"
#include "rate.hpp"

namespace strip_core::channel {

ChannelStripParams sanitize_channel_strip(const ChannelStripParams& p) {
    ChannelStripParams s;
    s.pan = std::clamp(finite_or(p.pan, 0.0f), -1.0f, 1.0f);
    const float hp = finite_or(p.high_pass_hz, 0.0f);
    s.high_pass_hz = hp < 20.0f ? 0.0f : std::min(hp, 260.0f);
    s.reverb_send = std::clamp(finite_or(p.reverb_send, 0.0f), 0.0f, 1.0f);
    return s;
}

ChannelStrip new_channel_strip(float sample_rate, const ChannelStripParams& params) {
    ChannelStrip strip;
    strip.sample_rate = strip_rate(sample_rate);
    strip.meter_decay = meters::meter_decay_for(strip.sample_rate);
    configure_channel_strip(strip, params);
    return strip;
}

void configure_channel_strip(ChannelStrip& strip, const ChannelStripParams& params) {
    const ChannelStripParams p = sanitize_channel_strip(params);
    if (p.high_pass_hz >= 20.0f) {
        const float corner = std::min(p.high_pass_hz, 0.44f * strip.sample_rate);
        // The corner starts at 0, so the first one switched on is designed. Later ones are
        // compared with the last designed corner, so small steps from 100 Hz add up until they
        // pass 100.25.
        if (std::fabs(corner - strip.high_pass_corner) > 0.25f) {
            const auto c = biquad_core::design_high_pass(corner, strip.sample_rate, 0.707);
            for (auto& section : strip.high_pass) biquad_core::set_section_coefficients(section, c);
            strip.high_pass_corner = corner;
        }
    }
    const float a = (p.pan + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    // Centre gives an angle of pi/4 and 1 on both sides; pan 0.5 gives 0.541 left and 1.307 right,
    // capped to 1.18.
    strip.left_gain = std::min(1.4142135f * std::cos(a), 1.18f);
    strip.right_gain = std::min(1.4142135f * std::sin(a), 1.18f);
    strip.params = p;
}

void process_channel_strip(ChannelStrip& strip, float left, float right, float gain, StripSums& sums) {
    left = finite_or(left, 0.0f);
    right = finite_or(right, 0.0f);
    if (strip.params.high_pass_hz >= 20.0f) {
        left = biquad_core::process_biquad_section(strip.high_pass[0], left);
        right = biquad_core::process_biquad_section(strip.high_pass[1], right);
    }
    left *= strip.left_gain;
    right *= strip.right_gain;
    // Metered before the track's gain, so moving that gain leaves the meters unchanged.
    meters::update_meters(strip.meters, strip.meter_decay, left, right);
    sums.mix_left += gain * left;
    sums.mix_right += gain * right;
    sums.send_left += gain * strip.params.reverb_send * left;
    sums.send_right += gain * strip.params.reverb_send * right;
}

void reset_channel_strip(ChannelStrip& strip) {
    for (auto& section : strip.high_pass) biquad_core::clear_section(section);
    strip.meters = {};
}

}  // namespace strip_core::channel
