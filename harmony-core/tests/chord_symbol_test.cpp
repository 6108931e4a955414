/*
 * Pins the text of recognised chords in both notations, letter names and scale degrees, and the
 * clean-up of degree labels. Expected labels are written out as literals, so a change to a degree
 * row or a suffix shows up here. A bass of 12 stands for no bass throughout.
 */
#include <gtest/gtest.h>

#include "harmony-core/note/chord_name.hpp"
#include "harmony-core/note/chord_symbol.hpp"

namespace {

using namespace harmony_core::note::pitch;
using Q = ChordQuality;
using T = TemplateQuality;

// A bass equal to the root and a bass of 12 both leave out the slash. NoChord gives no name at
// all, not a bare root.
TEST(ChordWithBass, NamesRecognisedChords) {
    EXPECT_EQ(chord_with_bass(9, T::Minor7, 7), "Am7/G");
    EXPECT_EQ(chord_with_bass(0, T::Major, 0), "C");
    EXPECT_EQ(chord_with_bass(1, T::Diminished7, 12), "C#dim7");
    EXPECT_EQ(chord_with_bass(10, T::Dominant7, 2), "A#7/D");
    EXPECT_EQ(chord_with_bass(0, T::NoChord, 12), std::nullopt);
}

TEST(ChordSymbol, DegreeLabelsInMajorAndMinorKeys) {
    struct Case {
        std::uint8_t root, bass;
        ChordQuality quality;
        std::uint8_t tonic;
        bool minor;
        const char* label;
    };
    // Third row: root 4 over tonic 9 is -5, which wraps to 7, so "5" plus the suffix "7" makes
    // "57". Bass 8 is -1, which wraps to 11, "#7" in the minor row.
    const Case cases[] = {
        {7, 12, Q::Dominant7, 0, false, "57"},
        {9, 12, Q::Minor7, 0, false, "6m"},
        {4, 8, Q::Dominant7, 9, true, "57/#7"},
        {10, 12, Q::Major7, 0, false, "b7maj7"},
        {0, 0, Q::Major, 0, false, "1"},           // bass on the root: no slash part
        {0, 4, Q::Major, 0, false, "1/3"},
        {0, 3, Q::Minor, 9, true, "3m/#4"},        // minor row: interval 3 is "3", 6 is "#4"
        {5, 12, Q::Minor6, 9, true, "6m"},         // interval 8 is "6"
        {6, 12, Q::Major, 9, true, "b7"},          // interval 9 is "b7", not "#6"
        {7, 12, Q::Diminished7, 9, true, "7dim"},  // interval 10 is "7"
        {2, 12, Q::Minor9, 0, false, "2m"},
        {11, 12, Q::HalfDiminished7, 0, false, "7m7b5"},
        {3, 12, Q::Major, 0, false, "b3"},
        {8, 12, Q::Major, 9, true, "#7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chord_symbol(c.root, c.bass, c.quality, c.tonic, c.minor, 0), c.label) << c.label;
        // Root, bass and tonic shift together, so the label must not change. The values include
        // both ends of int8_t and shifts beyond an octave, which drive the sums below zero and far
        // above 12.
        for (int t : {-128, -13, -1, 5, 11, 127}) {
            EXPECT_EQ(chord_symbol(c.root, c.bass, c.quality, c.tonic, c.minor, static_cast<std::int8_t>(t)), c.label)
                << c.label << " transposed by " << t;
        }
    }
}

TEST(NormalizeDegreeLabel, KeepsDegreesAndDropsOwnBass) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"57", "57"},          {"b7maj7", "b7maj7"}, {"5/5", "5"},           {"b3/b", "b3"},
        {"\u266F4m", "#4m"},   {"\u266D7/\u266D", "b7"}, {"1/3", "1/3"},     {"5/55", "5/55"},
        {"8", std::nullopt},   {"##4", std::nullopt}, {"m7", std::nullopt},  {"", std::nullopt},
        {"1 UnKnown", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_degree_label(c.in), c.out) << c.in;
}

}  // namespace

namespace {

TEST(ScaleDegreeLabel, MajorAndMinorRows) {
    using harmony_core::note::pitch::scale_degree_label;
    const char* major[] = {"1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7"};
    const char* minor[] = {"1", "b2", "2", "3", "#3", "4", "#4", "5", "6", "b7", "7", "#7"};
    for (std::uint8_t i = 0; i < 12; ++i) {
        EXPECT_EQ(scale_degree_label(i, false), major[i]);
        EXPECT_EQ(scale_degree_label(i, true), minor[i]);
        // Two octaves up must wrap to the same label; the largest value, 35, still fits in
        // uint8_t.
        EXPECT_EQ(scale_degree_label(static_cast<std::uint8_t>(i + 24), true), minor[i]);
    }
}

}  // namespace
