#include "murrel-quindle-engine/service/transcribe/postprocess/short_strikes.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/struck_notes.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr std::uint64_t short_min_frames = 5;
constexpr std::uint64_t longest_short_ms = 135;  // what the first reading keeps is longer
constexpr float clear_onset = 0.7f;
// In the mix a short strike heard less clearly (0.6) counts where the audio shows it plainly: its
// harmonics 1-8 and its fundamental up 8.7 dB in 10 ms. Drums and the keys' stabs give onsets up
// to 0.7 at the bass's pitches with smaller rises.
constexpr float heard_onset = 0.6f;
constexpr float least_plain_rise = 2.0f;
constexpr std::uint64_t onset_reach_ms = 20;
constexpr float firm_note = 0.3f;
constexpr int keys_from = 48;  // C3
constexpr double apart_s = 0.060;
constexpr double same_attack_s = 0.150;
constexpr double search_before_s = 0.060;
constexpr double search_after_s = 0.020;
constexpr int harmonics = 8;
constexpr float least_rise = 0.9f;  // natural log over 10 ms: about 4 dB
constexpr double fundamental_reach_s = 0.015;

bp::NoteDecoderConfig short_reading(std::uint8_t lowest, std::uint8_t highest, float onset) noexcept {
    bp::NoteDecoderConfig config;
    config.onset_threshold = onset;
    config.frame_threshold = 0.3f;
    config.min_note_frames = short_min_frames;
    config.melodia_min_note_frames = short_min_frames;
    config.min_midi = lowest;
    config.max_midi = highest;
    config.infer_onsets = false;
    config.melodia = false;
    return config;
}

bool near_a_start(const std::vector<TimedNote>& notes, double t) noexcept {
    return std::ranges::any_of(notes, [t](const TimedNote& n) { return std::fabs(n.start - t) < apart_s; });
}

// A note found of that pitch class starting soon after is the same attack, heard early.
bool before_its_own(const std::vector<TimedNote>& notes, double t, int pitch) noexcept {
    return std::ranges::any_of(notes, [t, pitch](const TimedNote& n) {
        return (int{n.pitch} - pitch) % 12 == 0 && n.start >= t && n.start - t <= same_attack_s;
    });
}

// In the song the network hears a sounding note's second, third and fourth harmonics struck
// where a kick or a chord lifts them.
bool over_a_harmonic(const std::vector<TimedNote>& notes, double t, int pitch) noexcept {
    return std::ranges::any_of(notes, [t, pitch](const TimedNote& n) {
        const int up = pitch - int{n.pitch};
        return n.start < t && t < n.start + n.duration && (up == 12 || up == 19 || up == 24);
    });
}

// In the song the keys' chord tones reach down into the bass's range: a short strike from C3
// up, or more than an octave above a note sounding, is another voice. One on the sounding
// note's own pitch is left to the re-attack checks, which know the kick's thump.
bool another_voice(const std::vector<TimedNote>& notes, double t, int pitch) noexcept {
    if (pitch >= keys_from) return true;
    return std::ranges::any_of(notes, [t, pitch](const TimedNote& n) {
        return n.start < t && t < n.start + n.duration && (pitch - int{n.pitch} > 12 || pitch == int{n.pitch});
    });
}

std::uint8_t nearest_velocity(const std::vector<TimedNote>& notes, double t, std::uint8_t fallback) noexcept {
    double nearest = 1e300;
    for (const TimedNote& n : notes)
        if (std::fabs(n.start - t) < nearest) nearest = std::fabs(n.start - t), fallback = n.velocity;
    return fallback;
}

}  // namespace

std::vector<TimedNote> take_back_short_strikes(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                               const pcm_core::AudioBuffer& audio, std::uint8_t lowest,
                                               std::uint8_t highest, bool bass_alone) {
    auto decoded =
        bp::decode_basic_pitch_notes(activations, short_reading(lowest, highest, bass_alone ? clear_onset : heard_onset), nullptr);
    if (!decoded || decoded->empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    std::vector<TimedNote> taken;
    for (const bp::NoteEvent& e : *decoded) {
        if (e.end_ms - e.start_ms > longest_short_ms || e.amplitude < firm_note) continue;
        const double t = static_cast<double>(e.start_ms) / 1000.0;
        if (near_a_start(notes, t) || near_a_start(taken, t) || before_its_own(notes, t, e.pitch) ||
            (!bass_alone && (over_a_harmonic(notes, t, e.pitch) || another_voice(notes, t, e.pitch))))
            continue;
        const bool clear = peak_activation_around(activations.onsets, e.start_ms, onset_reach_ms, e.pitch, e.pitch) >= clear_onset;
        const float needed = clear ? least_rise : least_plain_rise;
        const auto rise = steepest_rise(energy, std::max(t - search_before_s, 0.0), t + search_after_s, e.pitch, harmonics);
        if (!rise || rise->size < needed) continue;
        const auto own = steepest_rise(energy, rise->seconds - fundamental_reach_s, rise->seconds + fundamental_reach_s,
                                       e.pitch, 1);
        if (!own || own->size < needed) continue;
        const double start = std::min(rise->seconds, t);
        const double end = static_cast<double>(e.end_ms) / 1000.0;
        taken.push_back({start, end - start, e.pitch, nearest_velocity(notes, start, e.velocity)});
    }
    // A note found sounding over a short strike ends there; the strike ends where the next note starts.
    return with_struck_notes(std::move(notes), std::move(taken), true);
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
