#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Notes heard an octave or two above the bass note that sounds. A note moves down to the
// octave below it (or two below, not under `lowest`) when the network hears that pitch too
// (note output 0.4 and up with an onset of 0.3 and up near the start) and the audio agrees:
// the energy at that lower fundamental is within about 4 dB of the note's own fundamental and
// rose by about 2 dB as the note began; or, for a note the network hears unsure (note output
// under 0.6), when the lower pitch has an onset of 0.4 and up and its fundamental, within
// about 13 dB of the note's own, rose by 2 dB: the lower string's octave heard in its place
// (slapped strings above all). A weakly heard note (onset under 0.7, note output
// under 0.6) over a lower octave that sounds already (heard at 0.3 and up, not struck again
// as the note begins) is that note's overtone and is dropped. A note the network hears
// clearly an octave up (note output 0.7 and up, above the note's own, with an onset of 0.8)
// whose own fundamental does not rise by 4 dB as it begins, nor more than the octave's, is
// that octave struck over the lower note still ringing (an octave line's root read on at the
// octave): it moves up, not above `highest`. A held note is split where the same holds inside
// it, at least 90 ms from either end (an onset of 0.8 and up that peaks there, the octave's
// fundamental rising fastest up to 120 ms before it): the rest, the octave struck while the
// root still rang, moves up. A note an octave or two above the note just before it (ending at
// most 160 ms before it starts), with an onset under 0.72, whose own fundamental rises less
// than ~3.5 dB and over which the lower fundamental lies ~13 dB or more below, is that note's
// tail: it is dropped and the note before lasts to its end. A note heard unsure that repeats
// the pitch of the note before (as that note came in, starting within 50 ms of its end) moves
// down on the lower pitch's onset and a lower fundamental within ~15 dB, risen or not: the
// strike before still rings. Notes keep their order.
// A note heard unsure (note output under 0.45 over its first 150 ms) under which the octave or
// two below climbs from its floor (0.2 at the note's start) to 0.45 within 300 ms with an onset
// of 0.3, no note of that pitch starting there, and whose low fundamental in the audio (60 to
// 240 ms in) lies within ~6 dB of the note's own, is an FM synth bass whose fundamental builds
// up after its harmonics: it moves down and lasts while the low pitch is heard at 0.3.
// In the mix (not `bass_alone`) a note moved down onto the pitch of the note before, which still
// sounds (ending at most 50 ms before it), joins that note unless the string was struck again:
// a kick's thump never is, else a sure onset (0.75) or a release of ~3 dB before it must show
// (the keys' octave or a kick heard over a held root).
// In the mix, too, a note an octave or two above the note just before it (ending at most 160 ms
// before it) joins that note when the network hears the lower note again 80-300 ms on (0.45,
// with no note starting before then) and, 150 ms in, the upper fundamental stands no more than
// 2 dB over its level before and (an octave up) at most ~6.5 dB over the lower one: a kick and
// the keys struck over a held root, which the network lost for a moment.
// In the mix a repeat of the note before (the same pitch, starting at most 50 ms after its end)
// moves up an octave where the network hears that octave clearly over the note's own output
// (note 0.7, onset 0.6, from 50 ms before the start to 150 ms after it) and its fundamental
// rises ~2 dB more than the note's own: an octave popped between a line's roots.
// Ahead of the octave below, a note moves two octaves down (not under `lowest`) where the network
// hears an onset there (0.3) and the audio's fundamental there, 60 or 150 ms in, lies within
// ~2 dB of the note's own: a low string heard at its fourth harmonic (an FM or acoustic bass on
// E1 to A1), which the search an octave below would land on its second. In the mix a note the
// network hears clearly (note output 0.65) does not move an octave down where the lower
// fundamental, 150 ms in, lies ~6.5 dB under its own (a kick or the note before, not the string).
// A note moved down starts earlier where the low pitch was struck before the network heard the
// upper one (a slowly building FM bass heard only when a later stab lifts its harmonics): a
// clear rise at the low pitch's harmonics (~4 dB in 10 ms) from 320 ms to 40 ms before the
// start and after the note before ends, within ~6 dB of the note's level at its start and not
// falling under that from 40 ms after the rise to the start, with an onset of 0.35 at the low
// pitch or its octaves near the rise.
// On the bass alone (`bass_alone`) the network's output for a slapped low note may peak up to
// 140 ms after its attack, and a low string struck again under its ringing octave shows as a
// fundamental at least ~9 dB louder than just before, rising ~6.5 dB more than the octave's
// own, even when up to ~13 dB below it: that note moves down too.
std::vector<domain::note::TimedNote> correct_octaves(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer& audio, std::uint8_t lowest, std::uint8_t highest, bool bass_alone = false);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
