/*
 * Corrects notes read at an overtone of a lower root, moving them down 7 or 19 semitones by
 * comparing energies at one moment, 50 ms into the note. Both shifts rest on the level at the
 * fifth below: far over the read pitch it is taken as the root itself, near it as the second
 * harmonic of a root a twelfth down. Notes are changed in place, so later ones are checked against
 * pitches already moved.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/low_partial_root.hpp"

#include <algorithm>
#include <optional>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr int fifth = 7, octave = 12, twelfth = 19;
constexpr double window_s = 0.090;  // parts 44 Hz from 65 Hz; a sixteenth at 150 BPM still fills it
constexpr double read_at_s = 0.050;
constexpr double least_duration_s = 0.080;
constexpr double reach_s = 0.040;
// Natural logs of energy ratios against the read pitch's fundamental.
constexpr float fifth_over = 4.0f;       // about 17 dB
constexpr float root_within = 2.0f;      // about 9 dB
constexpr float second_within = 1.5f;    // about 6.5 dB
constexpr float octave_under_fifth = 1.0f;  // about 4 dB

}  // namespace

std::vector<domain::note::TimedNote> move_down_to_low_partial_root(std::vector<domain::note::TimedNote> notes,
                                                                   const pcm_core::AudioBuffer& mix, std::uint8_t lowest) {
    // Built on the first note that could move: most songs have none.
    std::optional<HarmonicEnergy> fine;
    for (domain::note::TimedNote& note : notes) {
        const int pitch = int{note.pitch};
        if (pitch - fifth < int{lowest} || note.duration < least_duration_s) continue;
        // A note already sounding at either candidate root explains the energy there, so the upper
        // note stays a voice of its own.
        const bool found_below = std::ranges::any_of(notes, [&](const domain::note::TimedNote& other) {
            const int below = pitch - int{other.pitch};
            return (below == fifth || below == twelfth) && other.start <= note.start + reach_s &&
                   other.start + other.duration > note.start;
        });
        if (found_below) continue;
        if (!fine) fine.emplace(mix, window_s);
        if (!fine->ready()) return notes;
        const double t = note.start + read_at_s;
        const float own = fine->log_energy(t, pitch, 1);
        const float at_fifth = fine->log_energy(t, pitch - fifth, 1) - own;
        // Energy an octave down must stay at least 1.0 under the fifth's: with the fifth at 4.5
        // over the read pitch, an octave at 3.6 rules out both moves.
        if (fine->log_energy(t, pitch - octave, 1) - own > at_fifth - octave_under_fifth) continue;
        if (at_fifth >= fifth_over) {
            // A read pitch of 47 becomes 40 here, or 28 in the branch below, whose second harmonic
            // is that same 40.
            note.pitch = static_cast<std::uint8_t>(pitch - fifth);
        } else if (pitch - twelfth >= int{lowest} && at_fifth >= -second_within &&
                   fine->log_energy(t, pitch - twelfth, 1) - own >= -root_within &&
                   fine->log_energy(t, pitch + octave, 1) <= own) {
            note.pitch = static_cast<std::uint8_t>(pitch - twelfth);
        }
    }
    return notes;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
