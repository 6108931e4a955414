#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "murrel-quindle-engine/domain/harmony/analysis.hpp"

namespace murrel_quindle_engine::service::harmony {

// The session's rigid bar grid: the tempo and bar 1 of the line that fits the tracked beats
// best, so that bars drawn at that tempo from that origin stay on the beats to the song's end.
struct SessionGrid {
    float bpm = 0.0f;  // the analysis' own when the beats cannot be fitted
    std::uint64_t origin_ms = 0;
    bool bar_parity_from_drums = false;  // bar 1 lies on the drums' beat 1 or 3
    friend bool operator==(const SessionGrid&, const SessionGrid&) = default;
};
SessionGrid session_grid(const bpm_core::TempoAnalysis& tempo);

// Bar 1 moved by whole beats onto the beat where the chords clearly change (three changes or
// more, at least twice as many on that beat of the bar as on the current bar line, and half of
// all changes); unchanged otherwise. The chords see the harmony better than the drums do when
// the kick is quiet. Where the drums' backbeat set bar 1's parity (`parity_from_drums`), the
// chords only choose between beat 1 and 3: a chord read a beat early (a walking line's approach
// note) does not put bar 1 on the snare.
std::uint64_t bar_origin_from_chords(float bpm, std::uint64_t origin_ms,
                                     std::span<const domain::harmony::ChordRegion> chords, bool parity_from_drums = false);

// Chord changes moved onto the nearest beat of the session grid when they lie within 0.3 beat of
// it (the chord frames are ~90 ms apart, so a change can read a frame early), the chord before
// following; a region that would vanish keeps its times.
void put_chord_changes_on_beats(std::vector<domain::harmony::ChordRegion>& chords, float bpm, std::uint64_t origin_ms);

// Where bar 1 begins, in ms: the analysis's first downbeat, moved onto the nearest beat of the
// fitted grid; the first beat when no downbeat was found, and 0 without beats or a usable tempo.
std::uint64_t grid_origin_ms(const bpm_core::TempoAnalysis& tempo);

}  // namespace murrel_quindle_engine::service::harmony
