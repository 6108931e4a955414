/*
 * Weighs the network's peak output around a note's start against the audio's energy at two
 * fundamentals, to judge whether a lower pitch was really struck. Both tests ask the network first
 * and read the audio only if that passes. Audio levels are compared as differences of natural
 * logs, so what counts is their ratio, not the loudness.
 */
#include "octave_evidence.hpp"

#include <algorithm>
#include <span>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess::octave_evidence {

namespace {

using domain::note::TimedNote;

constexpr std::uint64_t heard_before_ms = 50, heard_after_ms = 80;
constexpr float clear_note = 0.65f;
constexpr double sounding_on_s = 0.150;
constexpr float faded_under = -1.5f;  // natural log
constexpr double struck_at_s = 0.060;
constexpr float two_below_onset = 0.30f, two_below_level = -0.5f;  // natural log

// The network's peak output at `pitch` near the note's start.
float peak_near_start(std::span<const float> matrix, const TimedNote& n, int pitch) {
    const std::uint64_t start = domain::note::seconds_to_ms(n.start);
    // The start is unsigned, so the subtraction must stop at zero: a note at 30 ms is read from 0
    // to 110 ms.
    return peak_activation(matrix, domain::note::saturating_sub(start, heard_before_ms), start + heard_after_ms, pitch,
                           pitch);
}

}  // namespace

// A veto for struck_below_heard, which in a mix passes over the octave below when this returns
// true.
bool clear_over_faded_lower(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                            HarmonicEnergy& energy, const TimedNote& note, int lower) {
    if (peak_near_start(activations.notes, note, note.pitch) < clear_note) return false;
    const double own[] = {pitch_frequency(note.pitch)}, low[] = {pitch_frequency(lower)};
    const double at = note.start + sounding_on_s;
    return energy.log_energy_at(at, low) - energy.log_energy_at(at, own) <= faded_under;
}

std::optional<int> struck_two_below(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                                    HarmonicEnergy& energy, const TimedNote& note, int lowest) {
    const int lower = int{note.pitch} - 24;
    if (lower < lowest) return std::nullopt;
    if (peak_near_start(activations.onsets, note, lower) < two_below_onset) return std::nullopt;
    // The early read is capped at half the duration, so an 80 ms note is read at 40 ms; the 150 ms
    // read is not capped. Either one suffices.
    const double own[] = {pitch_frequency(note.pitch)}, low[] = {pitch_frequency(lower)};
    // A slowly building synth's fundamental comes up to the note's level only later.
    for (const double at : {note.start + std::min(struck_at_s, note.duration / 2.0), note.start + sounding_on_s})
        if (energy.log_energy_at(at, low) - energy.log_energy_at(at, own) >= two_below_level) return lower;
    return std::nullopt;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::octave_evidence
