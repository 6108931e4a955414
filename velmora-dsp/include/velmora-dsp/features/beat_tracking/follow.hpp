#pragma once

#include <span>
#include <vector>

namespace velmora_dsp::features::beat_tracking::follow {

struct FollowedBeats {
    std::vector<float> beats;  // ascending seconds
    float bpm = 0.0f;          // mean tempo of the beats that met an onset; 0 with fewer than two
};

// Beats that follow the onsets through the whole track. A grid of a fixed period drifts off the
// music within a few bars when the tempo is off by a fraction of a BPM or the song drifts, so
// each beat is predicted from the beats that met onsets before it, snaps towards the onset it
// meets, and keeps its phase where none is near (a break). The phase is the one where the onsets
// weigh most at a period within 3 % of the BPM; where the straight grid of that period and phase
// meets clearly more of the onsets' weight than the walk, the beats are that grid's. The beats
// run from `from` (the start of the track, where its first sound is; a beat up to 30 ms before
// it is held at it) to the last onset. The onsets must be ascending. `strengths`, one per onset
// (see strength.hpp), weigh them; without, each onset counts once, and off-beat hi-hats or a
// syncopated bass can then outnumber the beats.
FollowedBeats follow_beats(std::span<const float> onsets, float bpm, float from = 0.0f,
                           std::span<const float> strengths = {});

}  // namespace velmora_dsp::features::beat_tracking::follow
