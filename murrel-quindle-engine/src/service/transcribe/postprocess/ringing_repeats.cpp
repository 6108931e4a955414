#include "murrel-quindle-engine/service/transcribe/postprocess/ringing_repeats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/upper_strike.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

using domain::note::TimedNote;

constexpr double most_gap_s = 0.090;
constexpr float least_alignment = 0.8f;
constexpr int least_harmonics = 3;
constexpr float most_level_rise = 1.0f;  // natural log: about 4 dB
constexpr float sure_onset = 0.75f;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr float most_release = 1.4f;     // about 6 dB
// Let go a little (2 dB) and standing higher after than before: struck again. A string ringing
// under a drum has not gained by the time the drum died away; a sustained synth struck again
// without an attack of its own comes back a little over where it was.
constexpr float some_release = 0.4f, some_gain = 0.1f;
constexpr float most_upper_rise = 1.2f;  // over 10 ms: about 5 dB
// A string let go and struck again: its fundamental, from its lowest 40 ms before to 30 ms after
// the strike, comes back 15 dB within 60 ms. Under a drum it does not fall that low.
constexpr float most_fundamental_return = 3.5f;
constexpr double dip_from_s = -0.040, dip_to_s = 0.030, return_to_s = 0.060, level_step_s = 0.010;

bool upper_harmonics_brighten(HarmonicEnergy& energy, double start, int pitch) {
    if (upper_harmonics(pitch).count == 0) return true;
    const auto rise = upper_harmonics_rise(energy, start, pitch);
    return !rise || rise->size >= most_upper_rise;
}

bool fundamental_returns(HarmonicEnergy& energy, double start, int pitch, float least_return = most_fundamental_return) {
    const double fundamental[] = {pitch_frequency(pitch)};
    float lowest = std::numeric_limits<float>::infinity(), highest = -std::numeric_limits<float>::infinity();
    for (double t = dip_from_s; t <= dip_to_s + 1e-9; t += level_step_s)
        lowest = std::min(lowest, energy.log_energy_at(start + t, fundamental));
    for (double t = 0.0; t <= return_to_s + 1e-9; t += level_step_s)
        highest = std::max(highest, energy.log_energy_at(start + t, fundamental));
    return highest - lowest >= least_return;
}

// Under busy drums the lowest harmonics dip and swell with every hit, which reads as a release
// and a new attack; harmonics 3-8 lie mostly above the kick and the floor toms, and a string let
// go falls there first. Where they fall less than 2 dB under their usual level and the network
// hears no clear onset (0.7), two harmonics keeping their phase are enough; where they fall less
// than 4 dB (the hit before lifting their usual level), the phase must hold closer (0.85). Either
// way the lowest harmonics must not have stopped (9 dB: keys or a pad over a low string hide its
// release at the upper ones), nor fallen 2 dB with the level higher after (a sustained synth
// struck again), and the level must not stand 1.3 dB higher after (a quiet strike).
constexpr float most_upper_release = 0.46f, most_upper_dip = 0.92f;
constexpr float clear_onset = 0.7f;
constexpr int least_held_harmonics = 2;
constexpr float close_alignment = 0.85f, most_held_level_rise = 0.3f, stopped_release = 2.0f;

bool upper_harmonics_held(HarmonicEnergy& energy, float onset, const PhaseThrough& through, double start, int pitch) {
    const UpperHarmonics upper = upper_harmonics(pitch);
    if (upper.count == 0 || onset >= clear_onset || through.harmonics < least_held_harmonics ||
        through.level_change >= most_held_level_rise)
        return false;
    const float release = release_depth(energy, start, pitch);
    if (release >= stopped_release || (release >= some_release && through.level_change >= some_gain)) return false;
    const float upper_release = release_depth(energy, start, upper.frequencies());
    return upper_release < most_upper_release || (upper_release < most_upper_dip && through.alignment >= close_alignment);
}

// A string that has rung 550 ms and fallen 2.2 dB since (its lowest three harmonics 60 ms into the
// note against 30 ms before the hit) has decayed: struck again it comes back well over where it
// stood (the level test), while a drum on it leaves it where it was. There the phase need only hold
// loosely (0.6: the drum's own partials blur it), short of a clear onset (0.7). A sustained synth
// does not fall, and a repeat of it may keep its phase.
constexpr double long_held_s = 0.55, decay_from_s = 0.060, decay_to_s = -0.030;
constexpr float long_held_alignment = 0.6f, long_held_onset = 0.7f, least_decay = 0.5f;
constexpr int decay_harmonics = 3;

bool decayed(HarmonicEnergy& energy, double held_start, double start, int pitch) {
    return energy.log_energy(held_start + decay_from_s, pitch, decay_harmonics) -
               energy.log_energy(start + decay_to_s, pitch, decay_harmonics) >=
           least_decay;
}

// A string barely let go (its lowest three harmonics less than 4.3 dB under their usual level)
// under no clear onset (0.7), two harmonics or more keeping their phase to 0.7, its fundamental
// not back 13 dB from its dip within 60 ms and its harmonics 3-8 not brightening by 4 dB in
// 10 ms, on a string that has decayed (see below: a sustained synth's repeats keep their phase
// and do not dip): the held note going on under a drum. The acoustic bass sounds only two
// harmonics within 20 dB and seldom lines up closer.
constexpr float barely_released = 1.0f, barely_alignment = 0.7f, barely_onset = 0.7f, barely_return = 3.0f;
constexpr float barely_upper_rise = 0.9f;

bool barely_let_go(HarmonicEnergy& energy, float onset, const PhaseThrough& through, double held_start, double start,
                   int pitch) {
    if (onset >= barely_onset || through.harmonics < least_held_harmonics || through.alignment < barely_alignment ||
        release_depth(energy, start, pitch) >= barely_released || fundamental_returns(energy, start, pitch, barely_return))
        return false;
    const auto upper = upper_harmonics_rise(energy, start, pitch);
    return (!upper || upper->size < barely_upper_rise) && decayed(energy, held_start, start, pitch);
}

bool rang_through(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                  HarmonicEnergy& energy, StringPhase& phase, const TimedNote& held, const TimedNote& note) {
    const auto at_ms = static_cast<std::uint64_t>(std::llround(std::max(note.start, 0.0) * 1000.0));
    const float onset = peak_activation_around(activations.onsets, at_ms, onset_radius_ms, note.pitch, note.pitch);
    if (onset >= sure_onset) return false;
    const auto through = phase.through(held.start, note.start, note.start + note.duration, note.pitch);
    const bool long_held = note.start - held.start >= long_held_s;
    if (!through || through->alignment < (long_held ? long_held_alignment : barely_alignment) ||
        through->level_change >= most_level_rise)
        return false;
    if (long_held && onset < long_held_onset && through->harmonics >= least_held_harmonics &&
        decayed(energy, held.start, note.start, note.pitch))
        return true;
    if (barely_let_go(energy, onset, *through, held.start, note.start, note.pitch)) return true;
    if (through->alignment < least_alignment) return false;
    if (upper_harmonics_held(energy, onset, *through, note.start, note.pitch)) return true;
    const float release = release_depth(energy, note.start, note.pitch);
    if (release >= most_release) return false;
    if (upper_harmonics_brighten(energy, note.start, note.pitch)) return false;
    if (fundamental_returns(energy, note.start, note.pitch)) return false;
    return through->harmonics >= least_harmonics && !(release >= some_release && through->level_change >= some_gain);
}

}  // namespace

std::vector<TimedNote> join_ringing_repeats(std::vector<TimedNote> notes,
                                            const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                                            const pcm_core::AudioBuffer& audio) {
    if (notes.size() < 2) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    StringPhase phase(audio);
    std::vector<TimedNote> kept;
    kept.reserve(notes.size());
    for (const TimedNote& note : notes) {
        if (!kept.empty()) {
            TimedNote& held = kept.back();
            const double held_end = held.start + held.duration;
            if (held.pitch == note.pitch && note.start > held.start && note.start - held_end <= most_gap_s &&
                rang_through(activations, energy, phase, held, note)) {
                held.duration = std::max(held_end, note.start + note.duration) - held.start;
                continue;
            }
        }
        kept.push_back(note);
    }
    return kept;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
