/*
 * Answers questions about chord qualities from constant tables indexed by the enum's numeric
 * value. ChordQuality and TemplateQuality number the same chords differently, so each has its own
 * table and a value must not be cast from one to the other: 2 is Dominant7 in the first and
 * Diminished in the second. The returned views refer to static data and stay valid.
 */
#include "harmony-core/note/chord_quality.hpp"

#include <array>
#include <cstddef>

namespace harmony_core::note::pitch {
namespace {

struct QualityRow {
    std::string_view suffix;
    std::string_view degree;
    std::span<const std::uint8_t> tones;
};

constexpr std::uint8_t major[] = {0, 4, 7};
constexpr std::uint8_t minor[] = {0, 3, 7};
constexpr std::uint8_t dom7[] = {0, 4, 7, 10};
constexpr std::uint8_t maj7[] = {0, 4, 7, 11};
constexpr std::uint8_t min7[] = {0, 3, 7, 10};
constexpr std::uint8_t min_maj7[] = {0, 3, 7, 11};
constexpr std::uint8_t half_dim7[] = {0, 3, 6, 10};
constexpr std::uint8_t dim7[] = {0, 3, 6, 9};
constexpr std::uint8_t dim[] = {0, 3, 6};
constexpr std::uint8_t aug[] = {0, 4, 8};
constexpr std::uint8_t sus2[] = {0, 2, 7};
constexpr std::uint8_t sus4[] = {0, 5, 7};
constexpr std::uint8_t seven_sus4[] = {0, 5, 7, 10};
// The ninth is stored as 14, an octave above the 2 of sus2. Code that compares tone lists depends
// on this form.
constexpr std::uint8_t add9[] = {0, 4, 7, 14};
constexpr std::uint8_t maj6[] = {0, 4, 7, 9};
constexpr std::uint8_t min6[] = {0, 3, 7, 9};
constexpr std::uint8_t dom9[] = {0, 4, 7, 10, 14};
constexpr std::uint8_t maj9[] = {0, 4, 7, 11, 14};
constexpr std::uint8_t min9[] = {0, 3, 7, 10, 14};
constexpr std::uint8_t dom11[] = {0, 4, 7, 10, 14, 17};
constexpr std::uint8_t dom13[] = {0, 4, 7, 10, 14, 17, 21};

// Rows must stay in ChordQuality order: Minor7 has the value 4 and so reads the fifth row. Several
// rows share the degree text "m", so a degree suffix cannot be turned back into one quality.
constexpr std::array<QualityRow, chord_quality_count> rows{{
    {"", "", major},
    {"m", "m", minor},
    {"7", "7", dom7},
    {"maj7", "maj7", maj7},
    {"m7", "m", min7},
    {"mMaj7", "m", min_maj7},
    {"m7b5", "m7b5", half_dim7},
    {"dim7", "dim", dim7},
    {"dim", "dim", dim},
    {"aug", "aug", aug},
    {"sus2", "sus2", sus2},
    {"sus4", "sus4", sus4},
    {"7sus4", "7sus4", seven_sus4},
    {"add9", "add9", add9},
    {"6", "6", maj6},
    {"m6", "m", min6},
    {"9", "9", dom9},
    {"maj9", "maj9", maj9},
    {"m9", "m", min9},
    {"11", "11", dom11},
    {"13", "13", dom13},
}};

// Follows TemplateQuality and leaves out NoChord, whose value 21 lies just past the end.
constexpr std::array<std::string_view, 21> template_suffixes{
    "", "m", "dim", "dim7", "m7b5", "aug", "sus2", "sus4", "7sus4", "7", "maj7",
    "m7", "mMaj7", "add9", "6", "m6", "9", "maj9", "m9", "11", "13"};

// A value outside the enum, for instance from a cast integer, falls back to the Major row instead
// of reading past the table.
const QualityRow& row(ChordQuality quality) noexcept {
    const auto index = static_cast<std::size_t>(quality);
    return rows[index < rows.size() ? index : 0];
}

}  // namespace

std::span<const std::uint8_t> quality_tones(ChordQuality quality) noexcept { return row(quality).tones; }

std::string_view quality_suffix(ChordQuality quality) noexcept { return row(quality).suffix; }

std::string_view degree_suffix(ChordQuality quality) noexcept { return row(quality).degree; }

// NoChord gets an empty suffix through the range check, but Major's is empty too, so callers must
// test for NoChord itself.
std::string_view template_suffix(TemplateQuality quality) noexcept {
    const auto index = static_cast<std::size_t>(quality);
    return index < template_suffixes.size() ? template_suffixes[index] : std::string_view{};
}

}  // namespace harmony_core::note::pitch
