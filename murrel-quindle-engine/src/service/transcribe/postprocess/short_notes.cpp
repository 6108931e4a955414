#include "murrel-quindle-engine/service/transcribe/postprocess/short_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/settled_pitch.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr float least_onset = 0.5f;       // what starts a note in the decoder
// A low string the network barely hears (E1: onset and note output 0.3-0.5) is struck plainly
// in the audio: its level rises 10 dB within 10 ms, out of the gap a release left or silence.
constexpr float least_weak_onset = 0.3f;
constexpr float plain_strike = 2.3f;      // natural log over 10 ms
constexpr std::uint8_t highest_weakly_heard = 33;  // A1: the network hears the lowest strings weakly
constexpr float least_note = 0.2f;
constexpr int note_reach_frames = 4;      // where the note activation is read around the onset peak
constexpr double search_before_s = 0.120;
constexpr double search_after_s = 0.020;
constexpr int harmonics = 8;
constexpr float least_rise = 0.9f;        // natural log over 10 ms: about 4 dB
constexpr double fundamental_reach_s = 0.015;
constexpr double clear_before_s = 0.050;  // of a found note's start
constexpr double clear_after_s = 0.030;   // of a found note's end
constexpr double same_attack_s = 0.150;
constexpr double octave_over_s = 0.060;
constexpr double standing_after_s = 0.040, standing_before_s = 0.015;
constexpr float most_under_octave = 2.3f;  // natural log: about 10 dB
constexpr double together_s = 0.050;
constexpr double least_length_s = 0.060;
constexpr std::uint8_t fallback_velocity = 80;
// The struck pitch is read in windows twice as long as the attacks' (11 Hz apart: a low
// note's harmonics stand clear of its octave's), centred this long after the rise.
constexpr double pitch_window_s = 0.092;
constexpr double pitch_after_s = 0.050;
constexpr double level_after_s = 0.030;  // where the fundamental's level is read
constexpr float clearly_louder = 0.5f;   // natural log: about 2 dB
// Of notes struck together only one is the bass's: the lowest of those whose fundamental is
// near the loudest (a weak low one is the network hearing a subharmonic).
constexpr float near_loudest = 1.0f;    // natural log: about 4 dB
// An FM synth bass's low fundamental builds up 100 ms and more after its attack, so the
// network first hears only the octave or two above (unsure: note output under 0.45 over
// 150 ms) and at the low pitch an onset hump (0.35, from 35 ms before the rise to 70 ms after)
// too weak to start a note. The low pitch is the one struck where its fundamental, read 60 to
// 240 ms after the rise (the middle two of four), lies within 6 dB of the heard pitch's and
// stands 4 dB over its lowest just before the rise (no lower note ringing on).
constexpr std::uint64_t build_up_unsure_ms = 150, build_up_onset_before_ms = 35, build_up_onset_after_ms = 70;
constexpr float build_up_unsure = 0.45f, build_up_onset = 0.35f;
constexpr double build_up_reads_s[] = {0.060, 0.120, 0.180, 0.240};
constexpr double build_up_before_s[] = {0.040, 0.025, 0.010};
constexpr float build_up_level = -1.4f, build_up_rise = 0.9f;  // natural logs

struct Candidate {
    double start;
    double end;
    int pitch;
    float strength;  // log energy at the fundamental
    int heard_as;    // the pitch the network heard struck
    bool moved() const noexcept { return pitch != heard_as; }
};

float energy_at(HarmonicEnergy& energy, double at, std::initializer_list<double> hz) {
    return energy.log_energy_at(at, std::span<const double>(hz.begin(), hz.size()));
}

// The network hears a low note's harmonics as notes of their own: the pitch a twelfth, an
// octave or two octaves down is the one struck where its own harmonics (those the higher
// pitch lacks) are louder than the higher pitch's fundamental.
int sounding_pitch(HarmonicEnergy& fine, double at, int pitch, int lowest) {
    const float own = energy_at(fine, at, {pitch_frequency(pitch)});
    for (const int down : {24, 19, 12}) {
        const int lower = pitch - down;
        if (lower < lowest) continue;
        const double f0 = pitch_frequency(lower);
        if (energy_at(fine, at, {f0, (down == 19 ? 2.0 : 3.0) * f0}) > own + clearly_louder) return lower;
    }
    return pitch;
}

// The middle two of four readings, averaged.
float middle_of(std::array<float, 4> v) {
    std::ranges::sort(v);
    return (v[1] + v[2]) / 2.0f;
}

// The octave or two below `heard` whose fundamental builds up late (see the constants above),
// and its level then.
struct BuiltUp {
    int pitch;
    float level;
};

std::optional<BuiltUp> built_up_below(const bp::BasicPitchActivations& a, HarmonicEnergy& energy, double rise,
                                      int onset_pitch, int heard, int lowest) {
    const std::uint64_t at = domain::note::seconds_to_ms(std::max(rise, 0.0));
    if (peak_activation(a.notes, at, at + build_up_unsure_ms, onset_pitch, onset_pitch) >= build_up_unsure)
        return std::nullopt;
    const double heard_hz[] = {pitch_frequency(heard)};
    for (const int down : {24, 12}) {
        const int lower = heard - down;
        if (lower < lowest) continue;
        const float onset = peak_activation(a.onsets, domain::note::saturating_sub(at, build_up_onset_before_ms),
                                            at + build_up_onset_after_ms, lower, lower);
        if (onset < build_up_onset) continue;
        const double low_hz[] = {pitch_frequency(lower)};
        std::array<float, 4> apart{}, level{};
        for (std::size_t k = 0; k < apart.size(); ++k) {
            level[k] = energy.log_energy_at(rise + build_up_reads_s[k], low_hz);
            apart[k] = level[k] - energy.log_energy_at(rise + build_up_reads_s[k], heard_hz);
        }
        if (middle_of(apart) < build_up_level) continue;
        float before = energy.log_energy_at(rise - build_up_before_s[0], low_hz);
        for (const double back : build_up_before_s) before = std::min(before, energy.log_energy_at(rise - back, low_hz));
        const float sounding = middle_of(level);
        if (sounding - before < build_up_rise) continue;
        return BuiltUp{lower, sounding};
    }
    return std::nullopt;
}

// A peak of the onset output; before the first frame it counts as 0 (a song may start on a note).
bool onset_peak(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin, float least) noexcept {
    auto at = [&](std::size_t f, std::size_t back) { return f >= back ? a.onsets[(f - back) * bp::pitch_bins + bin] : 0.0f; };
    const float v = at(frame, 0);
    return v >= least && v >= at(frame, 1) && v >= at(frame, 2) && v > at(frame + 1, 0) && v > at(frame + 2, 0);
}

// Inside a note already found (but for the octave above struck well before: a popped octave
// rings on over the root played after it), or the attack of one found of that pitch (or an
// octave of it) whose start the network put later.
bool taken(const std::vector<TimedNote>& notes, double t, int pitch, double same_attack = same_attack_s) noexcept {
    return std::ranges::any_of(notes, [&](const TimedNote& n) {
        const bool inside = n.start - clear_before_s < t && t < n.start + n.duration - clear_after_s &&
                            !(int{n.pitch} == pitch + 12 && t - n.start >= octave_over_s);
        const bool same = (int{n.pitch} - pitch) % 12 == 0 && n.start >= t && n.start - t <= same_attack;
        return inside || same;
    });
}

// The candidates of one reading of the onsets: the clearly heard (`weak` false) or the weakly
// heard low strings' plain strikes.
std::vector<Candidate> candidates(const std::vector<TimedNote>& notes, const bp::BasicPitchActivations& activations,
                                  HarmonicEnergy& energy, HarmonicEnergy& fine, std::uint8_t lowest, std::uint8_t highest,
                                  bool weak) {
    const std::size_t frames = activations.frame_count();
    std::vector<Candidate> found;
    const int first_bin = std::max(int{lowest} - int{bp::lowest_bin_midi}, 0);
    const int last_bin = std::min(int{weak ? std::min(highest, highest_weakly_heard) : highest} - int{bp::lowest_bin_midi},
                                  static_cast<int>(bp::pitch_bins) - 1);
    for (int b = first_bin; b <= last_bin; ++b) {
        const auto bin = static_cast<std::size_t>(b);
        const int pitch = b + int{bp::lowest_bin_midi};
        for (std::size_t f = 0; f + 2 < frames; ++f) {
            if (!onset_peak(activations, f, bin, least_weak_onset)) continue;
            const bool clear = activations.onsets[f * bp::pitch_bins + bin] >= least_onset;
            if (weak && clear) continue;
            const double t = bp::basic_pitch_frame_seconds(f);
            // Under a popped octave still ringing, the octave's own attack is no rise of this note's
            // and its release hides one at the even harmonics: the rise is read at the odd ones. The
            // network, hearing the octave go on, is less sure of the root's onset there.
            double from = std::max(t - search_before_s, 0.0);
            bool under_octave = false;
            for (const TimedNote& n : notes)
                if (int{n.pitch} == pitch + 12 && n.start + octave_over_s <= t && t < n.start + n.duration) {
                    from = std::max(from, n.start + octave_over_s);
                    under_octave = true;
                }
            if (!weak && !clear && !under_octave) continue;
            float note = 0.0f;
            for (std::size_t g = f >= note_reach_frames ? f - note_reach_frames : 0; g <= f + note_reach_frames && g < frames; ++g)
                note = std::max(note, activations.notes[g * bp::pitch_bins + bin]);
            if (note < least_note) continue;
            const double f0 = pitch_frequency(pitch);
            const double odd[] = {f0, 3.0 * f0, 5.0 * f0, 7.0 * f0};
            const auto rise = under_octave ? steepest_rise(energy, from, t + search_after_s, std::span<const double>(odd))
                                           : steepest_rise(energy, from, t + search_after_s, pitch, harmonics);
            // There the rise is read where the octave let go: a note of this pitch found later is the next.
            if (!rise || rise->size < least_rise ||
                taken(notes, rise->seconds, pitch, under_octave ? octave_over_s : same_attack_s))
                continue;
            if (weak && rise->size < plain_strike) continue;
            const auto own = steepest_rise(energy, rise->seconds - fundamental_reach_s, rise->seconds + fundamental_reach_s,
                                           pitch, 1);
            if (!own || own->size < least_rise) continue;
            // Under the octave the fundamental must stand after the rise, near the octave's level: the
            // octave's release or its string struck again clicks there for a moment and leaks into it.
            if (under_octave) {
                const float standing = energy_at(energy, rise->seconds + standing_after_s, {f0});
                if (standing - energy_at(energy, rise->seconds - standing_before_s, {f0}) < least_rise ||
                    standing < energy_at(energy, rise->seconds + standing_after_s, {2.0 * f0}) - most_under_octave)
                    continue;
            }
            const double end = std::max(fading_note_end(activations, f, bin), rise->seconds + least_length_s);
            const int settled = settled_pitch(activations, rise->seconds, end, pitch, &fine);
            int heard = sounding_pitch(fine, rise->seconds + pitch_after_s, settled, lowest);
            float strength = energy_at(energy, rise->seconds + level_after_s, {pitch_frequency(heard)});
            if (const auto low = built_up_below(activations, energy, rise->seconds, settled, heard, lowest)) {
                heard = low->pitch;
                strength = std::max(strength, low->level);
            }
            found.push_back({rise->seconds, end, heard, strength, settled});
        }
    }
    std::ranges::sort(found, {}, &Candidate::start);
    return found;
}

// Whether the pitches the network heard struck together are all harmonics 2 to 6 of `low`, one of
// them not an octave of it: a low string heard only at its upper harmonics.
bool harmonics_of(std::span<const Candidate> group, int low) {
    bool beyond_octaves = false;
    for (const Candidate& c : group) {
        const int apart = c.heard_as - low;
        if (apart != 12 && apart != 19 && apart != 24 && apart != 28 && apart != 31) return false;
        beyond_octaves = beyond_octaves || apart % 12 != 0;
    }
    return beyond_octaves;
}

// Adds one note for each group of candidates struck within 50 ms. A weakly heard low string
// (`low_strings`) struck with the group stands for it where the group is its harmonics.
std::vector<TimedNote> add_groups(const std::vector<TimedNote>& notes, const std::vector<Candidate>& found,
                                  std::span<const Candidate> low_strings) {
    std::vector<TimedNote> out = notes;
    for (std::size_t first = 0; first < found.size();) {
        std::size_t last = first + 1;
        while (last < found.size() && found[last].start - found[first].start <= together_s) ++last;
        const std::span<const Candidate> group(found.data() + first, last - first);
        // A pitch read lower than heard stands against what the network heard struck itself only
        // as that note's own octave: a slap's broad thump at the attack reads as a low fundamental.
        auto counts = [&](const Candidate& c) {
            if (!c.moved()) return true;
            bool heard_alone = false, same_class = false;
            for (const Candidate& other : group) {
                if (other.moved()) continue;
                heard_alone = true;
                same_class = same_class || (other.pitch - c.pitch) % 12 == 0;
            }
            return !heard_alone || same_class;
        };
        float loudest = -1e30f;
        for (const Candidate& c : group)
            if (counts(c)) loudest = std::max(loudest, c.strength);
        const Candidate* bass = nullptr;
        for (const Candidate& c : group)
            if (counts(c) && c.strength >= loudest - near_loudest && (bass == nullptr || c.pitch < bass->pitch))
                bass = &c;
        for (const Candidate& low : low_strings)
            if (std::fabs(low.start - group.front().start) <= together_s && low.pitch < bass->pitch &&
                harmonics_of(group, low.pitch))
                bass = &low;
        const double start = bass->start;
        double end = bass->end;
        for (const TimedNote& n : notes)
            if (n.start > start) end = std::min(end, n.start);
        if (last < found.size()) end = std::min(end, found[last].start);
        std::uint8_t velocity = fallback_velocity;
        double nearest = 1e300;
        for (const TimedNote& n : notes)
            if (std::fabs(n.start - start) < nearest) nearest = std::fabs(n.start - start), velocity = n.velocity;
        for (TimedNote& n : out)
            if (int{n.pitch} == bass->pitch + 12 && start - n.start >= octave_over_s && n.start + n.duration > start)
                n.duration = start - n.start;
        out.push_back({start, std::max(end - start, 0.0), static_cast<std::uint8_t>(bass->pitch), velocity});
        first = last;
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

}  // namespace

std::vector<TimedNote> rescue_short_notes(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                          const pcm_core::AudioBuffer& audio, std::uint8_t lowest, std::uint8_t highest) {
    HarmonicEnergy energy(audio);
    HarmonicEnergy fine(audio, pitch_window_s);
    if (!energy.ready() || activations.frame_count() < 5) return notes;
    const std::vector<Candidate> low_strings = candidates(notes, activations, energy, fine, lowest, highest, true);
    const std::vector<TimedNote> heard =
        add_groups(notes, candidates(notes, activations, energy, fine, lowest, highest, false), low_strings);
    return add_groups(heard, candidates(heard, activations, energy, fine, lowest, highest, true), {});
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
