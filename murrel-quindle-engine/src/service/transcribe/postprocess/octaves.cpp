#include "murrel-quindle-engine/service/transcribe/postprocess/octaves.hpp"

#include <algorithm>
#include <cstdint>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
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
constexpr float lower_level = -1.0f;   // natural log against the note's own fundamental
constexpr float lower_struck = 0.5f;   // about 2 dB
constexpr float weak_onset = 0.70f, weak_note = 0.60f, lower_sounding = 0.30f;
// The bass alone: a lower string struck under its octave (natural logs).
constexpr float struck_low_level = -3.0f, struck_low_rise = 2.0f, struck_low_lead = 1.5f;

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

}  // namespace

std::vector<TimedNote> correct_octaves(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                       const pcm_core::AudioBuffer& audio, std::uint8_t lowest, bool bass_alone) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    std::vector<TimedNote> kept;
    kept.reserve(notes.size());
    for (TimedNote note : notes) {
        const int pitch = note.pitch;
        if (pitch - 12 < int{lowest}) {
            kept.push_back(note);
            continue;
        }
        const Fundamental self = fundamental(energy, note, pitch);
        const float own = self.level;
        bool moved = false;
        for (const int lower : {pitch - 12, pitch - 24}) {
            if (lower < int{lowest}) break;
            const Heard h = heard(activations, note, lower, bass_alone ? alone_heard_after_ms : heard_after_ms);
            if (h.note < lower_heard || h.onset < lower_onset) continue;
            const Fundamental f = fundamental(energy, note, lower);
            const bool struck_low = bass_alone && f.level - own >= struck_low_level && f.rise >= struck_low_rise &&
                                    f.rise - self.rise >= struck_low_lead;
            if ((f.level - own >= lower_level && f.rise >= lower_struck) || struck_low) {
                note.pitch = static_cast<std::uint8_t>(lower);
                moved = true;
                break;
            }
        }
        if (!moved) {
            const Heard self = heard(activations, note, pitch);
            if (self.onset < weak_onset && self.note < weak_note &&
                heard(activations, note, pitch - 12).note >= lower_sounding &&
                fundamental(energy, note, pitch - 12).rise < lower_struck)
                continue;
        }
        kept.push_back(note);
    }
    return kept;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
