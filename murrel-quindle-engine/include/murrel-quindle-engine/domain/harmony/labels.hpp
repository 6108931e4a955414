#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"

namespace murrel_quindle_engine::domain::harmony {

// A letter with an optional accidental of up to two signs ("Fx", "Bbb", "D♭").
std::optional<std::uint8_t> parse_pitch_class(std::string_view text);

// Keeps the ten common sharp and flat names ("Db"), otherwise the sharp name.
std::optional<std::string> canonical_tonic_name(std::string_view text);

// The pieces of a chord name as the display reads it.
struct ChordLabelParts {
    std::string root_name;
    std::uint8_t root = 0;
    std::string quality;
    std::optional<std::string> bass_name;
    std::uint8_t bass = 0;  // meaningful only with a bass name

    friend bool operator==(const ChordLabelParts&, const ChordLabelParts&) = default;
};
std::optional<ChordLabelParts> parse_chord_label(std::string_view text);

// One item of the chord lane.
struct ChordLaneLabel {
    std::string text;
    std::string alt_text;  // the degree label when the key is known, else the letter label
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool current = false;  // the position lies in [start_ms, end_ms)

    friend bool operator==(const ChordLaneLabel&, const ChordLaneLabel&) = default;
};

std::vector<ChordLaneLabel> chord_display_label(std::span<const ChordRegion> regions, std::uint64_t limit_ms,
                                                float pitch_shift, const std::optional<KeySignature>& key,
                                                bool degree_mode, std::uint64_t position_ms);

// "Bb maj", moved by the pitch shift; empty when there is no key to show.
std::string transposed_key_label(const std::optional<KeySignature>& key, float pitch_shift);

}  // namespace murrel_quindle_engine::domain::harmony
