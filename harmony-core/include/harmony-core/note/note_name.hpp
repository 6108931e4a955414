#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace harmony_core::note::pitch {

// Why a chord or note text could not be read. Callers only tell success from failure.
struct ChordParseError {
    enum class Kind : std::uint8_t {
        InvalidNote,     // text: what is not a note name
        Empty,           // text: the chord text as passed in
        UnknownQuality,  // text: the suffix as written
    };
    Kind kind;
    std::string text;

    friend bool operator==(const ChordParseError&, const ChordParseError&) = default;
};

inline constexpr std::uint8_t no_bass = 12;

// "C" … "B" with sharps; the pitch class is taken modulo 12.
std::string_view sharp_note_name(std::uint8_t pitch_class) noexcept;

// A single note name ("Bb", "b♭", "E#"); double accidentals are not note names.
std::expected<std::uint8_t, ChordParseError> parse_note_name(std::string_view text);

struct ChordRoot {
    std::string root;  // letter plus at most one accidental
    std::string rest;  // everything after it, untrimmed
    friend bool operator==(const ChordRoot&, const ChordRoot&) = default;
};
std::expected<ChordRoot, ChordParseError> split_chord_root(std::string_view text);

}  // namespace harmony_core::note::pitch
