#include "murrel-quindle-engine/service/transcribe/postprocess/short_notes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr float least_onset = 0.5f;       // what starts a note in the decoder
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

struct Candidate {
    double start;
    double end;
    int pitch;
    float strength;  // log energy at the fundamental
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

// A peak of the onset output; before the first frame it counts as 0 (a song may start on a note).
bool onset_peak(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin) noexcept {
    auto at = [&](std::size_t f, std::size_t back) { return f >= back ? a.onsets[(f - back) * bp::pitch_bins + bin] : 0.0f; };
    const float v = at(frame, 0);
    return v >= least_onset && v >= at(frame, 1) && v >= at(frame, 2) && v > at(frame + 1, 0) && v > at(frame + 2, 0);
}

// Inside a note already found, or the attack of one found of that pitch (or an octave of it)
// whose start the network put later.
bool taken(const std::vector<TimedNote>& notes, double t, int pitch) noexcept {
    return std::ranges::any_of(notes, [&](const TimedNote& n) {
        const bool inside = n.start - clear_before_s < t && t < n.start + n.duration - clear_after_s;
        const bool same = (int{n.pitch} - pitch) % 12 == 0 && n.start >= t && n.start - t <= same_attack_s;
        return inside || same;
    });
}

// The end of a note whose onset peaks at `frame`: where its note activation, past its peak,
// falls to half that peak.
double fading_end(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin) noexcept {
    const std::size_t frames = a.frame_count();
    auto at = [&](std::size_t f) { return a.notes[f * bp::pitch_bins + bin]; };
    std::size_t f = frame;
    float peak = at(f);
    while (f + 1 < frames && at(f + 1) >= peak) peak = at(++f);
    while (f + 1 < frames && at(f) >= 0.5f * peak) ++f;
    return bp::basic_pitch_frame_seconds(f);
}

}  // namespace

std::vector<TimedNote> rescue_short_notes(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                          const pcm_core::AudioBuffer& audio, std::uint8_t lowest, std::uint8_t highest) {
    HarmonicEnergy energy(audio);
    HarmonicEnergy fine(audio, pitch_window_s);
    const std::size_t frames = activations.frame_count();
    if (!energy.ready() || frames < 5) return notes;
    std::vector<Candidate> found;
    const int first_bin = std::max(int{lowest} - int{bp::lowest_bin_midi}, 0);
    const int last_bin = std::min(int{highest} - int{bp::lowest_bin_midi}, static_cast<int>(bp::pitch_bins) - 1);
    for (int b = first_bin; b <= last_bin; ++b) {
        const auto bin = static_cast<std::size_t>(b);
        const int pitch = b + int{bp::lowest_bin_midi};
        for (std::size_t f = 0; f + 2 < frames; ++f) {
            if (!onset_peak(activations, f, bin)) continue;
            float note = 0.0f;
            for (std::size_t g = f >= note_reach_frames ? f - note_reach_frames : 0; g <= f + note_reach_frames && g < frames; ++g)
                note = std::max(note, activations.notes[g * bp::pitch_bins + bin]);
            if (note < least_note) continue;
            const double t = bp::basic_pitch_frame_seconds(f);
            const auto rise = steepest_rise(energy, std::max(t - search_before_s, 0.0), t + search_after_s, pitch, harmonics);
            if (!rise || rise->size < least_rise || taken(notes, rise->seconds, pitch)) continue;
            const auto own = steepest_rise(energy, rise->seconds - fundamental_reach_s, rise->seconds + fundamental_reach_s,
                                           pitch, 1);
            if (!own || own->size < least_rise) continue;
            const int heard = sounding_pitch(fine, rise->seconds + pitch_after_s, pitch, lowest);
            const float strength = energy_at(energy, rise->seconds + level_after_s, {pitch_frequency(heard)});
            found.push_back({rise->seconds, std::max(fading_end(activations, f, bin), rise->seconds + least_length_s), heard,
                             strength});
        }
    }
    std::ranges::sort(found, {}, &Candidate::start);
    std::vector<TimedNote> out = notes;
    for (std::size_t first = 0; first < found.size();) {
        std::size_t last = first + 1;
        while (last < found.size() && found[last].start - found[first].start <= together_s) ++last;
        float loudest = found[first].strength;
        for (std::size_t i = first; i < last; ++i) loudest = std::max(loudest, found[i].strength);
        const Candidate* bass = nullptr;
        for (std::size_t i = first; i < last; ++i)
            if (found[i].strength >= loudest - near_loudest && (bass == nullptr || found[i].pitch < bass->pitch))
                bass = &found[i];
        const double start = bass->start;
        double end = bass->end;
        for (const TimedNote& n : notes)
            if (n.start > start) end = std::min(end, n.start);
        if (last < found.size()) end = std::min(end, found[last].start);
        std::uint8_t velocity = fallback_velocity;
        double nearest = 1e300;
        for (const TimedNote& n : notes)
            if (std::fabs(n.start - start) < nearest) nearest = std::fabs(n.start - start), velocity = n.velocity;
        out.push_back({start, std::max(end - start, 0.0), static_cast<std::uint8_t>(bass->pitch), velocity});
        first = last;
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
