#pragma once

#include <cstddef>
#include <span>

namespace velmora_dsp::features::beat_tracking::meter {

// A band's mean strike at each of four consecutive tracked beats, split into the part that
// repeats every four tracked beats and the part that repeats every two, each against the band's
// mean (both 0 with fewer than four beats at each position or a silent band). A drum part's kick
// on beats 1 and 3 and snare on 2 and 4 take turns every two beats of the song's own tempo: read
// right, the low and top bands repeat every two tracked beats (or strike every beat alike); read
// at twice the tempo the kick and the snare's noise each fall on one tracked beat in four, the
// off-beats between. Each band is read against itself, so the sound font's balance of kick,
// snare, hats and bass does not enter.
struct FourBeatParts {
    double every_four = 0.0;
    double every_two = 0.0;
    // The strongest position's lead over the next strongest, against the band's mean, and which
    // of the four it is: a drum struck once in four tracked beats stands alone, one struck every
    // other tracked beat leads none.
    double standout = 0.0;
    std::size_t strongest = 0;
};

// `band`: the band's strike at each tracked beat, in order.
FourBeatParts four_beat_parts(std::span<const double> band);

}  // namespace velmora_dsp::features::beat_tracking::meter
