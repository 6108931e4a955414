#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"

namespace murrel_quindle_engine::service::harmony {

// Tempo, key and chords of a song, as the session shows them beside the notes.
struct HarmonyAnalysis {
    std::vector<domain::harmony::ChordRegion> chords;  // normalised, by start
    std::optional<domain::harmony::KeySignature> key;
    bool tempo_valid = false;  // the tempo analysis gave a finite bpm above 0
    float bpm = 120.0f;        // within [20, 300]
    std::uint64_t grid_origin_ms = 0;  // the first downbeat: bar 1 begins here
    bool bar_parity_from_drums = false;  // the drums' backbeat set the beat of two bar 1 is on
    friend bool operator==(const HarmonyAnalysis&, const HarmonyAnalysis&) = default;
};

}  // namespace murrel_quindle_engine::service::harmony
