#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// The frequency of a MIDI pitch in Hz (A4 = 440).
double pitch_frequency(int pitch) noexcept;

// The energy at one pitch's harmonics in the audio, read in 46 ms windows (long enough to
// part the harmonics of E1) centred where asked. Borrows the audio.
class HarmonicEnergy {
public:
    explicit HarmonicEnergy(const pcm_core::AudioBuffer& audio);
    // Windows of at least `window_seconds` (a power of two in samples): finer in pitch, coarser in time.
    HarmonicEnergy(const pcm_core::AudioBuffer& audio, double window_seconds);
    ~HarmonicEnergy();
    HarmonicEnergy(const HarmonicEnergy&) = delete;
    HarmonicEnergy& operator=(const HarmonicEnergy&) = delete;

    // Whether the audio can be read (a rate, channels and a transform).
    bool ready() const noexcept;
    // Natural log of the energy at harmonics 1 to `harmonics` of `pitch` (MIDI) in the window
    // centred on `seconds`.
    float log_energy(double seconds, int pitch, int harmonics);
    // The same at the given frequencies (Hz).
    float log_energy_at(double seconds, std::span<const double> hz);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The steepest rise of that energy's log over 10 ms (read every 5 ms) with its middle between
// `from` and `to` seconds. Out of near silence the log rises fastest as the window's edge
// reaches the attack, up to half a window (23 ms) before it; over other sound, nearer it.
struct EnergyRise {
    double seconds = 0.0;
    float size = 0.0f;  // natural log of the energy ratio
};
std::optional<EnergyRise> steepest_rise(HarmonicEnergy& energy, double from, double to, int pitch, int harmonics);
// The same at the given frequencies (Hz).
std::optional<EnergyRise> steepest_rise(HarmonicEnergy& energy, double from, double to, std::span<const double> hz);

// How far the level at the pitch's lowest three harmonics falls near `start` (40 ms before to
// 30 ms after) below its usual level 120-60 ms before (the median): natural log, large where
// the string was released or damped before it was struck again.
float release_depth(HarmonicEnergy& energy, double start, int pitch);
// The same at the given frequencies (Hz).
float release_depth(HarmonicEnergy& energy, double start, std::span<const double> hz);

// Whether a chord struck in another voice, not the note's own string, put an onset on a held
// note at `seconds`: the network hears another pitch's onset (0.8 and up, above the held
// pitch's own) within 40 ms, the note's octaves and semitone neighbours aside, while the
// energy at the note's fundamental does not rise by 4 dB in 10 ms there and the note's level
// has not fallen 9 dB below its usual one just before (a string stopped). A keys stab two
// octaves up lies on the held note's 4th to 6th harmonics and lifts them and the network's
// onset at the pitch; a string struck again lifts its fundamental.
bool another_voice_struck(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                          HarmonicEnergy& energy, double seconds, int pitch);

// Whether the note's fundamental alone was struck again at `start`: its level rises 2 dB and
// stays up as the re-attack check reads it, or it rises 6 dB in 10 ms within 40 ms. A kick under
// a held note while the keys strike its octave and fifth lifts the lowest harmonics together;
// the fundamental on its own lifts only for a string struck again.
bool fundamental_struck_again(HarmonicEnergy& energy, double start, int pitch);

// Whether a re-attack at `start` is sure without the fundamental's word: the network's onset at
// the pitch reaches 0.75 within 40 ms, or the level had fallen 6 dB below its usual one (a
// release).
bool sure_restrike(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                   HarmonicEnergy& energy, double start, int pitch);

// Whether a rise at a held note's pitch near `start` is a kick's thump rather than the string
// struck again (in the mix): the fundamental lifts and falls back fast, the note's harmonics 3-6
// barely rise, the pitches between its lowest harmonics (1.5 and 2.5 times the fundamental, which
// the string does not sound) lift about as much as the fundamental, and the string was not
// released before it.
bool kick_thump(HarmonicEnergy& energy, double start, int pitch);

// Moves a note's start back to its own attack in the audio when the network's onset came
// late. On sharp attacks (slapped strings above all) the onset output peaks tens of
// milliseconds after the sound starts; the energy at the note's own harmonics rises on time.
// A start moves by at most 120 ms, never to within 50 ms of an earlier note's start (an octave
// of it or a higher pitch started up to 70 ms before is the same attack heard early and bounds
// nothing), and only to a clear rise. Notes stay in start order.
void align_starts_to_attacks(std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& notes,
                             const pcm_core::AudioBuffer& audio);
// The same, and where the network's note output at a note's pitch climbed for more than 95 ms
// from its floor (0.22) to the start without a dip (a slowly building synth), with a first
// onset hump of 0.35 near the climb's foot, the start moves to a clear attack within 70 ms
// before to 25 ms after that foot (at most 250 ms back), however far that is; an octave of the
// note heard during the climb does not hold it back.
void align_starts_to_attacks(std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& notes,
                             const pcm_core::AudioBuffer& audio,
                             const pitch_core::transcription::basic_pitch::BasicPitchActivations* activations);

// Joins a note to the note of the same pitch it follows (within 90 ms of its end) when the
// audio shows no new attack there, read from the energy at the pitch's lowest three harmonics
// every 10 ms around the start. Struck again: the level falls 2 dB below the held note's
// (a release) and does not keep falling; or, between 60 ms before the start and 80 ms after,
// it rises 2 dB from its lowest and is still above that lowest 70-100 ms after the start. In a mix the keys' stabs and the
// kick put onsets on a held bass note; they lift its lowest harmonics only briefly. A rise
// that lasts counts only after a release (the level 3 dB below its usual level before) or
// under a clear onset of the pitch (0.65 within 40 ms): a kick or snare on a long sustained
// root lasts too. A piece of 150 ms or less with no attack of its own, before a clear attack
// of the note it precedes, is that note started early (at the release before it) and starts at
// that attack. Notes are in start order, one at a time. In the mix a chord struck in another
// voice (`another_voice_struck`) is no new attack either, and short of a sure onset (0.75) or a
// deep release (6 dB) the fundamental alone must rise and stay up too, or rise 6 dB in 10 ms (a
// kick under keys striking the note's octave and fifth lifts the lowest three harmonics together
// and the keys keep them up), and no drum may ring on the note: where its two lowest harmonics rise
// 4 dB, its harmonics 3-8 must rise 2 dB in 10 ms with them, or half as much, unless its fundamental
// leaps 9 dB (`upper_harmonics_struck`: floor toms or a kick ringing on a held root lift the lowest
// harmonics and keep them up); under a sure onset without a deep release, 0.7 dB. In the mix, too, a note of another pitch (not an octave) that
// the held note was cut short for may stand between the held note and its repeat: the held note
// then goes on under it when the repeat follows that note within 90 ms unstruck. On the bass alone (`bass_alone`) no drum plays, so a rise that lasts is
// enough, and a repeat too short for the rise to last stays apart where its string starts a new
// phase (`StringPhase`, three harmonics or more, mean cosine under 0.5) after a release or a rise
// of 1.5 dB at its lowest three harmonics.
std::vector<domain::note::TimedNote> merge_unstruck_repeats(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& audio,
    bool bass_alone = false);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
