#include "murrel-quindle-engine/service/transcribe/postprocess/released_repeats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr double step_s = 0.005;
// How a quiet note shows after the release: the plain reading needs nothing of the network's
// onset; where the network heard one (0.3), a quiet note a sixteenth after the start (100 ms),
// muted deeper (21 dB under) or dying after 50 ms (a dead note) counts too.
struct QuietShape {
    double after_start_s;           // the least time from the part's start
    double hold_from_s, hold_to_s;  // where it holds flat, read every 20 ms
    double no_return_to_s;          // and does not come back up before this
    float most_fall;                // natural log under the level before
    float steepest_drop;            // the release's fall over 10 ms, natural log
};
constexpr QuietShape plain_shape{0.150, 0.040, 0.080, 0.080, 4.0f, 0.6f};
constexpr QuietShape heard_shape{0.100, 0.030, 0.050, 0.080, 4.8f, 0.45f};
constexpr float least_heard_onset = 0.3f;
// A ghost a sixteenth long at 130 BPM lasts 60-70 ms from where it is read to begin.
constexpr double least_part_s = 0.060;
constexpr int level_harmonics = 3;
// A release: the level falls 2.6 dB in 10 ms, after falling less than 2 dB in the 30 ms
// before. Then a quiet note sounding on: 40-80 ms later 6.5 to 17 dB under the level before,
// swinging 2.6 dB at most.
constexpr double fall_from_s = 0.030;
constexpr float least_fall = 1.5f;
constexpr float most_fall_before = 0.5f;
constexpr float most_swing = 0.6f;
constexpr double gap_reach_s = 0.030;
// The fall starts within 13 dB of the level the note sounded at after its attack.
constexpr float most_below_own = 3.0f;
constexpr float least_heard = 0.3f;      // the network's note output at the pitch
constexpr std::uint64_t heard_radius_ms = 20;
constexpr float least_onset = 0.5f;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr double repeat_fall_to_s = 0.050;

std::uint64_t ms_of(double seconds) { return static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0)); }

float level(HarmonicEnergy& energy, double t, int pitch) { return energy.log_energy(t, pitch, level_harmonics); }

// The level before a fall at `t`: the lower of two readings 30 and 40 ms before (a low
// string's beating swings single readings by 4 dB).
float level_before(HarmonicEnergy& energy, double t, int pitch) {
    return std::min(level(energy, t - fall_from_s, pitch), level(energy, t - fall_from_s - 0.010, pitch));
}

// Where a quiet note begins after a release at `t` (the level's steepest 10 ms fall), if one
// does: the level had held before, and 40-80 ms on it holds flat 6.5 to 17 dB under its level
// before (a string let go into silence falls further, its beating or a note struck again comes
// back up), from the note's own level, not from its fading tail. The quiet note begins at the
// lowest reading within 30 ms: a soft attack rises out of the gap the release left.
std::optional<double> quiet_note_after_release(HarmonicEnergy& energy, double t, int pitch, float own_level,
                                               const QuietShape& shape) {
    const float drop = level(energy, t - 0.005, pitch) - level(energy, t + 0.005, pitch);
    if (drop < shape.steepest_drop) return std::nullopt;
    if (level(energy, t - 0.010, pitch) - level(energy, t, pitch) > drop ||
        level(energy, t + 0.010, pitch) - level(energy, t + 0.020, pitch) > drop)
        return std::nullopt;
    const float before = level_before(energy, t, pitch);
    if (before < own_level - most_below_own) return std::nullopt;
    if (level(energy, t - 2 * fall_from_s, pitch) - level(energy, t - fall_from_s, pitch) >= most_fall_before)
        return std::nullopt;
    float low = level(energy, t + shape.hold_from_s, pitch), high = low;
    for (double d = shape.hold_from_s + 0.020; d <= shape.hold_to_s + 1e-9; d += 0.020) {
        const float v = level(energy, t + d, pitch);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (high - low > most_swing || before - high < least_fall || before - low > shape.most_fall) return std::nullopt;
    for (double d = shape.hold_to_s + 0.010; d <= shape.no_return_to_s + 1e-9; d += 0.010)
        if (level(energy, t + d, pitch) - high > most_swing) return std::nullopt;
    double begins = t;
    float lowest = level(energy, t, pitch);
    for (double d = 0.010; d <= gap_reach_s + 1e-9; d += 0.010)
        if (const float v = level(energy, t + d, pitch); v < lowest) lowest = v, begins = t + d;
    return begins;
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
        for (double t = part.start + heard_shape.after_start_s; t <= end - least_part_s; t += step_s) {
            auto begins = t >= part.start + plain_shape.after_start_s
                              ? quiet_note_after_release(energy, t, note.pitch, own_level, plain_shape)
                              : std::nullopt;
            if (!begins) {
                begins = quiet_note_after_release(energy, t, note.pitch, own_level, heard_shape);
                if (begins && peak_activation_around(activations.onsets, ms_of(*begins), onset_radius_ms, note.pitch,
                                                     note.pitch) < least_heard_onset)
                    begins.reset();
            }
            if (!begins || *begins > end - least_part_s) continue;
            if (peak_activation_around(activations.notes, ms_of(*begins), heard_radius_ms, note.pitch, note.pitch) <
                least_heard)
                continue;
            t = *begins;
            TimedNote first = part;
            first.duration = t - part.start;
            out.push_back(first);
            part.start = t;
            part.duration = end - t;
            own_level = own_level_of(energy, part.start, note.pitch);
            t += heard_shape.after_start_s - step_s;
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
