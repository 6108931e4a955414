#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmony-core/note/chord_name.hpp"

namespace murrel_quindle_engine::domain::harmony {

using harmony_core::note::pitch::ParsedChord;

// One chord of the session; a region without chord reads as "N".
struct ChordRegion {
    std::optional<ParsedChord> chord;
    std::optional<std::string> degree;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    float confidence = 0.0f;

    std::string_view name() const noexcept { return chord ? std::string_view(chord->name) : std::string_view("N"); }
    friend bool operator==(const ChordRegion&, const ChordRegion&) = default;
};

struct KeySignature {
    std::string tonic;  // "C" … "B" as the key tracker writes it
    std::string mode;   // "major", "minor" or "unknown"
    float confidence = 0.0f;

    friend bool operator==(const KeySignature&, const KeySignature&) = default;
};

// Drops empty and chordless regions, sorts by start, folds near-duplicates into the more
// confident one, trims overlaps and joins same-name neighbours.
std::vector<ChordRegion> normalize_chord_regions(std::vector<ChordRegion> regions);

// The stored key when it names a tonic and a mode; otherwise a key voted from the chords.
std::optional<KeySignature> resolve_song_key(std::span<const ChordRegion> regions,
                                             const std::optional<KeySignature>& stored);

}  // namespace murrel_quindle_engine::domain::harmony
