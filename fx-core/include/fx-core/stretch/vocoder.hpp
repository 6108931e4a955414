#pragma once

#include <cstdint>
#include <vector>

// Real-time transposition of one channel. One tap reads a delay line at the transposition rate,
// so its lag drifts; before the lag leaves its range the tap jumps by a stretch chosen by
// cross-correlation so that the waveform carries on in phase (a whole number of periods on
// steady tones), and the old and new taps cross-fade. With no shift the input passes through
// undelayed (a shifter coming back to no shift fades over to it). Spliced in phase, a steady tone comes out
// at exactly the transposed pitch with no grain comb around it. Sample by sample, no allocation
// after construction; the work per sample is constant apart from one correlation search per
// splice.
namespace fx_core::stretch::vocoder {

struct PitchShifter {
    std::vector<float> line;         // power-of-two ring of recent input
    std::vector<float> fade;         // rising cross-fade weights, one per splice sample
    std::uint64_t written = 0;       // samples written so far; the newest is written - 1
    float sample_rate = 48000.0f;
    float shift = 0.0f;              // semitones, [-24, 24]
    float ratio = 1.0f;              // 2^(shift / 12)
    std::uint32_t splice = 0;        // correlation and cross-fade length (10 ms)
    std::uint32_t search = 0;        // span of jump lengths searched (25 ms: the longest bass period)
    std::uint32_t max_delay = 0;     // the tap never lags more than this (50 ms)
    double delay = 0.0;              // the tap's lag behind the newest sample (0: passing through)
    double fading_delay = 0.0;       // the old tap's lag while a splice fades
    std::uint32_t fade_left = 0;     // samples left in the running splice
};

// Rate within [8000, 384000] Hz (48000 when not finite).
PitchShifter new_pitch_shifter(float sample_rate);
// Semitones within [-24, 24] (0 when not finite); a change under 0.001 is ignored. The new
// rate takes effect at the next sample, continuing the waveform where it is.
void set_pitch_shift(PitchShifter& shifter, float semitones);
// A non-finite sample counts as silence; input and output are clamped to [-1, 1].
float process_pitch_shifter(PitchShifter& shifter, float x);

}  // namespace fx_core::stretch::vocoder

namespace fx_core {
using stretch::vocoder::new_pitch_shifter;
using stretch::vocoder::PitchShifter;
using stretch::vocoder::process_pitch_shifter;
using stretch::vocoder::set_pitch_shift;
}  // namespace fx_core
