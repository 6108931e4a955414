#pragma once

#include <cstddef>
#include <span>

namespace velmora_dsp::features::beat_tracking::meter {

// Where a drum part's kick falls among the tracked beats. The kick plays on beats 1 and 3, every
// other beat of the song's own tempo: read right, the low band alternates with a period of two
// tracked beats (or strikes every beat alike); read at twice the tempo it peaks on one tracked
// beat in four, the snare's beat two on and the off-beats between. Each
// band is read against itself, so the sound font's balance of kick, snare, hats and bass does
// not enter, where the off-beats' own level (busy kicks, a syncopated bass, hats) can match the
// beats'.
struct KickPeriod {
    bool one_in_four = false;  // the low band plainly peaks once in four tracked beats
};

// `low`: the low band's strike at each tracked beat, in order.
KickPeriod kick_period(std::span<const double> low);

}  // namespace velmora_dsp::features::beat_tracking::meter
