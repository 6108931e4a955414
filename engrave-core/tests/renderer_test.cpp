/*
 * Checks how a tab document is drawn, by reading back the PDF operations that the page writer
 * collects. Helpers pull strokes and texts out of the operation list, and the tests compare their
 * coordinates and contents. A writer keeps adding to its current page, so a test that draws
 * several figures clears the page or takes a new writer in between. Coordinates follow PDF, where
 * y grows upwards.
 */
#include <gtest/gtest.h>

#include "engrave-core/tab/bass/renderer.hpp"

namespace {

using namespace engrave_core::tab::bass;
using engrave_core::pdf::Operation;

BassTabDocument four_strings() {
    BassTabDocument doc;
    doc.tuning = {{4, 1}, {9, 1}, {2, 2}, {7, 2}};
    doc.tempo = 120.0f;
    return doc;
}

// Finds strokes by the exact line width set just before the path starts. Each result holds start
// x, start y, end x and end y, with the end taken from the operation after "m". The width is
// compared for equality, so it must be the same float the renderer writes.
std::vector<std::vector<float>> lines_of(const std::vector<Operation>& ops, float width) {
    std::vector<std::vector<float>> out;
    for (std::size_t i = 0; i + 4 < ops.size(); ++i) {
        if (ops[i].op == "w" && std::get<float>(ops[i].operands[0]) == width && ops[i + 1].op == "m") {
            out.push_back({std::get<float>(ops[i + 1].operands[0]), std::get<float>(ops[i + 1].operands[1]),
                           std::get<float>(ops[i + 2].operands[0]), std::get<float>(ops[i + 2].operands[1])});
        }
    }
    return out;
}

std::vector<std::string> texts_of(const std::vector<Operation>& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops) {
        if (op.op == "Tj") out.push_back(std::get<engrave_core::pdf::String>(op.operands[0]).bytes);
    }
    return out;
}

// Text runs drawn in one font and size, with their positions.
struct PlacedText {
    std::string text;
    float x, y;
};
// A font choice holds until the next "Tf", so in_font carries over between texts. A text counts
// only when its "Tj" directly follows the "Td" that gives its position.
std::vector<PlacedText> texts_in(const std::vector<Operation>& ops, std::string_view font, float size) {
    std::vector<PlacedText> out;
    bool in_font = false;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].op == "Tf")
            in_font = std::get<engrave_core::pdf::Name>(ops[i].operands[0]).value == font &&
                      std::get<float>(ops[i].operands[1]) == size;
        if (in_font && ops[i].op == "Td" && i + 1 < ops.size() && ops[i + 1].op == "Tj")
            out.push_back({std::get<engrave_core::pdf::String>(ops[i + 1].operands[0]).bytes,
                           std::get<float>(ops[i].operands[0]), std::get<float>(ops[i].operands[1])});
    }
    return out;
}

TEST(WinAnsi, ClassificationAndEncoding) {
    EXPECT_TRUE(is_win_ansi_text(""));
    EXPECT_TRUE(is_win_ansi_text("Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\xA6"));
    EXPECT_FALSE(is_win_ansi_text("\x7F"));
    EXPECT_FALSE(is_win_ansi_text("\xE4\xBD\xA0"));
    // Curly quotes and the bullet map to 0x93, 0x94 and 0x95, and a character outside the set
    // becomes "?". The literals are split because "a" after an escape would be read as another hex
    // digit.
    EXPECT_EQ(encode_win_ansi("\xE2\x80\x9C" "a\xE2\x80\x9D\xE2\x80\xA2\xE4\xBD\xA0\xC3\xA9"), "\x93" "a\x94\x95?\xE9");
}

TEST(HeaderLine, JoinsPartsWithMiddleDot) {
    BassTabDocument doc = four_strings();
    doc.key = "E minor";
    EXPECT_EQ(format_tab_header_line(doc),
              "Tuning E A D G   \xC2\xB7   Tempo 120 BPM   \xC2\xB7   4/4   \xC2\xB7   Key E minor");
    doc.tempo = 92.5f;  // halves go to even
    doc.key.reset();
    doc.beats_per_measure = 3;
    // A missing key or tempo also takes its separator away.
    EXPECT_EQ(format_tab_header_line(doc), "Tuning E A D G   \xC2\xB7   Tempo 92 BPM   \xC2\xB7   3/4");
    doc.tempo.reset();
    EXPECT_EQ(format_tab_header_line(doc), "Tuning E A D G   \xC2\xB7   3/4");
}

TEST(RenderRows, NotesBeyondTheStaffAreNotDrawnAndFretsStayInsideNarrowMeasures) {
    BassTabDocument doc = four_strings();
    TabMeasure m;
    // The staff has strings 1 to 4, so the notes on strings 5 and 0 (frets 7 and 9) must not
    // appear. The ghost note prints as "x" if its mark is set; the last note lies at beat 4.5 of a
    // four-beat measure, past the bar line.
    m.notes = {TabNote{0.0f, 1.0f, 4, 12, 8}, TabNote{0.0f, 1.0f, 5, 7, 8}, TabNote{0.0f, 1.0f, 0, 9, 8},
               TabNote{4.5f, 1.0f, 1, 10, static_cast<std::uint8_t>(TabMark::Ghost)}};
    doc.measures = {m};
    TabPageWriter writer(doc, std::nullopt);
    render_tab_rows(writer);
    const auto texts = texts_of(writer.current());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "7"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "9"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "x"), 1);
    // A fret centred past the bar line is pulled back inside the measure: 545 - 10.8 - 1.5.
    bool found = false;
    const auto& ops = writer.current();
    for (std::size_t i = 0; i + 1 < ops.size(); ++i) {
        if (ops[i].op == "Td" && ops[i + 1].op == "Tj" &&
            std::get<engrave_core::pdf::String>(ops[i + 1].operands[0]).bytes == "10") {
            EXPECT_FLOAT_EQ(std::get<float>(ops[i].operands[0]), 532.7f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // Only the first measure of the document shows the time signature.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "4"), 2);
}

TEST(Rhythm, KindsByShortestDuration) {
    // Each kind begins at its limit: 3.9 is still kind 1 and 0.49 already kind 4. NaN also ends up
    // as kind 4.
    const std::vector<std::pair<float, int>> cases = {{4.0f, 0}, {2.0f, 1}, {3.9f, 1}, {1.0f, 2},
                                                      {0.5f, 3}, {0.49f, 4}, {NAN, 4}};
    for (const auto& [d, kind] : cases) EXPECT_EQ(rhythm_kind(d), kind) << d;
}

TEST(Rhythm, OneMarkPerOnsetWithShortestDuration) {
    TabMeasure m;
    m.notes = {TabNote{1.0f, 1.0f, 1, 0, 8}, TabNote{1.0f, 0.25f, 2, 0, 8}, TabNote{1.0f, 0.5f, 9, 0, 8}};
    // The three notes start together and give one mark. The shortest lasts 0.25 beats, hence kind
    // 4, and the callback turns position 1.0 into x = 10.
    const auto marks = rhythm_marks(m, 4, [](float p) { return p * 10.0f; });
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].kind, 4);
    EXPECT_FLOAT_EQ(marks[0].x, 10.0f);
}

TEST(Rhythm, BeamsFlagsAndStubs) {
    BassTabDocument doc = four_strings();
    TabPageWriter writer(doc, std::nullopt);
    const float y = 100.0f;
    // Eighths at 1.0 and 1.5 share a beam; eighths at 1.5 and 2.0 get a flag each.
    draw_rhythm_line(writer, {{1.0f, 10, 3}, {1.5f, 20, 3}}, y);
    // The main beam lies 20 below y with width 2.2. Further down, the secondary beam lies 16 below
    // with width 1.8, and flags have width 1.2.
    EXPECT_EQ(lines_of(writer.current(), 2.2f), (std::vector<std::vector<float>>{{10, 80, 20, 80}}));
    writer.current().clear();
    // These eighths are also half a beat apart, but beat 2 begins between them, so no beam joins
    // them.
    draw_rhythm_line(writer, {{1.5f, 10, 3}, {2.0f, 20, 3}}, y);
    EXPECT_EQ(lines_of(writer.current(), 1.2f).size(), 2u);
    EXPECT_TRUE(lines_of(writer.current(), 2.2f).empty());
    writer.current().clear();
    // Sixteenth, sixteenth, eighth: a secondary beam from the first to the second mark.
    draw_rhythm_line(writer, {{0.0f, 10, 4}, {0.25f, 20, 4}, {0.5f, 30, 3}}, y);
    EXPECT_EQ(lines_of(writer.current(), 1.8f), (std::vector<std::vector<float>>{{10, 84, 20, 84}}));
    writer.current().clear();
    // Eighth then sixteenth: the last sixteenth gets a stub to the left.
    draw_rhythm_line(writer, {{0.0f, 10, 3}, {0.5f, 30, 4}}, y);
    // The stub starts at the mark's stem, x = 30, and runs 3.5 to the left, so its end x is
    // smaller than its start x.
    EXPECT_EQ(lines_of(writer.current(), 1.8f), (std::vector<std::vector<float>>{{30, 84, 26.5f, 84}}));
    writer.current().clear();
    // A whole note draws nothing.
    draw_rhythm_line(writer, {{0.0f, 10, 0}}, y);
    EXPECT_TRUE(writer.current().empty());
}

TEST(TitleBlock, CursorAndPlacement) {
    BassTabDocument doc = four_strings();
    doc.title = "T";
    TabPageWriter writer(doc, std::nullopt);
    render_tab_title_block(writer);
    EXPECT_FLOAT_EQ(writer.cursor, 741.0f);
    doc.subtitle = "S";
    TabPageWriter with_subtitle(doc, std::nullopt);
    render_tab_title_block(with_subtitle);
    // The subtitle moves the cursor 16 further down the page, from 741 to 725.
    EXPECT_FLOAT_EQ(with_subtitle.cursor, 725.0f);
}

TEST(RenderRows, ChordsPrintWhereTheyChangeAndAtEachSystemStart) {
    BassTabDocument doc = four_strings();
    // Nine sparse measures: rows of five and four.
    doc.measures.resize(9);
    for (std::size_t m = 0; m < 9; ++m) {
        doc.measures[m].number = static_cast<std::int32_t>(m + 1);
        doc.measures[m].notes = {TabNote{0.0f, 1.0f, 1, 3, 8}};
    }
    // Indexes are one below the bar numbers: index 2 is bar 3, and index 5, which has no chord of
    // its own, is bar 6.
    doc.measures[0].chords = {{"A", 0.0f}};
    doc.measures[1].chords = {{"A", 0.0f}, {"A", 2.0f}};      // no change
    doc.measures[2].chords = {{"D", 2.0f}, {"C", 2.0f}};      // one position: the last counts
    doc.measures[6].chords = {{"N", 0.0f}};                   // no chord from bar 7 on
    doc.measures[7].chords = {{"E", 1.0f}, {"E", 3.0f}};
    TabPageWriter writer(doc, std::nullopt);
    render_tab_rows(writer);
    std::vector<std::string> names;
    // Chord names are the texts set in F2 at 8.5, so this filter leaves out frets and measure
    // numbers.
    for (const auto& t : texts_in(writer.current(), "F2", 8.5f)) names.push_back(t.text);
    // Bar 1 A, bar 3 C, bar 6 opens the second system with C still sounding, bar 8 E.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "C", "E"}));

    // A system that opens in silence repeats nothing.
    doc.measures[4].chords = {{"N", 1.0f}};
    TabPageWriter silent(doc, std::nullopt);
    render_tab_rows(silent);
    names.clear();
    for (const auto& t : texts_in(silent.current(), "F2", 8.5f)) names.push_back(t.text);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "E"}));
}

// Lays out 120 dense measures over the writer's pages and compares each measure number's box with
// the rhythm strokes on the same page.
TEST(RenderRows, MeasureNumbersClearTheRhythmLine) {
    BassTabDocument doc = four_strings();
    // Sixteenths from every downbeat, so stems, beams and stubs stand right of each bar line.
    for (std::int32_t m = 0; m < 120; ++m) {
        TabMeasure measure;
        measure.number = m + 1;
        for (int k = 0; k < 16; ++k) measure.notes.push_back(TabNote{k * 0.25f, 0.25f, 1, 5, 8});
        doc.measures.push_back(measure);
    }
    TabPageWriter writer(doc, std::nullopt);
    render_tab_rows(writer);
    std::size_t numbers = 0;
    for (const auto& page : writer.pages) {
        std::vector<std::vector<float>> strokes;
        for (const float width : {0.6f, 1.2f, 1.8f, 2.2f})
            for (auto& l : lines_of(page, width)) {
                // Half the line width goes in as a fifth value, because a stroke covers that much
                // on either side of its path.
                l.push_back(width / 2);
                strokes.push_back(l);
            }
        for (const auto& t : texts_in(page, "F1", 7.5f)) {
            ++numbers;
            // The digits' box: 556/1000 em wide each, cap height 0.72 em.
            const float x1 = t.x + 0.556f * 7.5f * static_cast<float>(t.text.size()), y1 = t.y + 0.72f * 7.5f;
            for (const auto& l : strokes) {
                // min and max are needed because a stroke may run leftwards, as stubs do.
                const float lx0 = std::min(l[0], l[2]) - l[4], lx1 = std::max(l[0], l[2]) + l[4];
                const float ly0 = std::min(l[1], l[3]) - l[4], ly1 = std::max(l[1], l[3]) + l[4];
                // Two boxes overlap only when they overlap in both x and y; edges that just touch
                // are allowed.
                EXPECT_FALSE(lx0 < x1 && lx1 > t.x && ly0 < y1 && ly1 > t.y)
                    << "bar " << t.text << " meets the stroke " << l[0] << "," << l[1] << " - " << l[2] << "," << l[3];
            }
        }
    }
    // Without this count the test would also pass if the font filter matched no text at all.
    EXPECT_EQ(numbers, 120u);
}

}  // namespace
