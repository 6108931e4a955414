#include "murrel-quindle-engine/service/transcribe/postprocess/late_attacks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;

// Shorter delays are the plain attack alignment's (up to 120 ms).
constexpr double nearest_s = 0.120, farthest_s = 0.420;
constexpr double together_s = 0.025;
constexpr double after_start_s = 0.050;
// Read at the fundamental alone: a note an octave up or a fifth away lifts the lower harmonics.
constexpr int harmonics = 1;
constexpr float sharp_rise = 2.5f;      // natural log over 10 ms: about 11 dB
constexpr float quieter_before = 2.3f;  // about 10 dB
constexpr float most_sag = 1.4f;        // about 6 dB
constexpr double before_rise_s = 0.030, level_after_s = 0.030, step_s = 0.010;
constexpr double own_before_s = 0.060, own_after_s = 0.030;
constexpr float own_attack = 1.4f;  // about 6 dB in 10 ms: the note struck where it was heard
constexpr float heard_onset = 0.35f;
constexpr float heard_note = 0.2f;
// Heard clearly there, the note at a harmonic is a note of its own (an octave line's octave,
// which some synth sounds underpin with its root's fundamental).
constexpr float clearly_heard = 0.7f;
constexpr std::uint64_t heard_after_ms = 100;
constexpr std::uint64_t onset_before_ms = 40, onset_after_ms = 60;
constexpr int heard_reach = 24;  // semitones above the note

// Semitones from a fundamental to its harmonics 2 to 8.
bool at_a_harmonic(int apart) {
    for (int h : {12, 19, 24, 28, 31, 34, 36})
        if (apart == h) return true;
    return false;
}

double seconds_of(std::uint64_t ms) { return static_cast<double>(ms) / 1000.0; }

std::uint64_t ms_of(double seconds) {
    return static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0));
}

// Where the search for the attack of `notes[i]` may begin.
double search_from(const std::vector<bp::NoteEvent>& notes, std::size_t i) {
    const double start = seconds_of(notes[i].start_ms);
    const int pitch = notes[i].pitch;
    double from = std::max(start - farthest_s, 0.0);
    for (std::size_t j = 0; j < notes.size(); ++j) {
        const bp::NoteEvent& other = notes[j];
        if (j == i || seconds_of(other.start_ms) >= start - together_s) continue;
        if (other.pitch <= pitch) from = std::max(from, seconds_of(other.end_ms));
        else if (!at_a_harmonic(other.pitch - pitch) || seconds_of(other.end_ms) < start + together_s)
            from = std::max(from, seconds_of(other.start_ms) + after_start_s);
    }
    return from;
}

// Whether what the network hears from the attack on, up to two octaves above the pitch, is the
// note or its harmonics, heard unsure, rather than another note (whose attack lifts this
// fundamental too in a window too short to part them).
bool heard_as_this_note(const bp::BasicPitchActivations& a, std::uint64_t attack_ms, int pitch) {
    float own = 0.0f, other = 0.0f;
    for (int apart = 0; apart <= heard_reach; ++apart) {
        const float v = peak_activation(a.notes, attack_ms, attack_ms + heard_after_ms, pitch + apart, pitch + apart);
        float& into = apart == 0 || at_a_harmonic(apart) ? own : other;
        into = std::max(into, v);
    }
    return own >= heard_note && own < clearly_heard && other <= own;
}

// The attack the note at `start` sounded from, if it was heard late.
std::optional<double> late_heard_attack(HarmonicEnergy& energy, const bp::BasicPitchActivations& a, double from,
                                        double start, int pitch) {
    const double to = start - nearest_s;
    if (!(to > from)) return std::nullopt;
    const auto rise = steepest_rise(energy, from, to, pitch, harmonics);
    if (!rise || rise->size < sharp_rise) return std::nullopt;
    const auto own = steepest_rise(energy, start - own_before_s, start + own_after_s, pitch, harmonics);
    if (own && own->size >= own_attack) return std::nullopt;
    const float level = energy.log_energy(start + level_after_s, pitch, harmonics);
    if (energy.log_energy(rise->seconds - before_rise_s, pitch, harmonics) > level - quieter_before) return std::nullopt;
    for (double t = rise->seconds + level_after_s; t < start; t += step_s)
        if (energy.log_energy(t, pitch, harmonics) < level - most_sag) return std::nullopt;
    const std::uint64_t attack_ms = ms_of(rise->seconds);
    const float onset = peak_activation(a.onsets, attack_ms - std::min(attack_ms, onset_before_ms),
                                        attack_ms + onset_after_ms, pitch, pitch + heard_reach);
    if (onset < heard_onset || !heard_as_this_note(a, attack_ms, pitch)) return std::nullopt;
    return rise->seconds;
}

}  // namespace

void start_late_heard_notes(std::vector<bp::NoteEvent>& notes, HarmonicEnergy& energy,
                            const bp::BasicPitchActivations& activations) {
    if (notes.empty() || !energy.ready()) return;
    // Every search reads the notes as the network found them.
    std::vector<std::uint64_t> starts(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double start = seconds_of(notes[i].start_ms);
        const auto attack = late_heard_attack(energy, activations, search_from(notes, i), start, notes[i].pitch);
        starts[i] = attack ? ms_of(*attack) : notes[i].start_ms;
    }
    for (std::size_t i = 0; i < notes.size(); ++i) notes[i].start_ms = starts[i];
    std::stable_sort(notes.begin(), notes.end(), [](const bp::NoteEvent& a, const bp::NoteEvent& b) {
        return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
    });
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
