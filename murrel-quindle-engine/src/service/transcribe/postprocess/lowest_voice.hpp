#pragma once

#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"

// In a full mix the keys' chord tones reach down into the bass's range (an organ's sub-octave,
// a harp or brass voiced low) and the network may hear them louder than the bass under them.
namespace murrel_quindle_engine::service::transcribe::postprocess::lowest_voice {

// Of notes starting together, one more than an octave below the other (and no overtone of the
// bass below it) is the bass, unless the upper one is far stronger.
bool lower_voice_wins(const NoteCandidate& low, const NoteCandidate& high) noexcept;

// Whether `high` lies more than an octave above `low`: begun while `low` is held, it is another
// voice however long it rings (a harp's stab outlasting the bass note it sounds over).
bool far_above(const NoteCandidate& high, const NoteCandidate& low) noexcept;

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::lowest_voice
