#pragma once

#include <cstdint>
#include <vector>

// Real-time transposition of one channel: two taps sweep across a delay window at the
// transposition rate, half a cycle apart, and cross-fade with Hann weights. Sample by sample,
// no allocation after construction.
namespace fx_core::stretch::vocoder {

struct PitchShifter {
    std::vector<float> line;      // 4 windows long
    std::uint64_t window = 0;     // 60 ms, within [256, 4096] samples
    std::uint64_t write_position = 0;
    float sample_rate = 48000.0f;
    float phase = 0.0f;           // [0, 1)
    float shift = 0.0f;           // semitones, [-24, 24]
    float ratio = 1.0f;
    float increment = 0.0f;       // phase step per sample
};

// Rate within [8000, 384000] Hz (48000 when not finite).
PitchShifter new_pitch_shifter(float sample_rate);
// Semitones within [-24, 24] (0 when not finite); a change under 0.001 is ignored.
void set_pitch_shift(PitchShifter& shifter, float semitones);
// A non-finite sample counts as silence.
float process_pitch_shifter(PitchShifter& shifter, float x);

}  // namespace fx_core::stretch::vocoder

namespace fx_core {
using stretch::vocoder::new_pitch_shifter;
using stretch::vocoder::PitchShifter;
using stretch::vocoder::process_pitch_shifter;
using stretch::vocoder::set_pitch_shift;
}  // namespace fx_core
