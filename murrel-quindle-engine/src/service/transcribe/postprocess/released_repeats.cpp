#include "murrel-quindle-engine/service/transcribe/postprocess/released_repeats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr double step_s = 0.005;
constexpr double least_after_start_s = 0.150;
constexpr double least_part_s = 0.090;
constexpr int level_harmonics = 3;
// A release: 6.5 to 17 dB down within 50 ms, after falling less than 2 dB in the 30 ms before. Then a
// note sounding on: 30-70 ms later within 1.7 dB under and 4 dB over the level the fall reached.
constexpr double fall_from_s = 0.030, fall_to_s = 0.020;
constexpr float least_fall = 1.5f, most_fall = 4.0f;  // 6.5 to 17 dB
constexpr float most_fall_before = 0.5f;
constexpr double hold_from_s = 0.030, hold_to_s = 0.070;
constexpr float most_fall_after = 0.4f, most_rise_after = 1.0f;
// The fall starts within 13 dB of the level the note sounded at after its attack.
constexpr float most_below_own = 3.0f;
constexpr float least_heard = 0.3f;      // the network's note output at the pitch
constexpr std::uint64_t heard_radius_ms = 20;
constexpr float least_onset = 0.5f;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr double repeat_fall_to_s = 0.050;

std::uint64_t ms_of(double seconds) { return static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0)); }

float level(HarmonicEnergy& energy, double t, int pitch) { return energy.log_energy(t, pitch, level_harmonics); }

// How far the level falls from `fall_from_s` before `t` to its lowest within `fall_to_s` after
// it, and that lowest level. Before, the lower of two readings 10 ms apart: a low string's
// beating swings single readings by 4 dB.
struct Fall {
    float size;
    float lowest;
};

Fall fall_at(HarmonicEnergy& energy, double t, int pitch) {
    float lowest = level(energy, t, pitch);
    for (double d = 0.010; d <= fall_to_s + 1e-9; d += 0.010) lowest = std::min(lowest, level(energy, t + d, pitch));
    const float before = std::min(level(energy, t - fall_from_s, pitch), level(energy, t - fall_from_s - 0.010, pitch));
    return {before - lowest, lowest};
}

// A release at `t` into a quiet note that sounds on: the level had held before, falls, and
// 30-70 ms on neither keeps falling (a string let go into silence) nor comes back up (the
// string's own beating or a note struck again).
bool quiet_note_after_release(HarmonicEnergy& energy, double t, int pitch, float own_level) {
    const Fall fall = fall_at(energy, t, pitch);
    // A note let go into silence falls much further.
    if (fall.size < least_fall || fall.size > most_fall) return false;
    // From the note's own level, not from its fading tail.
    if (fall.lowest + fall.size < own_level - most_below_own) return false;
    if (level(energy, t - 2 * fall_from_s, pitch) - level(energy, t - fall_from_s, pitch) >= most_fall_before) return false;
    // Where the fall is steepest: the next step must not fall as far.
    if (fall_at(energy, t + step_s, pitch).size > fall.size) return false;
    for (double d = hold_from_s; d <= hold_to_s + 1e-9; d += 0.020) {
        const float later = level(energy, t + d, pitch);
        if (later < fall.lowest - most_fall_after || later > fall.lowest + most_rise_after) return false;
    }
    return true;
}

// The level a note sounds at just after its attack: the loudest of three readings 30-70 ms on.
float own_level_of(HarmonicEnergy& energy, double start, int pitch) {
    float loudest = level(energy, start + 0.030, pitch);
    for (const double d : {0.050, 0.070}) loudest = std::max(loudest, level(energy, start + d, pitch));
    return loudest;
}

}  // namespace

std::vector<TimedNote> split_released_repeats(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                              const pcm_core::AudioBuffer& audio) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    std::vector<TimedNote> out;
    out.reserve(notes.size());
    for (const TimedNote& note : notes) {
        TimedNote part = note;
        const double end = note.start + note.duration;
        float own_level = own_level_of(energy, part.start, note.pitch);
        for (double t = part.start + least_after_start_s; t <= end - least_part_s; t += step_s) {
            if (!quiet_note_after_release(energy, t, note.pitch, own_level)) continue;
            if (peak_activation_around(activations.notes, ms_of(t), heard_radius_ms, note.pitch, note.pitch) < least_heard)
                continue;
            TimedNote first = part;
            first.duration = t - part.start;
            out.push_back(first);
            part.start = t;
            part.duration = end - t;
            own_level = own_level_of(energy, part.start, note.pitch);
            t += least_after_start_s - step_s;
        }
        out.push_back(part);
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

bool quiet_repeat_after_release(const bp::BasicPitchActivations& activations, HarmonicEnergy& energy, double start,
                                int pitch) {
    if (peak_activation_around(activations.onsets, ms_of(start), onset_radius_ms, pitch, pitch) < least_onset) return false;
    float lowest = energy.log_energy(start, pitch, level_harmonics);
    for (double d = 0.010; d <= repeat_fall_to_s + 1e-9; d += 0.010)
        lowest = std::min(lowest, energy.log_energy(start + d, pitch, level_harmonics));
    return energy.log_energy(start - fall_from_s, pitch, level_harmonics) - lowest >= least_fall;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
