#include "murrel-quindle-engine/service/transcribe/postprocess/octaves.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <cstdint>
#include <cstddef>
#include <optional>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"
#include "octave_evidence.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

// The network's outputs are read from 50 ms before a note's start to 80 ms after it; the
// audio 60 ms into the note (or its middle) against 50 ms before its start.
constexpr std::uint64_t heard_before_ms = 50, heard_after_ms = 80, alone_heard_after_ms = 140;
constexpr double sounding_s = 0.060, before_s = 0.050;

constexpr float lower_heard = 0.40f, lower_onset = 0.30f;
// In the mix a kick, or a root ringing on, under a note the network hears clearly (0.7) lifts
// the fundamental an octave or two below as a struck low string would; a low string sounds its
// third harmonic too, which the heard note does not: more than 5 dB under the heard fundamental
// (natural log), the note is what the network heard.
constexpr float clear_heard_note = 0.70f, least_low_third = -1.2f;
constexpr float lower_level = -1.0f;   // natural log against the note's own fundamental
constexpr float lower_struck = 0.5f;   // about 2 dB
constexpr float weak_onset = 0.70f, weak_note = 0.60f, lower_sounding = 0.30f;
// An octave struck over a lower note that still rings: the network hears the octave clearly
// (note 0.7, onset 0.8, above the note's own output) while the lower fundamental does not
// rise by 4 dB as the note begins (natural log) nor more than the octave's own.
constexpr float upper_note = 0.70f, upper_onset = 0.80f, upper_lead = 0.10f;
constexpr float unstruck_rise = 1.0f;
// A note the network itself hears weakly (note output under 0.6) over an octave below that it
// hears strike (onset 0.4) and the audio shows struck (its fundamental up 2 dB, within 13 dB of
// the note's own): the lower string's octave harmonic, heard for it.
constexpr float unsure_note = 0.60f, unsure_lower_onset = 0.40f, unsure_lower_level = -3.0f;
// A repeat of the note heard before (the same pitch, starting within 50 ms of its end): the
// lower string rings on from the strike before, so its fundamental need not rise; within 15 dB.
constexpr double repeat_gap_s = 0.050;
constexpr float repeat_lower_level = -3.5f;
constexpr float clear_alone_note = 0.70f, clear_alone_lower_onset = 0.55f, clear_alone_lower_level = 0.5f;
// The bass alone: a lower string struck under its octave (natural logs).
constexpr float struck_low_level = -3.0f, struck_low_rise = 2.0f, struck_low_lead = 1.5f;
// The bass alone: a low synth note whose fundamental is the loudest from its attack on, which
// the network hears mostly an octave up, and unsure there (note output under 0.6; at the low
// pitch only 0.25, onset 0.3): the
// low fundamental stands over the heard pitch's and rises 4 dB in 10 ms within 30 ms of the
// start (read there, not 50 ms before: in a fast line that lies in the note before).
constexpr float loud_low_note = 0.25f, loud_low_onset = 0.30f, loud_low_level = 0.0f, loud_low_rise = 0.9f;
constexpr double loud_low_reach_s = 0.030;
// The bass alone: a low synth note heard as its third harmonic, a twelfth up (an FM E1 as B2),
// unsure there (note output under 0.6), with an onset of 0.35 at the low pitch or its octave.
// The low pitch's harmonics that the heard pitch lacks (1, 2, 4 and 5) lie within ~17 dB of the
// heard pitch's fundamental, read in windows twice as long (11 Hz apart: a B2's second harmonic
// stands clear of an E1's fifth; a B2 alone leaves ~30 dB there), and are struck within 30 ms
// of the start (4 dB in 10 ms).
constexpr int twelfth = 19;
constexpr float twelfth_onset = 0.35f, twelfth_level = -4.0f, twelfth_rise = 0.9f;
constexpr double twelfth_reach_s = 0.030, twelfth_window_s = 0.092;

// In the mix a note moved down onto the pitch of the note before, which still sounds (ends at
// most 50 ms before it), is that note going on unless the string was struck again there: a sure onset or a
// release of 3 dB (natural log) before it, and no kick's thump.
constexpr double held_gap_s = 0.050;
constexpr float held_release = 0.7f;
// The network may lose a held root long before it ends and hear it again only as its octave over
// a kick: the note before then ended well before the moved note. It is still that root going on
// where it rang 550 ms or the network lost it for 300 ms or more (a line's repeat after a short
// note comes sooner), and its lowest three harmonics never fell 30 dB under their level 60 ms into
// it (natural log), read every 10 ms up to 30 ms before the moved note: a string let go falls silent.
constexpr double rung_held_s = 0.550, lost_held_s = 0.300, held_read_s = 0.060, lost_step_s = 0.010, lost_clear_s = 0.030;
constexpr float least_ringing = -6.9f;
constexpr int ringing_harmonics = 3;

// An octave or two above a held note heard where a kick and the keys strike over it: in the
// mix the network may lose the held note for a moment and hear its octave struck, then hears
// the held note again (0.45 within 80-300 ms of the start) while, 150 ms on, the octave's own
// fundamental stands no higher than before the start (the thump gone: 2 dB, natural log) and
// (an octave up) at most ~6.5 dB over the held note's own (a string released under a struck
// octave falls far below it).
constexpr std::uint64_t held_again_from_ms = 80, held_again_to_ms = 300;
constexpr float held_again = 0.45f, thump_gone_rise = 0.5f, held_under_octave = -1.5f;
constexpr double thump_gone_s = 0.150;

// In the mix, a repeat of the note before (the same pitch, starting at most 50 ms after its end)
// that the network hears an octave up, clearly and over its own output (note 0.7 and onset 0.6
// from 50 ms before the start to 150 ms after it), while the octave's fundamental rises at
// least ~2 dB more than the note's own: an octave popped between the roots of a line, read as
// the root again under it.
constexpr std::uint64_t pop_before_ms = 50, pop_after_ms = 150;
constexpr float pop_note = 0.70f, pop_onset = 0.60f, pop_lead = 0.5f;

// The tail of a lower note: within 160 ms of its end; natural logs.
constexpr double tail_gap_s = 0.160;
constexpr float tail_onset = 0.72f, tail_rise = 0.8f, tail_faded = -3.0f;
// An octave struck inside a held note: both parts at least 90 ms long; its start looked for
// up to 120 ms before the network's onset.
constexpr double inside_least_part_s = 0.090, inside_search_before_s = 0.120, inside_search_after_s = 0.020;
constexpr double frame_hop_s = 256.0 / 22050.0;
// An FM synth bass's fundamental can build up after its harmonics: the network first hears
// the octave or two above (unsure, note output under 0.45 over the note's first 150 ms),
// then the low pitch climbs from its floor (0.2 at most at the start) to 0.45 within 300 ms
// with an onset of 0.3, no note of that pitch starting there. The audio's low fundamental,
// read 60 to 240 ms into the note (the median of four), lies within 6 dB of the note's own.
constexpr std::uint64_t climb_unsure_ms = 150, climb_reach_ms = 300;
constexpr float climb_unsure = 0.45f, climb_floor = 0.20f, climb_heard = 0.45f, climb_onset = 0.30f;
constexpr float climb_level = -1.4f;  // natural log
constexpr double climb_reads_s[] = {0.060, 0.120, 0.180, 0.240};

// A note moved down an octave or two starts where the network first heard the upper pitch,
// which a slowly building FM bass may reach only when a later stab lifts it: the low pitch's
// own attack lies earlier. It is looked for from 320 ms before the start (after the note
// before ends) to 40 ms before it: a clear rise at the low pitch's harmonics (4 dB in
// 10 ms) already about as loud as the note where it started (within 6 dB), holding that level
// to the start (read every 20 ms, no release between), with an onset hump (0.35) at the low
// pitch or its octaves near it.
constexpr double restart_reach_s = 0.320, restart_least_s = 0.040, restart_step_s = 0.020;
constexpr double restart_after_previous_s = 0.010;
// Out of near silence the steepest rise lies up to half a window before the attack.
constexpr double restart_settle_s = 0.040;
constexpr float restart_rise = 0.9f, restart_drop = 1.4f, restart_onset = 0.35f;
constexpr std::uint64_t restart_onset_before_ms = 35, restart_onset_after_ms = 70;
constexpr int restart_harmonics = 8;

struct Heard {
    float note = 0.0f, onset = 0.0f;
};

Heard heard(const bp::BasicPitchActivations& a, const TimedNote& n, int pitch,
            std::uint64_t after_ms = heard_after_ms) noexcept {
    const std::uint64_t start = domain::note::seconds_to_ms(n.start);
    const std::uint64_t from = domain::note::saturating_sub(start, heard_before_ms), to = start + after_ms;
    return {peak_activation(a.notes, from, to, pitch, pitch), peak_activation(a.onsets, from, to, pitch, pitch)};
}

// Log energy at the fundamental of `pitch` while the note sounds, and its rise since before
// the note began.
struct Fundamental {
    float level = 0.0f, rise = 0.0f;
};

Fundamental fundamental(HarmonicEnergy& energy, const TimedNote& n, int pitch) {
    const double hz[] = {pitch_frequency(pitch)};
    const float level = energy.log_energy_at(n.start + std::min(sounding_s, n.duration / 2.0), hz);
    return {level, level - energy.log_energy_at(n.start - before_s, hz)};
}

// The bass alone: a popped octave or a slapped string whose attack sounds the octave below
// too (its fundamental rising with it, no more than 2 dB over its own) is the note the network
// heard clearly (note output 0.7), where it hears no clear onset (0.55) below. A low string
// struck stands clearly over the octave it is heard as.
bool clearly_heard_alone(const bp::BasicPitchActivations& a, const TimedNote& n, const Heard& below) {
    return heard(a, n, n.pitch, alone_heard_after_ms).note >= clear_alone_note && below.onset < clear_alone_lower_onset;
}

// The octave or two below that the network hears and the audio strikes, if any.
std::optional<int> struck_below_heard(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                                int lowest, bool bass_alone, bool repeat) {
    const int pitch = n.pitch;
    if (const auto low = octave_evidence::struck_two_below(a, energy, n, lowest)) return low;
    const Fundamental self = fundamental(energy, n, pitch);
    for (const int lower : {pitch - 12, pitch - 24}) {
        if (lower < lowest) break;
        const Heard h = heard(a, n, lower, bass_alone ? alone_heard_after_ms : heard_after_ms);
        if (h.note < lower_heard || h.onset < lower_onset) continue;
        const Fundamental f = fundamental(energy, n, lower);
        const bool struck_low = bass_alone && f.level - self.level >= struck_low_level && f.rise >= struck_low_rise &&
                                f.rise - self.rise >= struck_low_lead;
        const bool plain = f.level - self.level >= lower_level && f.rise >= lower_struck &&
                           !(bass_alone && f.level - self.level < clear_alone_lower_level && clearly_heard_alone(a, n, h));
        if (!(plain || struck_low)) continue;
        // In the mix a kick or the note before ringing out can make the octave below look struck.
        if (!bass_alone && lower == pitch - 12 && octave_evidence::clear_over_faded_lower(a, energy, n, lower))
            continue;
        return lower;
    }
    if (bass_alone && pitch - 12 >= lowest && heard(a, n, pitch).note < unsure_note) {
        const int lower = pitch - 12;
        const Heard h = heard(a, n, lower, alone_heard_after_ms);
        if (h.note >= loud_low_note && h.onset >= loud_low_onset &&
            fundamental(energy, n, lower).level - self.level >= loud_low_level) {
            const auto rise = steepest_rise(energy, n.start - loud_low_reach_s, n.start + loud_low_reach_s, lower, 1);
            if (rise && rise->size >= loud_low_rise) return lower;
        }
    }
    const int lower = pitch - 12;
    if (lower < lowest || heard(a, n, pitch).note >= unsure_note) return std::nullopt;
    if (heard(a, n, lower, bass_alone ? alone_heard_after_ms : heard_after_ms).onset < unsure_lower_onset)
        return std::nullopt;
    const Fundamental f = fundamental(energy, n, lower);
    if (repeat) return f.level - self.level >= repeat_lower_level ? std::optional<int>(lower) : std::nullopt;
    if (f.rise >= lower_struck && f.level - self.level >= unsure_lower_level) return lower;
    return std::nullopt;
}

std::optional<int> struck_below(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                                int lowest, bool bass_alone, bool repeat) {
    const auto low = struck_below_heard(a, energy, n, lowest, bass_alone, repeat);
    if (!low || bass_alone || heard(a, n, n.pitch).note < clear_heard_note) return low;
    const double third[] = {3.0 * pitch_frequency(*low)};
    const float apart = energy.log_energy_at(n.start + std::min(sounding_s, n.duration / 2.0), third) -
                        fundamental(energy, n, n.pitch).level;
    return apart >= least_low_third ? low : std::nullopt;
}

// The twelfth below a note heard unsure, where the audio strikes that low pitch's own harmonics
// (see the constants above).
std::optional<int> twelfth_below(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, HarmonicEnergy& fine,
                                 const TimedNote& n, int lowest) {
    const int lower = n.pitch - twelfth;
    if (lower < lowest || heard(a, n, n.pitch, alone_heard_after_ms).note >= unsure_note) return std::nullopt;
    const float onset = std::max(heard(a, n, lower, alone_heard_after_ms).onset,
                                 heard(a, n, lower + 12, alone_heard_after_ms).onset);
    if (onset < twelfth_onset) return std::nullopt;
    const double f0 = pitch_frequency(lower);
    const double own[] = {f0, 2.0 * f0, 4.0 * f0, 5.0 * f0};
    if (fine.log_energy_at(n.start + std::min(sounding_s, n.duration / 2.0), own) -
            fundamental(fine, n, n.pitch).level <
        twelfth_level)
        return std::nullopt;
    const auto rise = steepest_rise(energy, n.start - twelfth_reach_s, n.start + twelfth_reach_s, own);
    if (!rise || rise->size < twelfth_rise) return std::nullopt;
    return lower;
}

bool struck_above(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n, int highest) {
    const int pitch = n.pitch, upper = pitch + 12;
    if (upper > highest) return false;
    const Heard up = heard(a, n, upper);
    if (up.note < upper_note || up.onset < upper_onset || up.note < heard(a, n, pitch).note + upper_lead) return false;
    const float own_rise = fundamental(energy, n, pitch).rise;
    return own_rise <= unstruck_rise && fundamental(energy, n, upper).rise >= own_rise;
}

// Where the octave is struck inside a held note (an octave line's octave that the decoder kept
// as the root going on): the start of the octave's part, at the steepest rise of its
// fundamental near the network's onset, taken only where the octave would move up there.
std::optional<double> octave_struck_inside(const bp::BasicPitchActivations& a, HarmonicEnergy& energy,
                                           const TimedNote& n, int highest) {
    const int upper = n.pitch + 12;
    const int bin = upper - int{bp::lowest_bin_midi};
    if (upper > highest || bin < 0 || bin >= static_cast<int>(bp::pitch_bins)) return std::nullopt;
    auto onset = [&](std::size_t f) { return a.onsets[f * bp::pitch_bins + static_cast<std::size_t>(bin)]; };
    const double end = n.start + n.duration;
    const std::size_t frames = a.frame_count();
    // No frame lies later than its plain multiple of the hop.
    for (auto f = std::max<std::size_t>(2, static_cast<std::size_t>(n.start / frame_hop_s)); f + 2 < frames; ++f) {
        const double t = bp::basic_pitch_frame_seconds(f);
        if (t < n.start + inside_least_part_s) continue;
        if (t > end - inside_least_part_s) break;
        const float v = onset(f);
        if (v < upper_onset || v < onset(f - 1) || v < onset(f - 2) || v <= onset(f + 1) || v <= onset(f + 2)) continue;
        const auto rise = steepest_rise(energy, std::max(t - inside_search_before_s, n.start + inside_least_part_s),
                                        t + inside_search_after_s, upper, 1);
        const double at = rise ? rise->seconds : t;
        if (at - n.start < inside_least_part_s || end - at < inside_least_part_s) continue;
        if (struck_above(a, energy, TimedNote{at, end - at, n.pitch, n.velocity}, highest)) return at;
    }
    return std::nullopt;
}

// A note that follows straight on a note an octave or two below, heard without a clear onset
// (under 0.72), whose own fundamental does not rise by 3.5 dB and (on the bass alone) under
// which the lower fundamental has faded by 13 dB or more: the lower note's tail, where its
// octave harmonic outlasts its fundamental (slapped strings above all), not a note struck.
bool tail_of_lower(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                   const TimedNote& before, bool bass_alone) {
    const int apart = int{n.pitch} - int{before.pitch};
    if ((apart != 12 && apart != 24) || before.start + before.duration < n.start - tail_gap_s) return false;
    if (heard(a, n, n.pitch).onset >= tail_onset) return false;
    const Fundamental self = fundamental(energy, n, n.pitch);
    if (self.rise >= tail_rise) return false;
    // In a mix the keys and the kick keep the octave of a long held note heard after the decoder
    // lost its fundamental, the string still ringing: no attack of its own, so the held note.
    if (!bass_alone) return true;
    return fundamental(energy, n, before.pitch).level - self.level <= tail_faded;
}

// Whether a repeat of the note before is its octave popped (see the constants above).
bool octave_popped_on_repeat(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                             const std::vector<TimedNote>& kept, int highest) {
    const int upper = n.pitch + 12;
    if (kept.empty() || upper > highest) return false;
    const TimedNote& before = kept.back();
    if (before.pitch != n.pitch || before.start + before.duration < n.start - held_gap_s) return false;
    const std::uint64_t start = domain::note::seconds_to_ms(n.start);
    const std::uint64_t from = domain::note::saturating_sub(start, pop_before_ms), to = start + pop_after_ms;
    const float up = peak_activation(a.notes, from, to, upper, upper);
    if (up < pop_note || up < peak_activation(a.notes, from, to, n.pitch, n.pitch) ||
        peak_activation(a.onsets, from, to, upper, upper) < pop_onset)
        return false;
    return fundamental(energy, n, upper).rise - fundamental(energy, n, n.pitch).rise >= pop_lead;
}

// Whether a note an octave or two above the note just before is only a kick and the keys
// struck over that note held on (see the constants above).
bool struck_over_held(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                      const TimedNote& before, std::span<const TimedNote> later) {
    const int apart = int{n.pitch} - int{before.pitch};
    if ((apart != 12 && apart != 24) || before.start + before.duration < n.start - tail_gap_s) return false;
    // A note struck before that window ends (the next of a line's eighths) is what the network hears there.
    const std::uint64_t start = domain::note::seconds_to_ms(n.start);
    if (!later.empty() && domain::note::seconds_to_ms(later.front().start) < start + held_again_to_ms) return false;
    if (peak_activation(a.notes, start + held_again_from_ms, start + held_again_to_ms, before.pitch, before.pitch) <
        held_again)
        return false;
    const double own[] = {pitch_frequency(n.pitch)}, held[] = {pitch_frequency(before.pitch)};
    const float own_late = energy.log_energy_at(n.start + thump_gone_s, own);
    if (own_late - energy.log_energy_at(n.start - before_s, own) > thump_gone_rise) return false;
    // Two octaves up the keys' own chord tone may stand far over the held note.
    return apart == 24 || energy.log_energy_at(n.start + thump_gone_s, held) - own_late >= held_under_octave;
}

// The octave or two below whose note output climbs after an unsure note begins (see the
// constants above), and the frame up to which it stays at the decoder's frame threshold.
struct Climb {
    int pitch;
    double end;
};

std::optional<Climb> climbing_below(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                                    int lowest, std::span<const TimedNote> later) {
    const std::uint64_t start = domain::note::seconds_to_ms(n.start);
    if (peak_activation(a.notes, start, start + climb_unsure_ms, n.pitch, n.pitch) >= climb_unsure) return std::nullopt;
    for (const int lower : {n.pitch - 12, n.pitch - 24}) {
        if (lower < lowest) break;
        const std::uint64_t reach = start + climb_reach_ms;
        // The frame the note starts on, or the one before it.
        if (peak_activation(a.notes, domain::note::saturating_sub(start, 12), start, lower, lower) > climb_floor) continue;
        if (peak_activation(a.notes, start, reach, lower, lower) < climb_heard ||
            peak_activation(a.onsets, start, reach, lower, lower) < climb_onset)
            continue;
        const bool struck_there = std::ranges::any_of(later, [&](const TimedNote& m) {
            return m.pitch == lower && m.start < n.start + static_cast<double>(climb_reach_ms) / 1000.0;
        });
        if (struck_there) continue;
        std::array<float, std::size(climb_reads_s)> apart{};
        const double own_hz[] = {pitch_frequency(n.pitch)}, low_hz[] = {pitch_frequency(lower)};
        for (std::size_t k = 0; k < apart.size(); ++k)
            apart[k] = energy.log_energy_at(n.start + climb_reads_s[k], low_hz) -
                       energy.log_energy_at(n.start + climb_reads_s[k], own_hz);
        std::ranges::sort(apart);
        if ((apart[1] + apart[2]) / 2.0f < climb_level) continue;
        // Where the low pitch's output falls under the frame threshold again.
        const int bin = lower - int{bp::lowest_bin_midi};
        const std::size_t frames = a.frame_count();
        auto f = static_cast<std::size_t>(n.start / frame_hop_s);
        while (f + 1 < frames && a.notes[f * bp::pitch_bins + static_cast<std::size_t>(bin)] < climb_heard) ++f;
        while (f + 1 < frames && a.notes[f * bp::pitch_bins + static_cast<std::size_t>(bin)] >= 0.3f) ++f;
        return Climb{lower, bp::basic_pitch_frame_seconds(f)};
    }
    return std::nullopt;
}

// A weakly heard note over the octave below that sounds already and is not struck again.
bool overtone_of_held(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n, int lowest) {
    const int lower = n.pitch - 12;
    if (lower < lowest) return false;
    const Heard self = heard(a, n, n.pitch);
    return self.onset < weak_onset && self.note < weak_note && heard(a, n, lower).note >= lower_sounding &&
           fundamental(energy, n, lower).rise < lower_struck;
}

// Whether the held note `before` rang on after the network lost it, up to `until` (see the
// constants above).
bool rang_on_unheard(HarmonicEnergy& energy, const TimedNote& before, double until) {
    const double end = before.start + before.duration;
    if (before.duration < rung_held_s && until - end < lost_held_s) return false;
    const float held = energy.log_energy(before.start + std::min(held_read_s, before.duration / 2.0), before.pitch,
                                         ringing_harmonics);
    for (double t = end; t <= until - lost_clear_s; t += lost_step_s)
        if (energy.log_energy(t, before.pitch, ringing_harmonics) - held < least_ringing) return false;
    return true;
}

// Whether a note just moved down lands on the note before still sounding without striking it
// again: the keys' octave or a kick heard over a held root.
bool held_on_below(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, HarmonicEnergy& between,
                   const TimedNote& n, const std::vector<TimedNote>& kept) {
    if (kept.empty()) return false;
    const TimedNote& before = kept.back();
    if (before.pitch != n.pitch) return false;
    const double end = before.start + before.duration;
    if (end < n.start - held_gap_s && !rang_on_unheard(energy, before, n.start)) return false;
    if (kick_thump(energy, n.start, n.pitch) || drum_between_harmonics(a, energy, between, n.start, n.pitch)) return true;
    return !sure_restrike(a, energy, n.start, n.pitch) && release_depth(energy, n.start, n.pitch) < held_release;
}

// The earlier attack of a note just moved down to its lower pitch (see the constants above).
std::optional<double> lower_pitch_attack(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, const TimedNote& n,
                                         const std::vector<TimedNote>& kept) {
    double from = std::max(n.start - restart_reach_s, 0.0);
    if (!kept.empty()) from = std::max(from, kept.back().start + kept.back().duration + restart_after_previous_s);
    const double to = n.start - restart_least_s;
    if (!(to > from)) return std::nullopt;
    const auto rise = steepest_rise(energy, from, to, n.pitch, restart_harmonics);
    if (!rise || rise->size < restart_rise) return std::nullopt;
    const float floor = energy.log_energy(n.start, n.pitch, restart_harmonics) - restart_drop;
    for (double t = rise->seconds + restart_settle_s; t < n.start; t += restart_step_s)
        if (energy.log_energy(t, n.pitch, restart_harmonics) < floor) return std::nullopt;
    const std::uint64_t at = domain::note::seconds_to_ms(std::max(rise->seconds, 0.0));
    const float onset = peak_activation(a.onsets, domain::note::saturating_sub(at, restart_onset_before_ms),
                                        at + restart_onset_after_ms, n.pitch, std::min(n.pitch + 24, 127));
    if (onset < restart_onset) return std::nullopt;
    return rise->seconds;
}

}  // namespace

std::vector<TimedNote> correct_octaves(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                       const pcm_core::AudioBuffer& audio, std::uint8_t lowest, std::uint8_t highest,
                                       bool bass_alone) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    std::optional<HarmonicEnergy> fine, between;
    if (bass_alone) fine.emplace(audio, twelfth_window_s);
    else between.emplace(audio, between_window_s);
    std::vector<TimedNote> kept;
    kept.reserve(notes.size());
    std::optional<TimedNote> heard_before;  // the note before as it came
    for (std::size_t i = 0; i < notes.size(); ++i) {
        TimedNote note = notes[i];
        const std::span<const TimedNote> later(notes.data() + i + 1, notes.size() - i - 1);
        const bool repeat = heard_before && heard_before->pitch == note.pitch &&
                            heard_before->start + heard_before->duration >= note.start - repeat_gap_s;
        heard_before = note;
        const std::uint8_t heard_pitch = note.pitch;
        if (const auto lower = struck_below(activations, energy, note, lowest, bass_alone, repeat)) {
            note.pitch = static_cast<std::uint8_t>(*lower);
        } else if (const auto climb = climbing_below(activations, energy, note, lowest, later)) {
            note.pitch = static_cast<std::uint8_t>(climb->pitch);
            double end = std::max(note.start + note.duration, climb->end);
            if (!later.empty()) end = std::min(end, std::max(later.front().start, note.start + note.duration));
            note.duration = end - note.start;
        } else if (const auto low = fine ? twelfth_below(activations, energy, *fine, note, lowest) : std::nullopt) {
            note.pitch = static_cast<std::uint8_t>(*low);
        }
        if (between && note.pitch < heard_pitch && held_on_below(activations, energy, *between, note, kept)) {
            kept.back().duration = std::max(kept.back().duration, note.start + note.duration - kept.back().start);
            continue;
        }
        if (note.pitch < heard_pitch) {
            if (const auto attack = lower_pitch_attack(activations, energy, note, kept)) {
                note.duration += note.start - *attack;
                note.start = *attack;
            }
        } else if (struck_above(activations, energy, note, highest) ||
                   (!bass_alone && octave_popped_on_repeat(activations, energy, note, kept, highest))) {
            note.pitch = static_cast<std::uint8_t>(note.pitch + 12);
        } else if (overtone_of_held(activations, energy, note, lowest)) {
            continue;
        } else if (!kept.empty() && (tail_of_lower(activations, energy, note, kept.back(), bass_alone) ||
                                     (!bass_alone && struck_over_held(activations, energy, note, kept.back(), later)))) {
            kept.back().duration = std::max(kept.back().duration, note.start + note.duration - kept.back().start);
            continue;
        }
        if (const auto at = octave_struck_inside(activations, energy, note, highest)) {
            const double end = note.start + note.duration;
            kept.push_back(TimedNote{note.start, *at - note.start, note.pitch, note.velocity});
            note = TimedNote{*at, end - *at, static_cast<std::uint8_t>(note.pitch + 12), note.velocity};
        }
        kept.push_back(note);
    }
    return kept;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
