/*
 * Checks the reading of chord text in stages, from single notes and root splitting to whole chord
 * names, and then the dictionary and the suffix tables behind them. Most tests run a table of
 * cases through one loop and print the input on failure, so a broken row can be found. Pitch
 * classes count from C as 0, a bass of 12 means no bass, and tones are semitones above the root.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "harmony-core/note/chord_name.hpp"

namespace {

using namespace harmony_core::note::pitch;
using Kind = ChordParseError::Kind;
using Tones = std::vector<std::uint8_t>;

TEST(NoteName, ParsesSingleNoteNames) {
    struct Case {
        std::string_view text;
        int value;  // -1: invalid
    };
    // Case does not matter, so "bb" and "BB" are both B flat: the first character is the letter
    // and the second the accidental. "Bbb" and "C##" fail because one accidental is the limit, and
    // "C#m" because nothing may follow the note.
    const Case cases[] = {
        {"C", 0},     {"c", 0},      {" g ", 7},  {"B", 11},     {"Bb", 10},  {"bb", 10}, {"B\u266D", 10},
        {"BB", 10},   {"B#", 0},     {"E#", 5},   {"Fb", 4},     {"Cb", 11},  {"C\u266F", 1},
        {"Db", 1},    {"", -1},      {"H", -1},   {"Bbb", -1},   {"C##", -1}, {"Cx", -1}, {"C#m", -1},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_note_name(c.text);
        if (c.value < 0) {
            // Must come before error(), which is undefined on an expected that holds a value.
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), (ChordParseError{Kind::InvalidNote, std::string(c.text)}));
        } else {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, c.value) << c.text;
        }
    }
}

// The root keeps its written case and sign, and the remainder keeps a leading space, as in " m". A
// second accidental belongs to the remainder.
TEST(NoteName, SplitsRootWithOneAccidental) {
    EXPECT_EQ(split_chord_root(" Bbmaj7"), (ChordRoot{"Bb", "maj7"}));
    EXPECT_EQ(split_chord_root("C\u266F m"), (ChordRoot{"C\u266F", " m"}));
    EXPECT_EQ(split_chord_root("Abb"), (ChordRoot{"Ab", "b"}));
    EXPECT_EQ(split_chord_root("d"), (ChordRoot{"d", ""}));
    // Empty quotes the text as given, blanks included, while InvalidNote on the next line quotes
    // the trimmed text.
    EXPECT_EQ(split_chord_root("  ").error(), (ChordParseError{Kind::Empty, "  "}));
    EXPECT_EQ(split_chord_root(" n.c.").error(), (ChordParseError{Kind::InvalidNote, "n.c."}));
}

TEST(NoteName, SharpSpellings) {
    const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (std::uint8_t pc = 0; pc < 12; ++pc) EXPECT_EQ(sharp_note_name(pc), names[pc]);
}

// One expected parse: the input text, then the normalized name and its parts. Tones are measured
// from the root, not from the bass, and may pass the octave, as 14 does for a ninth.
struct ChordCase {
    std::string_view text;
    std::string name;
    std::uint8_t root;
    std::uint8_t bass;
    ChordQuality quality;
    Tones tones;
};

// Different spellings must meet in one name: flats come out as sharps ("Bb7" is "A#7", root 10)
// and aliases as one suffix. Letter case counts in the quality, where "CM6" is major and "Cm6" is
// minor.
TEST(ParseChordName, ReadsAliasesSlashChordsAndFlats) {
    using Q = ChordQuality;
    // A slash may belong to the suffix: "C6/9" has no bass, while "C6/9/E" has bass 4 and the same
    // tones. An explicit bass on the root is kept here, so "C/C" has bass 0, not 12;
    // chord_with_bass drops such a bass.
    const ChordCase cases[] = {
        {"C", "C", 0, 12, Q::Major, {0, 4, 7}},
        {"Bb7", "A#7", 10, 12, Q::Dominant7, {0, 4, 7, 10}},
        {"E#m", "Fm", 5, 12, Q::Minor, {0, 3, 7}},
        {"Cb", "B", 11, 12, Q::Major, {0, 4, 7}},
        {"C/C", "C/C", 0, 0, Q::Major, {0, 4, 7}},
        {"Am7/G", "Am7/G", 9, 7, Q::Minor7, {0, 3, 7, 10}},
        {"Am7 / G", "Am7/G", 9, 7, Q::Minor7, {0, 3, 7, 10}},
        {"Bbmaj7", "A#maj7", 10, 12, Q::Major7, {0, 4, 7, 11}},
        {"F#m7b5", "F#m7b5", 6, 12, Q::HalfDiminished7, {0, 3, 6, 10}},
        {"E\u00B07", "Edim7", 4, 12, Q::Diminished7, {0, 3, 6, 9}},
        {"G\u00F8", "Gm7b5", 7, 12, Q::HalfDiminished7, {0, 3, 6, 10}},
        {"C\u03947", "Cmaj7", 0, 12, Q::Major7, {0, 4, 7, 11}},
        {"Dm\u25B37", "DmMaj7", 2, 12, Q::MinorMajor7, {0, 3, 7, 11}},
        {"CM", "C", 0, 12, Q::Major, {0, 4, 7}},
        {"CM6", "C6", 0, 12, Q::Major6, {0, 4, 7, 9}},
        {"Cm6", "Cm6", 0, 12, Q::Minor6, {0, 3, 7, 9}},
        {"CMAJ7", "Cmaj7", 0, 12, Q::Major7, {0, 4, 7, 11}},
        {"CM9", "Cmaj9", 0, 12, Q::Major9, {0, 4, 7, 11, 14}},
        {"cminor9", "Cm9", 0, 12, Q::Minor9, {0, 3, 7, 10, 14}},
        {"Gsus", "Gsus4", 7, 12, Q::Sus4, {0, 5, 7}},
        {"G sus7", "G7sus4", 7, 12, Q::SevenSus4, {0, 5, 7, 10}},
        {"A+", "Aaug", 9, 12, Q::Augmented, {0, 4, 8}},
        {"Bhalf-dim", "Bm7b5", 11, 12, Q::HalfDiminished7, {0, 3, 6, 10}},
        {"D\u266D maj", "C#", 1, 12, Q::Major, {0, 4, 7}},
        // Dictionary fallbacks: the quality is the nearest of the 21.
        {"Cmaj7(#11)", "Cmaj7#11", 0, 12, Q::Major7, {0, 4, 7, 11, 18}},
        {"Am(maj7)", "AmMaj7", 9, 12, Q::MinorMajor7, {0, 3, 7, 11}},
        {"C9sus", "C9sus4", 0, 12, Q::SevenSus4, {0, 5, 7, 10, 14}},
        {"C6/9", "C6/9", 0, 12, Q::Major, {0, 4, 7, 9, 14}},
        {"C6/9/E", "C6/9/E", 0, 4, Q::Major, {0, 4, 7, 9, 14}},
        {"C69", "C6/9", 0, 12, Q::Major, {0, 4, 7, 9, 14}},
        {"Dm11", "Dm11", 2, 12, Q::Minor7, {0, 3, 7, 10, 14, 17}},
        {"G13sus4", "G13sus4", 7, 12, Q::SevenSus4, {0, 5, 7, 10, 14, 21}},
        {"E7#9", "E7#9", 4, 12, Q::Dominant7, {0, 4, 7, 10, 15}},
        {"E7\u266F9", "E7#9", 4, 12, Q::Dominant7, {0, 4, 7, 10, 15}},
        {"C5", "C5", 0, 12, Q::Major, {0, 7}},
        {"C-7", "Cm7", 0, 12, Q::Minor7, {0, 3, 7, 10}},
        {"F^7", "Fmaj7", 5, 12, Q::Major7, {0, 4, 7, 11}},
        {"Bh7", "Bm7b5", 11, 12, Q::HalfDiminished7, {0, 3, 6, 10}},
        {"Co7", "Cdim7", 0, 12, Q::Diminished7, {0, 3, 6, 9}},
        {"Cmb6", "Cmb6", 0, 12, Q::Minor, {0, 3, 7, 8}},
        {"Bbmaj7/D", "A#maj7/D", 10, 2, Q::Major7, {0, 4, 7, 11}},
        {"C7alt", "C7alt", 0, 12, Q::Dominant7, {0, 4, 6, 8, 10, 13, 15}},
        {"Cmajadd4", "Cadd11", 0, 12, Q::Major, {0, 4, 7, 17}},
        {"Cm11b5", "Cm11b5", 0, 12, Q::HalfDiminished7, {0, 3, 6, 10, 14, 17}},
    };
    for (const ChordCase& c : cases) {
        const auto parsed = parse_chord_name(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // ParsedChord takes its fields in another order than ChordCase. Root and bass have the
        // same type, so swapping them would still compile.
        EXPECT_EQ(*parsed, (ParsedChord{c.name, c.tones, c.root, c.bass, c.quality})) << c.text;
    }
}

// The kind tells how far parsing got. Blank input is Empty with an empty text, a bad first letter
// is InvalidNote with the whole name, and an unmatched remainder is UnknownQuality with the
// remainder alone. "C7/X" therefore quotes "7/X", without the root.
TEST(ParseChordName, InvalidNamesAndTheirErrors) {
    struct Case {
        std::string_view text;
        ChordParseError error;
    };
    const Case cases[] = {
        {"", {Kind::Empty, ""}},
        {"  ", {Kind::Empty, ""}},
        {"N", {Kind::InvalidNote, "N"}},
        {"n.c.", {Kind::InvalidNote, "n.c."}},
        {"H7", {Kind::InvalidNote, "H7"}},
        {"C\u0394", {Kind::UnknownQuality, "\u0394"}},
        {"Abb", {Kind::UnknownQuality, "b"}},
        {"C7/X", {Kind::UnknownQuality, "7/X"}},
        {"Cmaj13b", {Kind::UnknownQuality, "maj13b"}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_chord_name(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

// A suffix identifies its entry, so a duplicate makes insert return false in second. Each entry
// must also start with the root, tone 0.
TEST(ParseExtendedChord, DictionaryHoldsEachSuffixOnce) {
    const auto dictionary = chord_type_dictionary();
    // The exact count is pinned, so adding or removing an entry means changing this number too.
    EXPECT_EQ(dictionary.size(), 81u);
    std::set<std::string_view> suffixes;
    for (const ChordType& t : dictionary) {
        EXPECT_TRUE(suffixes.insert(t.suffix).second) << t.suffix;
        // Stops the test before tones[0] could read an empty list.
        ASSERT_FALSE(t.tones.empty());
        EXPECT_EQ(t.tones[0], 0) << t.suffix;
    }
    // Parentheses, comma and space vanish from the suffix, so "(7b9, #11)" matches the entry
    // "7b9#11".
    const auto parsed = parse_extended_chord("Bb(7b9, #11)");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "A#7b9#11");
    EXPECT_EQ(parsed->type.suffix, "7b9#11");
    EXPECT_EQ(parsed->root, 10);
    EXPECT_EQ(parsed->bass, 12);
}

// Degree suffixes are coarser than name suffixes: m7, mMaj7, m6 and m9 all shorten to "m", and
// dim7 to "dim", but m7b5 and 13 stay whole. Chords with different names can thus share one degree
// label.
TEST(ChordQualityTable, SuffixesAndDegreeSuffixes) {
    struct Row {
        ChordQuality quality;
        std::string_view suffix, degree;
    };
    using Q = ChordQuality;
    const Row rows[] = {
        {Q::Minor7, "m7", "m"},     {Q::MinorMajor7, "mMaj7", "m"}, {Q::Minor6, "m6", "m"},
        {Q::Minor9, "m9", "m"},     {Q::Diminished7, "dim7", "dim"}, {Q::HalfDiminished7, "m7b5", "m7b5"},
        {Q::Dominant13, "13", "13"}, {Q::Major, "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(quality_suffix(r.quality), r.suffix);
        EXPECT_EQ(degree_suffix(r.quality), r.degree);
    }
    // Begin and end come from separate calls, so quality_tones must return a view of the same
    // storage each time.
    EXPECT_EQ(std::vector<std::uint8_t>(quality_tones(Q::Dominant13).begin(), quality_tones(Q::Dominant13).end()),
              (Tones{0, 4, 7, 10, 14, 17, 21}));
    EXPECT_EQ(template_suffix(TemplateQuality::Diminished), "dim");
    EXPECT_EQ(template_suffix(TemplateQuality::Minor7), "m7");
    // An empty suffix does not identify NoChord, as a major triad has none either; chord_with_bass
    // has to test the quality itself.
    EXPECT_EQ(template_suffix(TemplateQuality::NoChord), "");
}

}  // namespace
