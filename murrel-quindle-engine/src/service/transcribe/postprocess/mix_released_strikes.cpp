#include "murrel-quindle-engine/service/transcribe/postprocess/mix_released_strikes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_lift.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/struck_notes.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/upper_strike.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr double step_s = 0.010;
constexpr int level_harmonics = 3;
constexpr int rise_harmonics = 8;
constexpr double least_before_s = 0.060;  // the part before the strike
constexpr double least_after_s = 0.040;   // the new part, before the note's end
constexpr int skip_steps = 5;             // past an accepted strike
// Natural logs of energy ratios (10 dB = 2.30).
// The gap: the level 30-60 ms before stands 7 dB over its lowest in the 20 ms before, and
// comes back 6 dB within 10 ms.
constexpr int gap_from_steps = 6, gap_to_steps = 3;
constexpr float least_gap_fall = 1.6f;
constexpr float least_comeback = 1.4f;
constexpr double strike_before_s = 0.020, strike_after_s = 0.010;  // where the steepest rise is looked for
// Plain release and strike.
constexpr float least_release = 2.0f;  // 8.7 dB under the usual level
constexpr double strike_reach_s = 0.030;
constexpr float least_strike = 1.5f;      // harmonics 1-8 up 6.5 dB in 10 ms
constexpr float least_upper_rise = 0.69f;  // the upper harmonics up 3 dB with them
// After a release a kick in the gap leaps at the fundamental out of the string's silence too,
// and its click lifts every frequency for a moment; only the string struck again keeps its
// harmonics 3-8 sounding: 40 ms on they stand 6 dB over the gap.
constexpr float least_upper_hold = 1.4f;
constexpr double upper_hold_s = 0.040;

bool upper_harmonics_hold(HarmonicEnergy& energy, double t, int pitch) {
    const UpperHarmonics harmonics = upper_harmonics(pitch);
    const std::span<const double> upper = harmonics.frequencies();
    const float gap = std::min(energy.log_energy_at(t - 2 * step_s, upper), energy.log_energy_at(t - step_s, upper));
    return energy.log_energy_at(t + upper_hold_s, upper) - gap >= least_upper_hold;
}

bool struck_after_release(const bp::BasicPitchActivations& activations, HarmonicEnergy& energy, HarmonicEnergy& fine,
                          double t, int pitch) {
    if (release_depth(energy, t, pitch) < least_release) return false;
    const auto rise = steepest_rise(energy, t - strike_reach_s, t + strike_reach_s, pitch, rise_harmonics);
    if (!rise || rise->size < least_strike) return false;
    if (!upper_harmonics_struck(energy, t, pitch, least_upper_rise) || !upper_harmonics_hold(energy, t, pitch))
        return false;
    return !kick_thump(energy, t, pitch) && !drum_lift_falls_back(energy, t, pitch, true) &&
           !drum_between_harmonics(activations, energy, fine, t, pitch);
}

// A quiet strike (a ghost note, a repeat played softly) after a release: the level falls 3 dB
// and comes back 2 dB, short of a full strike's, but the network hears an onset of the pitch and
// the string's upper harmonics stay up after it, where a kick's or a chord's lift dies at once.
// It is a short note among short ones: inside a root held on, a drum on the dying string reads
// the same, so a quiet strike that would leave more than 400 ms of the note is not taken.
constexpr float least_quiet_fall = 0.7f;
constexpr float least_quiet_comeback = 0.5f;
constexpr float least_quiet_release = 1.4f;  // 6 dB under the usual level
constexpr double most_quiet_after_s = 0.400;
constexpr float least_quiet_strike = 0.9f;   // harmonics 1-8 up 4 dB in 10 ms
constexpr float least_quiet_onset = 0.3f;
constexpr std::uint64_t quiet_onset_radius_ms = 40;

bool quiet_strike_after_release(const bp::BasicPitchActivations& activations, HarmonicEnergy& energy,
                                HarmonicEnergy& fine, double t, double end, int pitch) {
    if (end - t > most_quiet_after_s || release_depth(energy, t, pitch) < least_quiet_release) return false;
    const auto rise = steepest_rise(energy, t - strike_reach_s, t + strike_reach_s, pitch, rise_harmonics);
    if (!rise || rise->size < least_quiet_strike) return false;
    const auto at_ms = static_cast<std::uint64_t>(std::llround(std::max(t, 0.0) * 1000.0));
    if (peak_activation_around(activations.onsets, at_ms, quiet_onset_radius_ms, pitch, pitch) < least_quiet_onset)
        return false;
    if (!upper_harmonics_hold(energy, t, pitch)) return false;
    return !kick_thump(energy, t, pitch) && !drum_between_harmonics(activations, energy, fine, t, pitch);
}

// A string silenced and sounded again: its lowest harmonics fall 13 dB and come back 10 dB
// within 20 ms. A ghost or a muted repeat has little above them and the network often hears no
// onset, but no held note falls that deep and comes back at once unless struck again; a kick in
// the gap lifts the same band and is told apart as for the other strikes. A slapped attack that
// glides down onto its pitch over its first 90 ms reads the same at the pitch, so the part
// before must be longer than that.
constexpr float least_silent_fall = 3.0f;
constexpr float least_silent_comeback = 2.3f;
constexpr int silent_comeback_steps = 2;
constexpr double least_silent_before_s = 0.120;
// A kick's thump in the silence lifts the fundamental's band far over the second harmonic, and
// its click every frequency for a moment; the string sounds on at its second harmonic too: 30-40
// ms on it stands 6 dB over the silence and within 10 dB of the fundamental.
constexpr float least_second_hold = 1.4f;
constexpr float most_second_under = 2.3f;
constexpr double second_hold_s = 0.030;

bool second_harmonic_holds(HarmonicEnergy& energy, double strike, int pitch) {
    const double first[] = {pitch_frequency(pitch)};
    const double second[] = {2.0 * first[0]};
    auto after = [&](std::span<const double> hz) {
        return std::max(energy.log_energy_at(strike + second_hold_s, hz),
                        energy.log_energy_at(strike + second_hold_s + step_s, hz));
    };
    const float silence =
        std::min(energy.log_energy_at(strike - step_s, second), energy.log_energy_at(strike - 2 * step_s, second));
    const float sounding = after(second);
    return sounding - silence >= least_second_hold && after(first) - sounding <= most_second_under;
}

std::optional<double> sounded_again_after_silence(const bp::BasicPitchActivations& activations, HarmonicEnergy& energy,
                                                  HarmonicEnergy& fine, double t, float fall, float comeback,
                                                  double from, double end, int pitch) {
    if (fall < least_silent_fall || comeback < least_silent_comeback) return std::nullopt;
    const auto rise = steepest_rise(energy, t - strike_before_s, t + 2 * step_s, pitch, level_harmonics);
    const double strike = rise ? rise->seconds : t;
    if (strike - from < least_silent_before_s || end - strike < least_after_s ||
        release_depth(energy, strike, pitch) < least_silent_fall ||
        !second_harmonic_holds(energy, strike, pitch) || kick_thump(energy, strike, pitch) ||
        drum_between_harmonics(activations, energy, fine, strike, pitch))
        return std::nullopt;
    return strike;
}

// After a note the network heard end, a repeat of its pitch played softly (a ghost after its
// root) is struck in the gap it leaves before the next note. The network's onset there is a
// peak of 0.4 or more: with no note heard through the gap a weaker one is as often a drum on a
// held root whose note output faded.
constexpr double gap_reach_before_s = 0.030;  // of the note's end
constexpr double gap_clear_s = 0.040;         // of the next note's start
constexpr double most_gap_search_s = 0.400;   // past the note's end, with no next note
constexpr double gap_rise_before_s = 0.040, gap_rise_after_s = 0.020;
constexpr float least_gap_onset = 0.4f;
constexpr float least_gap_note = 0.2f;
constexpr std::size_t gap_note_reach_frames = 4;
constexpr double least_gap_note_s = 0.040;

bool onset_peak_at(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin) noexcept {
    auto at = [&](std::size_t f) { return a.onsets[f * bp::pitch_bins + bin]; };
    return at(frame) >= least_gap_onset && at(frame) >= at(frame - 1) && at(frame) > at(frame + 1);
}

float note_heard_near(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin) noexcept {
    float heard = 0.0f;
    const std::size_t from = frame >= gap_note_reach_frames ? frame - gap_note_reach_frames : 0;
    for (std::size_t g = from; g <= frame + gap_note_reach_frames && g < a.frame_count(); ++g)
        heard = std::max(heard, a.notes[g * bp::pitch_bins + bin]);
    return heard;
}

std::vector<TimedNote> with_quiet_repeats(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                          HarmonicEnergy& energy, HarmonicEnergy& fine) {
    const std::size_t frames = activations.frame_count();
    if (frames < 3) return notes;
    std::vector<TimedNote> taken;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TimedNote& note = notes[i];
        const int bin = int{note.pitch} - int{bp::lowest_bin_midi};
        if (bin < 0 || bin >= static_cast<int>(bp::pitch_bins)) continue;
        const auto b = static_cast<std::size_t>(bin);
        const double end = note.start + note.duration;
        double next = end + most_gap_search_s;
        for (std::size_t j = i + 1; j < notes.size(); ++j)
            if (notes[j].start > note.start) {
                next = std::min(next, notes[j].start);
                break;
            }
        double last = note.start;  // the latest strike of the pitch so far
        for (std::size_t f = std::max<std::size_t>(bp::basic_pitch_first_frame_at(end - gap_reach_before_s, frames), 1); f + 1 < frames;
             ++f) {
            const double t = bp::basic_pitch_frame_seconds(f);
            if (t > next - gap_clear_s) break;
            if (!onset_peak_at(activations, f, b) || note_heard_near(activations, f, b) < least_gap_note) continue;
            const auto rise = steepest_rise(energy, t - gap_rise_before_s, t + gap_rise_after_s, note.pitch, rise_harmonics);
            if (!rise) continue;
            const double strike = rise->seconds;
            if (strike - last < least_before_s || strike < end - gap_reach_before_s || next - strike < least_gap_note_s)
                continue;
            const float low = std::min(energy.log_energy(strike - step_s, note.pitch, level_harmonics),
                                       energy.log_energy(strike - 2 * step_s, note.pitch, level_harmonics));
            const float back = std::max(energy.log_energy(strike, note.pitch, level_harmonics),
                                        energy.log_energy(strike + step_s, note.pitch, level_harmonics));
            if (back - low < least_quiet_comeback) continue;
            const double until = std::min(std::max(fading_note_end(activations, f, b), strike + least_gap_note_s), next);
            if (!quiet_strike_after_release(activations, energy, fine, strike, until, note.pitch)) continue;
            taken.push_back({strike, until - strike, note.pitch, note.velocity});
            last = strike;
            f = bp::basic_pitch_first_frame_at(until, frames);
        }
    }
    // A note heard on over a quiet repeat ends there.
    return with_struck_notes(std::move(notes), std::move(taken), false);
}

}  // namespace

std::vector<TimedNote> split_released_strikes_in_mix(std::vector<TimedNote> notes,
                                                     const bp::BasicPitchActivations& activations,
                                                     const pcm_core::AudioBuffer& mix) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(mix);
    HarmonicEnergy fine(mix, between_window_s);
    if (!energy.ready()) return notes;
    std::vector<TimedNote> out;
    out.reserve(notes.size());
    std::vector<float> level;
    for (const TimedNote& note : notes) {
        const double end = note.start + note.duration;
        // Readings from gap_from_steps before the start to two after the end.
        const int steps = static_cast<int>(note.duration / step_s) + 3;
        level.resize(static_cast<std::size_t>(steps + gap_from_steps));
        for (int k = -gap_from_steps; k < steps; ++k)
            level[static_cast<std::size_t>(k + gap_from_steps)] =
                energy.log_energy(note.start + k * step_s, note.pitch, level_harmonics);
        auto at = [&](int k) { return level[static_cast<std::size_t>(k + gap_from_steps)]; };
        out.push_back(note);
        for (int k = 0; k + 1 < steps; ++k) {
            const double t = note.start + k * step_s;
            if (t - out.back().start < least_before_s || end - t < least_after_s) continue;
            const float low = std::min(at(k - 1), at(k - 2));
            float before = at(k - gap_from_steps);
            for (int j = k - gap_from_steps + 1; j <= k - gap_to_steps; ++j) before = std::max(before, at(j));
            const float comeback = std::max(at(k), at(k + 1)) - low;
            float late_comeback = comeback;
            for (int j = 2; j <= silent_comeback_steps && k + j < steps; ++j)
                late_comeback = std::max(late_comeback, at(k + j) - low);
            if (const auto again = sounded_again_after_silence(activations, energy, fine, t, before - low, late_comeback,
                                                               out.back().start, end, note.pitch)) {
                out.back().duration = *again - out.back().start;
                out.push_back(TimedNote{*again, end - *again, note.pitch, note.velocity});
                k += skip_steps;
                continue;
            }
            if (before - low < least_quiet_fall || comeback < least_quiet_comeback) continue;
            const bool full = before - low >= least_gap_fall && comeback >= least_comeback;
            const auto rise = steepest_rise(energy, t - strike_before_s, t + strike_after_s, note.pitch, rise_harmonics);
            const double strike = rise ? rise->seconds : t;
            if (strike - out.back().start < least_before_s || end - strike < least_after_s) continue;
            if (!(full && struck_after_release(activations, energy, fine, strike, note.pitch)) &&
                !quiet_strike_after_release(activations, energy, fine, strike, end, note.pitch))
                continue;
            out.back().duration = strike - out.back().start;
            out.push_back(TimedNote{strike, end - strike, note.pitch, note.velocity});
            k += skip_steps;
        }
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return with_quiet_repeats(std::move(out), activations, energy, fine);
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
