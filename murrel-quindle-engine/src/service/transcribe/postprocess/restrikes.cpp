#include "murrel-quindle-engine/service/transcribe/postprocess/restrikes.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cmath>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_lift.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/upper_strike.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr float least_onset = 0.40f;            // a note starts at 0.5
constexpr double least_part_s = 0.090;
// The onset output of some sounds peaks up to ~100 ms after the attack: a rise closer to the
// note's start is that note's own attack.
constexpr double own_attack_s = 0.060;
constexpr double least_after_start_s = 0.120;
constexpr double search_before_s = 0.120;
constexpr double search_after_s = 0.020;
constexpr int harmonics = 8;
constexpr float least_rise = 0.5f;              // natural log over 10 ms: about 2 dB
constexpr double hold_before_s = 0.020;
constexpr double hold_after_s[] = {0.090, 0.150};
constexpr float least_hold = 0.2f;              // about 1 dB
// A drum's tail on a held note also holds for 90 ms; a repeat shows a release before it or
// stays 2 dB up 150 ms on.
constexpr float least_release = 0.3f;
constexpr float lasting_hold = 0.5f;
// A slapped low string's level dips and comes back within its first 150 ms.
constexpr double least_restrike_s = 0.150;
constexpr float sharp_rise = 0.9f;              // about 4 dB in 10 ms: an attack, not the string's beating
constexpr float clear_release = 0.5f;            // about 2 dB
// On the bass alone a sixteenth struck again (100-115 ms after the note before it began, at 130
// BPM and up) shows as a clear onset of the pitch over a sharp rise: nothing else plays to
// lift the string's harmonics that fast.
constexpr float clear_onset = 0.6f;
constexpr double least_after_clear_start_s = 0.100;

// A note the network heard whole is split in the mix only where its harmonics 3-8 rise 3 dB in
// 10 ms with the strike: drums ringing on the held note lift its lowest harmonics alone.
constexpr float split_upper_rise = 0.6f;

// In the mix a stab in the held note's octave or the kick under it lifts its harmonics and
// keeps them up; short of a sure onset or a release, the string struck again lifts its
// fundamental too (as the joining of repeats asks), and not only as long as a drum does.
bool lifted_by_other_sounds(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, double seconds, int pitch) {
    return !sure_restrike(a, energy, seconds, pitch) &&
           (drum_lift_falls_back(energy, seconds, pitch, true) || !fundamental_struck_again(energy, seconds, pitch));
}

// A fast-dying string (some fonts' acoustic bass) falls 6 dB within 100 ms unreleased, which
// reads as a release. Short of a sure onset (0.75) or a stopped string (11 dB down), a rise whose
// level 40 ms on stays 2.6 dB under the level 90 ms before it is a stab or a kick on the dying
// note: a string struck again comes back up.
constexpr float sure_onset = 0.75f;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr float stopped_release = 2.5f;  // natural logs
constexpr float most_fall = 0.6f;
constexpr double level_after_s = 0.040, level_before_s = 0.090;
constexpr int level_harmonics = 3;

bool bumped_while_dying(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, double seconds, int pitch) {
    const auto at_ms = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0));
    if (peak_activation_around(a.onsets, at_ms, onset_radius_ms, pitch, pitch) >= sure_onset) return false;
    if (release_depth(energy, seconds, pitch) >= stopped_release) return false;
    return energy.log_energy(seconds + level_after_s, pitch, level_harmonics) -
               energy.log_energy(seconds - level_before_s, pitch, level_harmonics) <
           -most_fall;
}

}  // namespace

std::vector<TimedNote> split_restruck_notes(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                            const pcm_core::AudioBuffer& audio, bool bass_alone) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    HarmonicEnergy fine(audio, between_window_s);
    const std::size_t frames = activations.frame_count();
    std::vector<TimedNote> out;
    out.reserve(notes.size());
    for (const TimedNote& note : notes) {
        const int bin = int{note.pitch} - int{bp::lowest_bin_midi};
        TimedNote part = note;
        const double end = note.start + note.duration;
        for (std::size_t f = 2; bin >= 0 && bin < static_cast<int>(bp::pitch_bins) && f + 2 < frames; ++f) {
            const double t = bp::basic_pitch_frame_seconds(f);
            if (t < part.start + least_part_s) continue;
            if (t > end - least_part_s) break;
            // On the bass alone the network may hear a slapped repeat's onset only an octave up.
            const bool octave_onset = bass_alone && bin + 12 < static_cast<int>(bp::pitch_bins) &&
                                      onset_peak(activations, f, static_cast<std::size_t>(bin + 12), least_onset);
            if (!onset_peak(activations, f, static_cast<std::size_t>(bin), least_onset) && !octave_onset) continue;
            const auto rise = steepest_rise(energy, std::max(t - search_before_s, part.start + own_attack_s),
                                            t + search_after_s, note.pitch, harmonics);
            if (!rise || rise->size < least_rise || end - rise->seconds < least_part_s) continue;
            // No drum plays under the bass alone: a release before the rise is the string
            // stopped and struck again, however fast a short slapped note dies away.
            const double since_start = rise->seconds - part.start;
            const bool clear_strike = bass_alone &&
                                      activations.onsets[f * bp::pitch_bins + static_cast<std::size_t>(bin)] >= clear_onset;
            const bool released = bass_alone && rise->size >= sharp_rise &&
                                  (since_start >= least_restrike_s || (clear_strike && since_start >= least_after_clear_start_s)) &&
                                  release_depth(energy, rise->seconds, note.pitch) >= clear_release;
            if (since_start < least_after_start_s && !released) continue;
            if (!bass_alone && another_voice_struck(activations, energy, rise->seconds, note.pitch)) continue;
            if (!bass_alone && lifted_by_other_sounds(activations, energy, rise->seconds, note.pitch)) continue;
            if (!bass_alone && bumped_while_dying(activations, energy, rise->seconds, note.pitch)) continue;
            if (!bass_alone && kick_thump(energy, rise->seconds, note.pitch)) continue;
            if (!bass_alone && drum_between_harmonics(activations, energy, fine, rise->seconds, note.pitch)) continue;
            if (!bass_alone && !upper_harmonics_struck(energy, rise->seconds, note.pitch, split_upper_rise)) continue;
            const float before = energy.log_energy(rise->seconds - hold_before_s, note.pitch, harmonics);
            if (!released && (energy.log_energy(rise->seconds + hold_after_s[0], note.pitch, harmonics) - before < least_hold ||
                energy.log_energy(rise->seconds + hold_after_s[1], note.pitch, harmonics) < before))
                continue;
            if (!released &&
                energy.log_energy(rise->seconds + hold_after_s[1], note.pitch, harmonics) - before < lasting_hold &&
                release_depth(energy, rise->seconds, note.pitch) < least_release)
                continue;
            TimedNote first = part;
            first.duration = rise->seconds - part.start;
            out.push_back(first);
            part.start = rise->seconds;
            part.duration = end - rise->seconds;
        }
        out.push_back(part);
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
