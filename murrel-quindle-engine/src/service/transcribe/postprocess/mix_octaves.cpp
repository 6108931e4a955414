/*
 * Decides whether a note keeps its pitch against a lower candidate, using two independent
 * readings: the network's note output around the start, then the energy of both fundamentals 150
 * ms in. Both must speak for the upper note.
 */
#include "mix_octaves.hpp"

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess::mix_octaves {

namespace {

using domain::note::TimedNote;

constexpr std::uint64_t heard_before_ms = 50, heard_after_ms = 80;
constexpr float clear_note = 0.65f;
constexpr double sounding_on_s = 0.150;
constexpr float faded_under = -1.5f;  // natural log

float note_heard(const pitch_core::transcription::basic_pitch::BasicPitchActivations& a, const TimedNote& n, int pitch) {
    const std::uint64_t start = domain::note::seconds_to_ms(n.start);
    // The saturating subtraction makes the window begin at zero for notes starting in the first 50
    // ms.
    return peak_activation(a.notes, domain::note::saturating_sub(start, heard_before_ms), start + heard_after_ms, pitch,
                           pitch);
}

}  // namespace

bool clear_over_faded_lower(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                            HarmonicEnergy& energy, const TimedNote& note, int lower) {
    if (note_heard(activations, note, note.pitch) < clear_note) return false;
    const double own[] = {pitch_frequency(note.pitch)}, low[] = {pitch_frequency(lower)};
    const double at = note.start + sounding_on_s;
    // Log energies subtract to a ratio: -7.0 low against -5.4 own gives -1.6, faded enough, while
    // -6.8 would not be.
    return energy.log_energy_at(at, low) - energy.log_energy_at(at, own) <= faded_under;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::mix_octaves
