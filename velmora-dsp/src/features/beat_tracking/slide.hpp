#pragma once

#include <span>

namespace velmora_dsp::features::beat_tracking::follow {

// Whether a walk slid off the lock's grid onto another stream of onsets: for a run of beats it
// lies a fifth of a period or more off the grid (`offsets`, walk minus grid per beat, seconds)
// and keeps that offset, running at the grid's own period. A song that drifts moves off the
// grid and on again; a walk that slid from the beat to a swung "and" stays there, parallel.
bool slid_off_grid(std::span<const double> offsets, double period);

}  // namespace velmora_dsp::features::beat_tracking::follow
