#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "fx-core/history/buffer.hpp"
#include "fx-core/reverb/output_filter.hpp"
#include "fx-core/smoothing.hpp"

// Plate reverb: the stereo input summed to mono, pre-delayed and diffused, feeds a tank of
// four damped delay lines with modulated allpasses, recirculated through a 4x4 Householder
// matrix; two allpass chains per side build the stereo output. One frame at a time.
namespace fx_core::reverb::dattorro {

struct TankAllpass {
    history::buffer::DelayLine line;
    std::uint64_t base_delay = 0;  // samples
    float gain = 0.0f;
};

struct Allpass {
    history::buffer::DelayLine line;
    float gain = 0.0f;
};

struct TankLineState {
    float damping_low_pass = 0.0f;
    float second_low_pass = 0.0f;
    float lfo_phase = 0.0f;      // radians
    float lfo_increment = 0.0f;  // radians per sample
};

struct PlateReverb {
    std::array<TankAllpass, 4> tank_allpasses;
    std::array<Allpass, 4> diffusers;
    std::array<history::buffer::DelayLine, 4> tank_lines;  // each line's position is its tank index
    std::array<TankLineState, 4> tank_state;
    std::array<Allpass, 2> left_outputs;
    std::array<Allpass, 2> right_outputs;
    history::buffer::DelayLine pre_delay;
    std::uint64_t modulation_depth = 0;  // samples
    output_filter::ReverbOutputFilter output;
    float damping_coefficient = 0.0f;
    float second_coefficient = 0.0f;
    smoothing::Follower diffusion;
    smoothing::Follower tank_diffusion;
    float feedback = 0.5f;  // [0, 0.999]
    float damping = 0.5f;   // [0, 0.999]
    float wet = 1.0f;
    float pre_delay_ms = 0.0f;
    float sample_rate = 48000.0f;
    bool active = false;
};

// Every delay line is allocated here, sized for the rate (within [8000, 384000] Hz).
PlateReverb new_plate_reverb(float sample_rate);
// A finite value is clamped to [0, 0.999]; a non-finite one keeps the stored damping.
void set_reverb_damping(PlateReverb& r, float damping);
void reset_plate_reverb(PlateReverb& r);
// Non-finite input samples count as silence; a tank whose output stops being finite starts
// again from silence.
std::pair<float, float> process_plate_reverb(PlateReverb& r, float left, float right);

}  // namespace fx_core::reverb::dattorro

namespace fx_core {
using reverb::dattorro::new_plate_reverb;
using reverb::dattorro::PlateReverb;
using reverb::dattorro::process_plate_reverb;
using reverb::dattorro::reset_plate_reverb;
using reverb::dattorro::set_reverb_damping;
}  // namespace fx_core
