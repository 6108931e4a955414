#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"

// What the clean-up knows of a bass line heard in a full mix: a low note's own onset response
// comes late while its overtones' come on time, the line plays one note at a time, and it is
// the lowest voice.
namespace murrel_quindle_engine::service::transcribe::postprocess::mix_voicing {

// Whether `high` lies 12, 19, 24 or 28 semitones above `low` (its 2nd to 5th harmonic).
bool is_overtone_of(std::uint8_t high, std::uint8_t low) noexcept;

// Moves a note's start back to the latest start of one of its overtones' notes within 120 ms
// before it, when that overtone still sounds at the note's own start.
void borrow_overtone_onsets(std::vector<NoteCandidate>& candidates);

// Of notes starting together, the fundamental wins over its overtone unless the overtone is
// far stronger.
bool fundamental_wins(const NoteCandidate& low, const NoteCandidate& overtone) noexcept;

// The window (seconds) of the energy `lower_octave_heard` reads: fine enough in pitch to part a
// low E's fundamental from its octave.
inline constexpr double octave_window_s = 0.09;

// Whether the lower note of an octave pair starting together sounds in `energy` (read with
// `octave_window_s`) as a note of its own. Not where the upper note is heard more strongly and,
// 70 ms in, the lower one's fundamental and its fundamental with its 3rd harmonic both lie ~9 dB
// or more under the upper one's first and second harmonics: the network then hears a shadow
// an octave under the note played.
bool lower_octave_heard(HarmonicEnergy& energy, const NoteCandidate& low, const NoteCandidate& high);

// Leaves out the winners that start while a lower winner, begun clearly before, keeps sounding
// for 100 ms more: those that end with or inside it, and its overtones. One less than an octave
// above it and heard at least as strongly stays: the line moving on. With the song's `energy`
// (read with `octave_window_s`) the octave heard at least as strongly stays too where the audio
// shows the line moved up to it: 100 ms in, the lower note's fundamental lies ~9 dB or more
// under the octave's, and its 3rd harmonic has fallen ~11 dB or more since 80 ms before, the
// lower string stopped while the network still hears it ringing.
std::vector<NoteCandidate> without_notes_above_held_notes(std::vector<NoteCandidate> winners,
                                                          HarmonicEnergy* energy = nullptr);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::mix_voicing
