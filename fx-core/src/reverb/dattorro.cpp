/*
 * Produces a stereo reverb from the mono sum of its input. A frame passes through a pre-delay and
 * four all-pass diffusers into a tank of four delay lines that feed one another through damping
 * filters and modulated all-passes. Tank outputs 0 and 1 form the left side, 2 and 3 the right,
 * and both go through further all-passes and the output filter before mixing with the dry signal.
 * new_plate_reverb sizes the lines for the sample rate; reset_plate_reverb silences them without
 * resizing.
 */
#include "fx-core/reverb/dattorro.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx-core/finite.hpp"

namespace fx_core::reverb::dattorro {
namespace {

using history::buffer::allpass_step;
using history::buffer::DelayLine;

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// Lengths in samples at 48 kHz, scaled to the running rate. Mutually prime-ish so that the
// echoes do not pile up on each other.
constexpr std::array<std::uint64_t, 4> diffuser_lengths{229, 173, 611, 447};
constexpr std::array<float, 4> diffusion_scales{0.75f, 0.75f, 0.625f, 0.625f};
constexpr std::array<std::uint64_t, 4> tank_lengths{7187, 6803, 6007, 5101};
constexpr std::array<std::uint64_t, 4> tank_allpass_bases{1087, 1471, 1777, 1913};
constexpr std::uint64_t modulation_depth_48k = 26;
constexpr std::array<float, 4> lfo_hz{0.5f, 0.61f, 0.73f, 0.87f};
constexpr std::array<std::uint64_t, 2> left_output_lengths{557, 1201};
constexpr std::array<std::uint64_t, 2> right_output_lengths{601, 1259};
constexpr std::array<float, 2> output_gains{0.6f, 0.5f};
constexpr float longest_pre_delay_ms = 200.0f;

std::uint64_t scaled(std::uint64_t length_48k, float rate) {
    // At 96 kHz a length of 7187 becomes 14374. The minimum of one keeps short lengths from
    // rounding to nothing at low rates.
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(double(length_48k) * rate / 48000.0)));
}

float one_pole_at(float hz, float rate) { return 1.0f - std::exp(-two_pi * hz / rate); }

// Advances the glide as well as returning it, so it must be called once per frame for each
// follower.
float step(smoothing::Follower& f) { return f.current += (f.target - f.current) * f.coefficient; }

std::pair<float, float> tank_frame(PlateReverb& r, float x) {
    // Input diffusion.
    const float m_d = step(r.diffusion);
    for (std::size_t i = 0; i < 4; ++i) x = allpass_step(r.diffusers[i].line, diffusion_scales[i] * m_d, x);
    const float u = x;
    const float G = 0.618f * step(r.tank_diffusion);

    std::array<float, 4> o{};
    // The four outputs are gathered before a tank line is written, because the feedback below
    // needs the complete set from the same frame.
    for (std::size_t k = 0; k < 4; ++k) {
        TankLineState& s = r.tank_state[k];
        const float v = history::buffer::read_behind(r.tank_lines[k], r.tank_lines[k].samples.size());
        s.damping_low_pass += (v - s.damping_low_pass) * r.damping_coefficient;
        s.second_low_pass += (s.damping_low_pass - s.second_low_pass) * r.second_coefficient;
        // Subtracting the slower low-pass from the damped signal leaves a band: highs are lost to
        // damping, lows to the subtraction.
        const float t = s.damping_low_pass - s.second_low_pass;
        const float p = s.lfo_phase;
        s.lfo_phase += s.lfo_increment;
        if (s.lfo_phase > two_pi) s.lfo_phase -= two_pi;
        const float depth = static_cast<float>(r.modulation_depth);
        // Maps the sine from -1..1 to a whole number of samples from 0 to the modulation depth. At
        // 48 kHz the depth is 26, so a sine of 0 gives 13. The all-pass lines are allocated for
        // the base delay plus this depth, which is why the result is capped.
        const auto mo = std::min(r.modulation_depth,
                                 static_cast<std::uint64_t>(std::round((std::sin(p) + 1.0f) * 0.5f * depth)));
        TankAllpass& ap = r.tank_allpasses[k];
        ap.gain = G;
        o[k] = allpass_step(ap.line, G, t, mo + ap.base_delay);
    }
    const float half_sum = 0.5f * (o[0] + o[1] + o[2] + o[3]);
    for (std::size_t k = 0; k < 4; ++k) {
        const float y = r.feedback * (half_sum - o[k]) + (k % 2 == 0 ? u : 0.0f);
        history::buffer::write_current(r.tank_lines[k], y);
        history::buffer::advance(r.tank_lines[k]);
    }
    float left = 0.7f * (o[0] + o[1]);
    float right = 0.7f * (o[2] + o[3]);
    for (Allpass& a : r.left_outputs) left = allpass_step(a.line, a.gain, left);
    for (Allpass& a : r.right_outputs) right = allpass_step(a.line, a.gain, right);
    return {left, right};
}

}  // namespace

PlateReverb new_plate_reverb(float sample_rate) {
    PlateReverb r;
    const float rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
    r.sample_rate = rate;
    // Must be set before the loop, which adds it to the all-pass line lengths.
    r.modulation_depth = scaled(modulation_depth_48k, rate);
    for (std::size_t i = 0; i < 4; ++i) {
        r.diffusers[i].line = new_delay_line(scaled(diffuser_lengths[i], rate));
        r.tank_lines[i] = new_delay_line(scaled(tank_lengths[i], rate));
        r.tank_allpasses[i].base_delay = scaled(tank_allpass_bases[i], rate);
        r.tank_allpasses[i].line = new_delay_line(r.tank_allpasses[i].base_delay + r.modulation_depth + 1);
        r.tank_state[i].lfo_increment = two_pi * lfo_hz[i] / rate;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        r.left_outputs[i] = {new_delay_line(scaled(left_output_lengths[i], rate)), output_gains[i]};
        r.right_outputs[i] = {new_delay_line(scaled(right_output_lengths[i], rate)), output_gains[i]};
    }
    // The extra sample lets the longest delay be read in full: 200 ms at 48 kHz is 9600 samples in
    // a line of 9601.
    r.pre_delay = new_delay_line(static_cast<std::size_t>(longest_pre_delay_ms * rate / 1000.0f) + 1);
    r.pre_delay_ms = 12.0f;
    r.second_coefficient = one_pole_at(40.0f, rate);  // keeps rumble out of the tank
    const float glide = smoothing::one_pole_coefficient(0.05f * rate);
    r.diffusion = {1.0f, 1.0f, glide};
    r.tank_diffusion = {1.0f, 1.0f, glide};
    r.feedback = 0.54f;
    r.wet = 1.0f;
    const double filter_glide = 1.0 - std::exp(-1.0 / (0.02 * rate));
    r.output.high_pass.coefficient = {one_pole_at(120.0f, rate), one_pole_at(120.0f, rate), filter_glide};
    r.output.high_pass.mix = {1.0, 1.0, filter_glide};
    r.output.low_pass.coefficient = {one_pole_at(9000.0f, rate), one_pole_at(9000.0f, rate), filter_glide};
    r.output.low_pass.mix = {1.0, 1.0, filter_glide};
    r.output.width = {1.0, 1.0, filter_glide};
    set_reverb_damping(r, 0.48f);
    // Also gives the modulation oscillators their staggered starting phases, so it is part of
    // construction and not just a clean-up.
    reset_plate_reverb(r);
    return r;
}

void set_reverb_damping(PlateReverb& r, float damping) {
    if (std::isfinite(damping)) r.damping = std::clamp(damping, 0.0f, 0.999f);
    // The cutoff falls linearly as damping rises: 11000 Hz at 0, 6440 Hz at 0.48 and about 1510 Hz
    // at the upper limit. A non-finite argument keeps the previous damping.
    r.damping_coefficient = 1.0f - std::exp(-two_pi * ((1.0f - r.damping) * 9500.0f + 1500.0f) / r.sample_rate);
}

void reset_plate_reverb(PlateReverb& r) {
    r.active = false;
    for (smoothing::Follower* f : {&r.diffusion, &r.tank_diffusion})
        if (std::isfinite(f->target)) f->current = f->target;
    output_filter::reset_output_filter(r.output);
    for (std::size_t k = 0; k < 4; ++k) {
        history::buffer::clear_delay_line(r.tank_allpasses[k].line);
        history::buffer::clear_delay_line(r.diffusers[k].line);
        history::buffer::clear_delay_line(r.tank_lines[k]);
        TankLineState& s = r.tank_state[k];
        s.damping_low_pass = s.second_low_pass = 0.0f;
        // Starting phases of 0, 60, 120 and 180 degrees keep the four modulated delays from moving
        // together.
        s.lfo_phase = static_cast<float>(k) * std::numbers::pi_v<float> / 3.0f;
    }
    for (Allpass* a : {&r.left_outputs[0], &r.left_outputs[1], &r.right_outputs[0], &r.right_outputs[1]})
        history::buffer::clear_delay_line(a->line);
    history::buffer::clear_delay_line(r.pre_delay);
}

std::pair<float, float> process_plate_reverb(PlateReverb& r, float left, float right) {
    left = finite_or_zero(left);
    right = finite_or_zero(right);
    r.active = true;

    // Written before the read below, so that a pre-delay of zero passes the current input. The
    // average of two very large inputs can overflow, hence the second finite check.
    history::buffer::write_current(r.pre_delay, finite_or_zero((left + right) / 2.0f));
    const float wanted = std::floor(r.pre_delay_ms * r.sample_rate / 1000.0f);
    const std::uint64_t longest = r.pre_delay.samples.size() - 1;
    // Negative and NaN delays fail the comparison and become 0. The cap at 1e18 comes before the
    // cast because converting an out-of-range float to an integer is undefined; the line length
    // then sets the real limit.
    const std::uint64_t D = wanted > 0.0f ? std::min(static_cast<std::uint64_t>(std::min(wanted, 1e18f)), longest) : 0;
    const float x = history::buffer::read_behind(r.pre_delay, D);
    history::buffer::advance(r.pre_delay);

    const auto [tank_left, tank_right] = tank_frame(r, x);
    auto [wl, wr] = output_filter::process_output_filter(r.output, tank_left, tank_right);
    if (!std::isfinite(wl) || !std::isfinite(wr)) {
        // Overflowed somewhere inside: start again from silence rather than ring forever.
        reset_plate_reverb(r);
        // The reset has just cleared this flag, although the reverb is still in use.
        r.active = true;
        wl = wr = 0.0f;
    }
    return {wl * r.wet + left * (1.0f - r.wet), wr * r.wet + right * (1.0f - r.wet)};
}

}  // namespace fx_core::reverb::dattorro
