/*
 * Checks how timed notes and chords become numbered measures with positions counted in beats. Most
 * tests take a 4/4 request at 120 BPM, change one setting and build a document from lists of
 * notes, one list per string. At that tempo a beat lasts 500 ms and a measure 2000 ms, which is
 * the basis for the times and positions expected below. Grid snapping is tested both through the
 * builder and directly on measures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engrave-core/tab/bass/convert.hpp"

namespace {

using namespace engrave_core::tab::bass;

TabExportRequest request_4_4() {
    TabExportRequest r;
    r.time_signature = "4/4";
    r.tuning = {{4, 1}, {9, 1}, {2, 2}, {7, 2}};
    r.tempo = 120.0f;
    return r;
}

// Records a failed build as a test failure and returns a default document in its place, so the
// calling test carries on. Tests that expect an error call build_bass_tab themselves.
BassTabDocument build(const std::vector<std::vector<TabSourceNote>>& notes, const TabExportRequest& r) {
    auto doc = build_bass_tab(notes, r);
    EXPECT_TRUE(doc.has_value());
    return doc.value_or(BassTabDocument{});
}

TEST(BuildBassTab, NoNotesGivesOneMeasureKeepingEarlyChordsOnly) {
    TabExportRequest r = request_4_4();
    // With no notes there is one measure, covering 0 to 1999 ms: "A" at 1999 is kept and "D" at
    // 2000 is dropped. The blank name is dropped as well, and "Nm" counts as a chord name, not as
    // the no-chord mark "N".
    r.chords = {{"Em", 0}, {" N ", 100}, {"Nm", 500}, {"A", 1999}, {"D", 2000}, {"  ", 10}};
    const BassTabDocument doc = build({{}, {}, {}, {}}, r);
    ASSERT_EQ(doc.measures.size(), 1u);
    EXPECT_EQ(doc.measures[0].number, 1);
    // " N " stays only as the mark where Em stops.
    ASSERT_EQ(doc.measures[0].chords.size(), 4u);
    EXPECT_EQ(doc.measures[0].chords[0].name, "Em");
    EXPECT_EQ(doc.measures[0].chords[1].name, "N");
    EXPECT_EQ(doc.measures[0].chords[2].name, "Nm");
    EXPECT_EQ(doc.measures[0].chords[3].name, "A");
    EXPECT_FALSE(doc.subtitle);
}

TEST(BuildBassTab, TempoFallbacksAndClamp) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A missing, zero, negative, NaN or infinite tempo falls back to 120. Other values are held
    // between 20 and 300.
    const std::vector<std::pair<std::optional<float>, float>> cases = {
        {std::nullopt, 120}, {0.0f, 120}, {-5.0f, 120}, {nan, 120}, {inf, 120}, {10.0f, 20}, {500.0f, 300}, {93.0f, 93}};
    for (const auto& [tempo, expected] : cases) {
        TabExportRequest r = request_4_4();
        r.tempo = tempo;
        EXPECT_EQ(build({}, r).tempo, expected);
    }
}

TEST(BuildBassTab, TimeSignatureTexts) {
    // Small misfits are clamped: 0 beats become 1, 20 become 16, and a unit of 0 becomes 1. Text
    // that can't be read falls back to 4, for one half alone where possible, so "7/x" is 7/4. A
    // second slash rejects the whole text, and 256 beats fall back to 4 instead of being held at
    // 16.
    const std::vector<std::tuple<const char*, int, int>> cases = {
        {"3/4", 3, 4}, {"0/4", 1, 4},   {"20/4", 16, 4}, {"4", 4, 4},     {"6/8/2", 4, 4}, {" 6 / 8 ", 6, 8},
        {"+3/4", 3, 4}, {"-3/4", 4, 4}, {"a/4", 4, 4},   {"7/x", 7, 4},   {"/", 4, 4},     {"256/4", 4, 4},
        {"+/4", 4, 4},  {"3/0", 3, 1}};
    for (const auto& [text, top, unit] : cases) {
        TabExportRequest r = request_4_4();
        r.time_signature = text;
        const BassTabDocument doc = build({}, r);
        EXPECT_EQ(doc.beats_per_measure, top) << text;
        EXPECT_EQ(doc.beat_unit, unit) << text;
    }
}

TEST(BuildBassTab, GridClamp) {
    // A positive grid is held between 0.0625 and 1 beat; zero or a negative value turns quantizing
    // off and leaves the field empty.
    const std::vector<std::pair<float, std::optional<float>>> cases = {
        {0.03f, 0.0625f}, {2.0f, 1.0f}, {0.0f, std::nullopt}, {-1.0f, std::nullopt}, {0.5f, 0.5f}};
    for (const auto& [grid, expected] : cases) {
        TabExportRequest r = request_4_4();
        r.quantize_grid = grid;
        EXPECT_EQ(build({}, r).quantize_grid, expected) << grid;
    }
}

TEST(BuildBassTab, ShortNoteMinimumAndGridStep) {
    TabExportRequest r = request_4_4();
    // 10 ms is 0.02 beats. Without a grid the note is raised to 0.0625 beats, and with one it gets
    // a full grid step.
    EXPECT_FLOAT_EQ(build({{{0, 10, 3, 8}}}, r).measures[0].notes[0].duration, 0.0625f);
    r.quantize_grid = 0.25f;
    EXPECT_FLOAT_EQ(build({{{0, 10, 3, 8}}}, r).measures[0].notes[0].duration, 0.25f);
}

TEST(BuildBassTab, MeasurePlacementAndLongNotes) {
    TabExportRequest r = request_4_4();
    // 500 ms per beat: 2000 ms is beat 4 -> measure 2; 1500 ms + 3000 ms is a 6-beat note from beat 3.
    // Measure 3, which only the long note's tail reaches, is not made.
    const BassTabDocument doc = build({{{2000, 500, 5, 8}}, {}, {}, {{1500, 3000, 7, 8}}}, r);
    ASSERT_EQ(doc.measures.size(), 2u);
    ASSERT_EQ(doc.measures[0].notes.size(), 1u);
    EXPECT_FLOAT_EQ(doc.measures[0].notes[0].position, 3.0f);
    EXPECT_FLOAT_EQ(doc.measures[0].notes[0].duration, 6.0f);
    // String numbers run against the order of the lists: of four lists, the last is string 1 and
    // the first is string 4.
    EXPECT_EQ(doc.measures[0].notes[0].string_number, 1);
    ASSERT_EQ(doc.measures[1].notes.size(), 1u);
    EXPECT_FLOAT_EQ(doc.measures[1].notes[0].position, 0.0f);
    EXPECT_EQ(doc.measures[1].notes[0].string_number, 4);
}

// Chords print where they change; trailing measures hold a note onset or a chord change.
TEST(BuildBassTab, ChordChangesAndTheLastMeasure) {
    using Names = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<TabSourceNote> notes;  // one string; 500 ms beats, 2000 ms measures
        std::vector<TabChordRequest> chords;
        Names expected;  // chord names per measure
    };
    // A measure after the last onset is made only for a chord change that comes while a note still
    // rings. The note from 1500 to 2500 ms keeps "D" at 2000 and so makes measure 2, but a
    // repeated "A" or an "N" at 2000 makes none. Once the last note has ended, as at 500 ms in the
    // final case, later chords are dropped.
    const Case cases[] = {
        {"a chord repeated every beat is one change", {{0, 500, 0, 8}, {2000, 500, 0, 8}},
         {{"A", 0}, {"A", 500}, {"A", 1000}, {"A", 1500}, {"A", 2000}, {"D", 2500}, {"D", 3000}}, {{"A"}, {"D"}}},
        {"out of order, by time", {{0, 500, 0, 8}}, {{"E", 1000}, {"A", 0}, {"A", 500}}, {{"A", "E"}}},
        {"no chord between two alike keeps both, with the stop", {{0, 500, 0, 8}, {2000, 500, 0, 8}},
         {{"A", 0}, {"N", 1000}, {"A", 2000}}, {{"A", "N"}, {"A"}}},
        {"no chord at the start marks nothing", {{0, 500, 0, 8}}, {{"N", 0}, {"G", 500}}, {{"G"}}},
        {"a tail that rings 10 ms into the next measure adds none", {{0, 500, 0, 8}, {1500, 510, 0, 8}},
         {{"A", 0}, {"A", 2000}}, {{"A"}}},
        {"a chord change under the tail keeps its measure", {{0, 500, 0, 8}, {1500, 1000, 0, 8}},
         {{"A", 0}, {"D", 2000}}, {{"A"}, {"D"}}},
        {"no chord under the tail adds none", {{0, 500, 0, 8}, {1500, 1000, 0, 8}}, {{"A", 0}, {"N", 2000}}, {{"A"}}},
        {"chords past the last note are dropped", {{0, 500, 0, 8}}, {{"A", 0}, {"D", 2000}, {"E", 6000}}, {{"A"}}},
    };
    for (const Case& c : cases) {
        TabExportRequest r = request_4_4();
        r.chords = c.chords;
        const BassTabDocument doc = build({c.notes}, r);
        Names names;
        for (const TabMeasure& m : doc.measures) {
            // Adding an entry even for a measure without chords makes the comparison check the
            // number of measures too.
            names.emplace_back();
            for (const TabChord& chord : m.chords) names.back().push_back(chord.name);
        }
        EXPECT_EQ(names, c.expected) << c.name;
    }
}

TEST(BuildBassTab, EqualStartsKeepHigherStringFirstAndDuplicates) {
    TabExportRequest r = request_4_4();
    // The two notes of the first list share a start and a string, and both survive in input order.
    // With two lists, the first is string 2, which comes before string 1.
    const BassTabDocument doc = build({{{0, 500, 1, 8}, {0, 500, 2, 8}}, {{0, 500, 3, 8}}}, r);
    ASSERT_EQ(doc.measures[0].notes.size(), 3u);
    EXPECT_EQ(doc.measures[0].notes[0].string_number, 2);
    EXPECT_EQ(doc.measures[0].notes[0].fret, 1);
    EXPECT_EQ(doc.measures[0].notes[1].fret, 2);
    EXPECT_EQ(doc.measures[0].notes[2].string_number, 1);
}

TEST(BuildBassTab, HugeNoteTimeFailsInsteadOfAllocating) {
    TabExportRequest r = request_4_4();
    // At 2000 ms a measure, this start would need about 9.2 quadrillion measures, so the builder
    // has to return an error before making them.
    auto doc = build_bass_tab(std::vector<std::vector<TabSourceNote>>{{{std::numeric_limits<std::uint64_t>::max(), 1, 0, 8}}}, r);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().message, "the notes run past measure 20000, the most a tab can hold.");
    // The last measure that fits is fine: 20000 measures of 2 s each at 120 BPM.
    auto ok = build_bass_tab(std::vector<std::vector<TabSourceNote>>{{{39'999'000, 500, 0, 8}}}, r);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->measures.size(), 20000u);
}

TEST(SnapMeasuresToGrid, ClampsToLastGridStepOfMeasure) {
    std::vector<TabMeasure> measures(1);
    measures[0].notes = {TabNote{3.9f, 0.1f, 1, 0, 8}, TabNote{1.13f, 0.3f, 1, 0, 8}};
    measures[0].chords = {TabChord{"E", 4.0f}};
    // With a 0.25 grid, 3.9 would round to 4.0, which is already the next measure, so it is held
    // at the last step, 3.75; the chord at 4.0 likewise. 1.13 rounds to 1.25. Durations round too,
    // 0.3 to 0.25, but not below one step, so 0.1 becomes 0.25 rather than 0.
    snap_measures_to_grid(measures, 0.25f, 4);
    EXPECT_FLOAT_EQ(measures[0].notes[0].position, 3.75f);
    EXPECT_FLOAT_EQ(measures[0].notes[0].duration, 0.25f);
    EXPECT_FLOAT_EQ(measures[0].notes[1].position, 1.25f);
    EXPECT_FLOAT_EQ(measures[0].notes[1].duration, 0.25f);
    EXPECT_FLOAT_EQ(measures[0].chords[0].position, 3.75f);
}

}  // namespace

namespace {

// Measure 1 begins at the grid origin; notes before it fill pickup measures numbered 0, -1, ...
TEST(BuildBassTab, GridOriginAndPickupMeasures) {
    struct Case {
        const char* name;
        // Time in ms at which measure 1 begins.
        std::uint64_t origin;
        std::vector<std::uint64_t> starts;  // ms, 500 ms beats
        std::vector<std::int32_t> numbers;  // the measures made
        std::vector<std::pair<std::int32_t, float>> placed;  // each note's measure and position
    };
    // Positions count from the origin. With the origin at 3000 ms, a note at 0 is 6 beats early;
    // measure -1 spans beats -8 to -4, so the note sits at position 2 in it. A silent lead-in
    // makes no pickup measure, since no note falls there. The note at 990 is 0.02 beats early and
    // rounds to the downbeat of measure 1 instead of opening measure 0.
    const Case cases[] = {
        {"no origin", 0, {0, 2000}, {1, 2}, {{1, 0}, {2, 0}}},
        {"silent lead-in", 1000, {1000, 1500, 3000}, {1, 2}, {{1, 0}, {1, 1}, {2, 0}}},
        {"one-beat pickup", 500, {0, 500, 2500}, {0, 1, 2}, {{0, 3}, {1, 0}, {2, 0}}},
        {"two-beat pickup", 1000, {0, 500, 1000}, {0, 1}, {{0, 2}, {0, 3}, {1, 0}}},
        {"a bar and more before", 3000, {0, 1000, 3000}, {-1, 0, 1}, {{-1, 2}, {0, 0}, {1, 0}}},
        {"just before the downbeat snaps onto it", 1000, {990}, {1}, {{1, 0}}},
    };
    for (const Case& c : cases) {
        TabExportRequest r = request_4_4();
        r.quantize_grid = 0.25f;
        r.grid_origin_ms = c.origin;
        // In the case without an origin both chords fall at 0 ms. Both are kept in input order, so
        // "C" is still first and "G" last.
        r.chords = {{"C", 0}, {"G", c.origin}};
        std::vector<TabSourceNote> string;
        for (const std::uint64_t s : c.starts) string.push_back({s, 400, 3, 8});
        const BassTabDocument doc = build({{}, {}, {}, string}, r);
        std::vector<std::int32_t> numbers;
        std::vector<std::pair<std::int32_t, float>> placed;
        for (const TabMeasure& m : doc.measures) {
            numbers.push_back(m.number);
            for (const TabNote& n : m.notes) placed.emplace_back(m.number, n.position);
        }
        EXPECT_EQ(numbers, c.numbers) << c.name;
        EXPECT_EQ(placed, c.placed) << c.name;
        // The chord at the origin opens measure 1; one at 0 ms lands in the first measure made.
        const auto one = std::find_if(doc.measures.begin(), doc.measures.end(), [](const TabMeasure& m) { return m.number == 1; });
        ASSERT_NE(one, doc.measures.end()) << c.name;
        ASSERT_FALSE(one->chords.empty()) << c.name;
        EXPECT_EQ(one->chords.back().name, "G") << c.name;
        EXPECT_EQ(one->chords.back().position, 0.0f) << c.name;
        EXPECT_EQ(doc.measures.front().chords.front().name, "C") << c.name;
    }
}

}  // namespace
