#include "held_moved.hpp"

#include <cmath>

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr double least_gap_s = 0.050, most_gap_s = 0.750;
constexpr float most_change = 0.5f;  // natural log: about 2 dB
// A fundamental leaping 17 dB in 10 ms within 30 ms of the start is the string struck.
constexpr double reach_s = 0.030;
constexpr float struck_leap = 4.0f;

}  // namespace

bool rings_on_after_held(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                         HarmonicEnergy& energy, const domain::note::TimedNote& note, const domain::note::TimedNote& held) {
    const double gap = note.start - (held.start + held.duration);
    if (held.pitch != note.pitch || gap <= least_gap_s || gap > most_gap_s) return false;
    if (sure_restrike(activations, energy, note.start, note.pitch)) return false;
    // Under its level before (a release) or over it (struck again after the string fell silent).
    if (std::fabs(release_depth(energy, note.start, note.pitch)) >= most_change) return false;
    const double fundamental[] = {pitch_frequency(note.pitch)};
    const auto rise = steepest_rise(energy, note.start - reach_s, note.start + reach_s, fundamental);
    return !rise || rise->size < struck_leap;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
