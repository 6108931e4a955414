/*
 * Converts between note names and pitch classes 0..11, with C as 0. parse_note_name needs the
 * whole text to be one note, whereas split_chord_root cuts the root off the front and hands back
 * the rest uninterpreted. Both trim outer white space first and report bad input as a
 * ChordParseError value that quotes the text.
 */
#include "harmony-core/note/note_name.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base-core/unicode_text.hpp"

namespace harmony_core::note::pitch {
namespace {

constexpr char32_t flat_sign = U'\u266D';
constexpr char32_t sharp_sign = U'\u266F';

constexpr std::array<std::string_view, 12> sharp_names{"C",  "C#", "D",  "D#", "E",  "F",
                                                       "F#", "G",  "G#", "A",  "A#", "B"};

std::optional<std::uint8_t> letter_value(char32_t upper) noexcept {
    switch (upper) {
        case U'C': return 0;
        case U'D': return 2;
        case U'E': return 4;
        case U'F': return 5;
        case U'G': return 7;
        case U'A': return 9;
        case U'B': return 11;
        default: return std::nullopt;
    }
}

char32_t ascii_upper(char32_t c) noexcept { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

// Expects upper-case input, so a flat arrives as 'B'. Names that cross the octave wrap: "B#" is 0
// and "Cb" is 11. A pair outside the table, such as C with X, has no value.
std::optional<std::uint8_t> two_character_name(char32_t letter, char32_t accidental) noexcept {
    struct Entry {
        char32_t letter, accidental;
        std::uint8_t value;
    };
    static constexpr Entry table[] = {
        {U'B', U'#', 0}, {U'C', U'#', 1}, {U'D', U'B', 1},  {U'D', U'#', 3},  {U'E', U'B', 3},
        {U'F', U'B', 4}, {U'E', U'#', 5}, {U'F', U'#', 6},  {U'G', U'B', 6},  {U'G', U'#', 8},
        {U'A', U'B', 8}, {U'A', U'#', 10}, {U'B', U'B', 10}, {U'C', U'B', 11},
    };
    for (const Entry& e : table) {
        if (e.letter == letter && e.accidental == accidental) return e.value;
    }
    return std::nullopt;
}

// Sees characters before any case folding, hence both 'b' and 'B' and both Unicode signs.
bool is_accidental(char32_t c) noexcept {
    return c == U'#' || c == U'b' || c == U'B' || c == flat_sign || c == sharp_sign;
}

}  // namespace

// The remainder keeps the index in range, so 12 reads as "C"; callers must test for a missing bass
// themselves.
std::string_view sharp_note_name(std::uint8_t pitch_class) noexcept { return sharp_names[pitch_class % 12]; }

std::expected<std::uint8_t, ChordParseError> parse_note_name(std::string_view text) {
    std::vector<char32_t> upper = base_core::text::decode_utf8(base_core::text::trim_white_space(text));
    for (char32_t& c : upper) {
        c = c == flat_sign ? U'B' : c == sharp_sign ? U'#' : ascii_upper(c);
    }
    std::optional<std::uint8_t> value;
    if (upper.size() == 1) value = letter_value(upper[0]);
    // Other lengths leave the value empty, so "" and "Bbb" end as InvalidNote.
    if (upper.size() == 2) value = two_character_name(upper[0], upper[1]);
    if (!value) return std::unexpected(ChordParseError{ChordParseError::Kind::InvalidNote, std::string(text)});
    return *value;
}

std::expected<ChordRoot, ChordParseError> split_chord_root(std::string_view text) {
    const std::string_view trimmed = base_core::text::trim_white_space(text);
    if (trimmed.empty()) return std::unexpected(ChordParseError{ChordParseError::Kind::Empty, std::string(text)});
    // The cast keeps a non-ASCII byte within 0x80..0xFF, which letter_value rejects, so the
    // substr(1) below never cuts into a character.
    if (!letter_value(ascii_upper(static_cast<unsigned char>(trimmed[0])))) {
        return std::unexpected(ChordParseError{ChordParseError::Kind::InvalidNote, std::string(trimmed)});
    }
    // The letter is ASCII; one accidental of one or three bytes may follow.
    std::size_t root_length = 1;
    const std::string_view after = trimmed.substr(1);
    const std::vector<char32_t> next = base_core::text::decode_utf8(after.substr(0, std::min<std::size_t>(3, after.size())));
    // Looks at the first code point alone, so "Abb" splits into "Ab" and "b".
    if (!next.empty() && is_accidental(next[0])) {
        std::string encoded;
        base_core::text::append_utf8(encoded, next[0]);
        root_length += encoded.size();
    }
    return ChordRoot{std::string(trimmed.substr(0, root_length)), std::string(trimmed.substr(root_length))};
}

}  // namespace harmony_core::note::pitch
