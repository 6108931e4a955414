/*
 * Moves a note down an octave, in place, when the network is unsure of it and the energy an octave
 * lower shows a real strike. Each note passes a chain of checks, and the first that fails leaves
 * it as it was: no note already sounding there, a sharp rise near the start, quiet just before it,
 * then a level that matches the note's own and lasts. Start and duration stay untouched, so the
 * order of the notes does too.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/low_fundamental.hpp"

#include <algorithm>
#include <cmath>

#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr float unsure_note = 0.45f;
constexpr std::uint64_t heard_span_ms = 150;
constexpr double strike_reach_s = 0.040;
constexpr float sharp_rise = 2.5f;      // natural log over 10 ms: about 11 dB
constexpr float quieter_before = 2.3f;  // about 10 dB
constexpr double before_rise_s = 0.030;
constexpr double level_from_s = 0.060, level_to_s = 0.200, level_step_s = 0.020;
constexpr float most_below = 0.5f;  // about 2 dB
constexpr double least_duration_s = 0.150;
constexpr float most_decay = 1.4f;  // about 6 dB

}  // namespace

std::vector<domain::note::TimedNote> move_down_to_struck_fundamental(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, HarmonicEnergy& energy,
    std::uint8_t lowest) {
    if (!energy.ready()) return notes;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        domain::note::TimedNote& note = notes[i];
        const int low = int{note.pitch} - 12;
        if (low < int{lowest}) continue;
        const auto ms = static_cast<std::uint64_t>(std::llround(std::max(note.start, 0.0) * 1000.0));
        if (peak_activation(activations.notes, ms, ms + heard_span_ms, note.pitch, note.pitch) >= unsure_note) continue;
        // Notes moved earlier in this loop are seen here at their new pitch, so one moved down can
        // keep a later, overlapping note from joining it.
        const bool low_sounds = std::ranges::any_of(notes, [&](const domain::note::TimedNote& other) {
            return int{other.pitch} == low && other.start <= note.start + strike_reach_s &&
                   other.start + other.duration > note.start;
        });
        if (low_sounds) continue;
        const auto rise = steepest_rise(energy, note.start - strike_reach_s, note.start + strike_reach_s, low, 1);
        if (!rise || rise->size < sharp_rise) continue;
        if (note.duration < least_duration_s) continue;
        // With a level of 5.0 at 60 ms in, the reading 30 ms before the rise may be 2.7 at most; a
        // low string already ringing fails this.
        if (energy.log_energy(rise->seconds - before_rise_s, low, 1) >
            energy.log_energy(note.start + level_from_s, low, 1) - quieter_before)
            continue;
        const double until = note.start + std::min(level_to_s, note.duration);
        double low_level = 0.0, own_level = 0.0;
        int count = 0;
        // Reading starts 60 ms in, past the attack. A 150 ms note gives five readings, at 60, 80,
        // 100, 120 and 140 ms; longer notes are read to 200 ms at most.
        for (double t = note.start + level_from_s; t <= until; t += level_step_s, ++count) {
            low_level += energy.log_energy(t, low, 1);
            own_level += energy.log_energy(t, note.pitch, 1);
        }
        if (count == 0 || low_level / count < own_level / count - most_below) continue;
        // A kick lifts the low fundamental as sharply but has died 6 dB by 200 ms in.
        if (energy.log_energy(until, low, 1) < energy.log_energy(note.start + level_from_s, low, 1) - most_decay) continue;
        note.pitch = static_cast<std::uint8_t>(low);
    }
    return notes;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
