#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmony-core/note/chord_quality.hpp"
#include "harmony-core/note/note_name.hpp"

namespace harmony_core::note::pitch {

struct ParsedChord {
    std::string name;                 // sharp root, suffix, "/" and sharp bass when a bass is named
    std::vector<std::uint8_t> tones;  // semitones above the root
    std::uint8_t root = 0;
    std::uint8_t bass = no_bass;
    ChordQuality quality = ChordQuality::Major;

    friend bool operator==(const ParsedChord&, const ParsedChord&) = default;
};

// One entry of the extended chord-type dictionary.
struct ChordType {
    std::string_view suffix;
    std::span<const std::uint8_t> tones;
};

struct ExtendedChord {
    std::string name;
    ChordType type;
    std::uint8_t root = 0;
    std::uint8_t bass = no_bass;
};

// Stored and common chord spellings ("Am7/G", "Bbmaj7", "F#m7b5", "Cmaj7(#11)", "E°7").
std::expected<ParsedChord, ChordParseError> parse_chord_name(std::string_view text);

// The strict parser over the dictionary; parse_chord_name falls back to it.
std::expected<ExtendedChord, ChordParseError> parse_extended_chord(std::string_view text);

std::span<const ChordType> chord_type_dictionary() noexcept;

}  // namespace harmony_core::note::pitch
