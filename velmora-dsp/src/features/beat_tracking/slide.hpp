#pragma once

#include <span>

namespace velmora_dsp::features::beat_tracking::follow {

// Whether a walk slid off the lock's grid onto another stream of onsets: for a run of beats it
// lies a fifth of a period or more off the grid (`offsets`, walk minus grid per beat, seconds)
// and keeps that offset, running at the grid's own period, while the grid's beats there still
// meet onsets about as strong as where walk and grid agree (`grid_strikes`, per beat the weight
// of the strongest onset close to the grid's beat, 0 for none). A walk that slid from the beat
// to a swung "and" leaves the kick on the beat behind; a song that drifts leaves the grid's
// beats where nothing strikes.
bool slid_off_grid(std::span<const double> offsets, std::span<const double> grid_strikes, double period);

}  // namespace velmora_dsp::features::beat_tracking::follow
