/*
 * Checks how stored chord and key names turn into the text a player reads. Names are first split
 * into root, suffix and bass; lane labels are then built from timed regions, either as letter
 * names moved by the pitch shift or as degrees of a key. When the stored key cannot be used, the
 * chords themselves vote for one. Regions also pass through a cleaning step that sorts, trims,
 * drops and joins them. Most tests are tables, so a new rule usually needs only a new row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/labels.hpp"

namespace {

using namespace murrel_quindle_engine::domain::harmony;

// Sends the name through the real chord parser. A name the parser rejects leaves r.chord unset
// instead of failing, so a typo in a test shows up later as a missing label.
ChordRegion region(std::string_view name, std::uint64_t start, std::uint64_t end, float confidence = 0.8f) {
    ChordRegion r;
    if (auto parsed = harmony_core::note::pitch::parse_chord_name(name)) r.chord = std::move(*parsed);
    r.start_ms = start;
    r.end_ms = end;
    r.confidence = confidence;
    return r;
}

// A region whose stored name is kept as written, as a loaded project may hold it.
ChordRegion named(std::string name, std::uint64_t start, std::uint64_t end, float confidence = 0.8f) {
    ChordRegion r;
    // The fields after the name stay the same whatever the name says. "Fmin7" therefore carries
    // {0, 4, 7} and Major, and a label of 4m7 can only have come from reading the text.
    r.chord = ParsedChord{std::move(name), {0, 4, 7}, 0, 12, harmony_core::note::pitch::ChordQuality::Major};
    r.start_ms = start;
    r.end_ms = end;
    r.confidence = confidence;
    return r;
}

const KeySignature c_major{"C", "major", 0.9f};
const KeySignature a_minor{"A", "minor", 0.9f};

// Accidentals add to the letter and wrap within 0 to 11: Fbb is 5 - 2 = 3, and Cb is 0 - 1, which
// becomes 11. Two accidentals are the limit, so "Cbbb" is refused. Only a lower-case b is a flat,
// so "BB" is refused, and so is text left over after the note, as in "C#m".
TEST(PitchClass, LettersAndAccidentals) {
    struct Case {
        std::string_view text;
        std::optional<std::uint8_t> pc;
    };
    const Case cases[] = {
        {"c", 0},  {"Bb", 10}, {"B\u266D", 10}, {"Cx", 2},  {"Fbb", 3},  {"E#", 5},  {" G## ", 9},
        {"D\u266F\u266F", 4},  {"H", std::nullopt}, {"C#m", std::nullopt}, {"BB", std::nullopt},
        {"", std::nullopt},    {"Cbbb", std::nullopt}, {"Cb", 11},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_pitch_class(c.text), c.pc) << c.text;
}

// Db and Bb keep their flat spelling and F# its sharp, while a spelling that lands on a natural
// note takes that letter: Fx is 5 + 2 = 7, which is G. Callers can thus compare tonics as strings
// after this step.
TEST(PitchClass, CanonicalTonicNames) {
    struct Case {
        std::string_view text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"Db", "Db"},  {"D\u266D", "Db"}, {"F\u266F", "F#"}, {" Bb ", "Bb"}, {"G", "G"},  {"Cb", "B"},
        {"e", "E"},    {"Fx", "G"},       {"E#", "F"},      {"H", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_tonic_name(c.text), c.name) << c.text;
}

// The parts are root name, root pitch class, suffix, bass name and bass pitch class. The last
// number is 0 when there is no bass, which is also the value for C, so only the optional bass name
// tells the two apart. In "C6/9" the 9 is no note, so it is dropped and does not become a bass.
TEST(ChordLabel, ReadsNamesForDisplay) {
    struct Case {
        std::string_view text;
        std::optional<ChordLabelParts> parts;
    };
    const Case cases[] = {
        {"C:maj", ChordLabelParts{"C", 0, "", std::nullopt, 0}},
        {"A:min7", ChordLabelParts{"A", 9, "min7", std::nullopt, 0}},
        {"C6/9", ChordLabelParts{"C", 0, "6", std::nullopt, 0}},
        {"D\u266Dmaj7", ChordLabelParts{"Db", 1, "maj7", std::nullopt, 0}},
        {"Am7 / G", ChordLabelParts{"A", 9, "m7", "G", 7}},
        {"bbminor", ChordLabelParts{"A#", 10, "m", std::nullopt, 0}},  // lower-case "bb" is no common name
        {"E::Major", ChordLabelParts{"E", 4, "", std::nullopt, 0}},
        {"n.C.", std::nullopt},
        {"N", std::nullopt},
        {"  ", std::nullopt},
        {"Abbb", std::nullopt},
        {"X7", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_chord_label(c.text), c.parts) << c.text;
}

std::vector<std::string> texts(const std::vector<ChordLaneLabel>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) out.push_back(l.text);
    return out;
}

// The shift is rounded to whole semitones and moves root and bass alike, while the suffix stays. A
// bass equal to the root, as in C/C, is not shown.
TEST(ChordLane, LetterNamesFollowThePitchShift) {
    const std::vector<ChordRegion> regions{region("Am7/G", 0, 1000), region("C/C", 1000, 2000),
                                           named("Bbmaj7", 2000, 3000)};
    EXPECT_EQ(texts(chord_display_label(regions, 10000, 0.0f, std::nullopt, false, 0)),
              (std::vector<std::string>{"Am7/G", "C", "Bbmaj7"}));
    // 2.4 rounds to 2: A is 9 + 2 = 11, which is B, and Bb is 10 + 2 = 12, which wraps to C.
    EXPECT_EQ(texts(chord_display_label(regions, 10000, 2.4f, std::nullopt, false, 0)),
              (std::vector<std::string>{"Bm7/A", "D", "Cmaj7"}));
    // A goes to 9 - 3 = 6, which is F#, and C wraps from -3 to 9, which is A. Rounding toward zero
    // would have given Gm7/F for the first chord.
    EXPECT_EQ(texts(chord_display_label(regions, 10000, -2.5f, std::nullopt, false, 0)),
              (std::vector<std::string>{"F#m7/E", "A", "Gmaj7"}));  // -2.5 rounds to -3
    // A shift that is not a number counts as no shift, so the names come out as stored.
    EXPECT_EQ(texts(chord_display_label(regions, 10000, std::nanf(""), std::nullopt, false, 0)),
              (std::vector<std::string>{"Am7/G", "C", "Bbmaj7"}));
}

// Degrees count the root from the tonic, and the bass too: C/E in C major is 1/3. A bare 7 goes in
// brackets, so that G7 reads 5(7) and not 57. Suffixes are shortened for this view: min7 becomes
// m7, and E-7b5 keeps only its minor mark as 3m.
TEST(ChordLane, DegreeLabelsAgainstTheKey) {
    const std::vector<ChordRegion> regions{region("Am7", 0, 1000),    region("G7", 1000, 2000),
                                           region("Bdim", 2000, 3000), region("Cmaj7", 3000, 4000),
                                           region("Dm", 4000, 5000),   named("E-7b5", 5000, 6000),
                                           named("C+", 6000, 7000),    named("C/E", 7000, 8000),
                                           named("Fmin7", 8000, 9000)};
    const auto labels = chord_display_label(regions, 100000, 0.0f, c_major, true, 0);
    EXPECT_EQ(texts(labels), (std::vector<std::string>{"6m7", "5(7)", "7dim", "1maj7", "2m", "3m", "1+", "1/3",
                                                       "4m7"}));
    // alt_text holds the other reading's degree label; the letter reading shows names.
    const auto letters = chord_display_label(regions, 100000, 0.0f, c_major, false, 0);
    EXPECT_EQ(letters[0].text, "Am7");
    EXPECT_EQ(letters[0].alt_text, "6m7");
    // Without a key the degree mode falls back to letter names.
    const auto no_key = chord_display_label(regions, 100000, 0.0f, std::nullopt, true, 0);
    // With no key there is no degree to offer as the other reading, so both texts hold the letter
    // name.
    EXPECT_EQ(no_key[1].text, "G7");
    EXPECT_EQ(no_key[1].alt_text, "G7");
    // Degrees ignore the pitch shift.
    EXPECT_EQ(chord_display_label(regions, 100000, 3.0f, c_major, true, 0)[1].text, "5(7)");
}

// The arguments after the regions are the end limit, pitch shift, key, degree mode and current
// position. A label holds its text, the other text, start, end and whether the position lies
// inside it.
TEST(ChordLane, LimitCurrentAndMerging) {
    const std::vector<ChordRegion> cut{region("Am", 1000, 3000), region("F", 2000, 2500)};
    const auto limited = chord_display_label(cut, 2000, 0.0f, std::nullopt, false, 1500);
    ASSERT_EQ(limited.size(), 1u);
    // Am is cut from 3000 to the limit of 2000. F starts exactly at the limit and would have no
    // length left, so it is dropped. Position 1500 lies inside what remains of Am.
    EXPECT_EQ(limited[0], (ChordLaneLabel{"Am", "Am", 1000, 2000, true}));

    const std::vector<ChordRegion> near{region("Am", 0, 1000), region("Am", 1050, 2000)};
    const auto merged = chord_display_label(near, 10000, 0.0f, std::nullopt, false, 1500);
    ASSERT_EQ(merged.size(), 1u);
    // The 50 ms gap is closed and the label runs from the first start to the last end. Position
    // 1500 lies in the second region, so the current mark has to be worked out for the joined
    // span.
    EXPECT_EQ(merged[0], (ChordLaneLabel{"Am", "Am", 0, 2000, true}));

    // A gap of 81 ms is just too wide to join, so two equal labels stay side by side.
    const std::vector<ChordRegion> apart{region("Am", 0, 1000), region("Am", 1081, 2000)};
    EXPECT_EQ(chord_display_label(apart, 10000, 0.0f, std::nullopt, false, 0).size(), 2u);

    // Regions without chord are never shown, and a zero-length region shows for 1 ms.
    const std::vector<ChordRegion> odd{ChordRegion{std::nullopt, std::nullopt, 0, 500, 0.5f}, region("C", 700, 700)};
    const auto shown = chord_display_label(odd, 10000, 0.0f, std::nullopt, false, 700);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (ChordLaneLabel{"C", "C", 700, 701, true}));
}

// The tonic moves by the rounded shift, so Bb plus 2 is 12 and wraps to C, while -0.4 rounds to 0.
// Mode words match whatever their case and outer spaces. An unreadable tonic, an unknown mode or
// no key at all gives an empty string, which callers can show as it is.
TEST(KeyLabel, TonicAndMode) {
    const KeySignature bb{"Bb", "major", 0.5f};
    EXPECT_EQ(transposed_key_label(bb, 0.0f), "Bb maj");
    EXPECT_EQ(transposed_key_label(bb, 2.0f), "C maj");
    EXPECT_EQ(transposed_key_label(KeySignature{"a", " MINOR ", 0.5f}, -0.4f), "A min");
    EXPECT_EQ(transposed_key_label(KeySignature{"A", "unknown", 0.5f}, 0.0f), "");
    EXPECT_EQ(transposed_key_label(KeySignature{"H", "major", 0.5f}, 0.0f), "");
    EXPECT_EQ(transposed_key_label(std::nullopt, 0.0f), "");
}

// A readable stored key wins and comes back unchanged, its confidence included. If either its
// tonic or its mode is unreadable, the chords vote, and a voted key carries confidence 0.
TEST(SongKey, StoredKeyOrVote) {
    EXPECT_EQ(resolve_song_key({}, std::nullopt), std::nullopt);
    EXPECT_EQ(resolve_song_key({}, a_minor), a_minor);

    const std::vector<ChordRegion> in_c{region("C", 0, 4000), region("F", 4000, 6000), region("G7", 6000, 8000),
                                        region("Am", 8000, 9000)};
    EXPECT_EQ(resolve_song_key(in_c, KeySignature{"D", "Unknown", 0.7f}), (KeySignature{"C", "major", 0.0f}));
    EXPECT_EQ(resolve_song_key(in_c, KeySignature{"Hb", "major", 0.7f}), (KeySignature{"C", "major", 0.0f}));

    // C major and A minor share their seven notes, so the scale alone cannot decide. Here Am fills
    // 4000 of 8000 ms, and E7 is the dominant of A minor.
    const std::vector<ChordRegion> in_a_minor{region("Am", 0, 4000), region("Dm", 4000, 6000), region("E7", 6000, 8000)};
    EXPECT_EQ(resolve_song_key(in_a_minor, std::nullopt), (KeySignature{"A", "minor", 0.0f}));

    // Only unreadable names: no votes at all.
    const std::vector<ChordRegion> none{ChordRegion{std::nullopt, std::nullopt, 0, 1000, 0.9f}};
    EXPECT_EQ(resolve_song_key(none, std::nullopt), std::nullopt);
}

// One string per region keeps failure output readable. Confidence is left out, so joined
// confidences need a test of their own.
std::vector<std::string> names_and_spans(const std::vector<ChordRegion>& regions) {
    std::vector<std::string> out;
    for (const auto& r : regions) {
        out.push_back(std::string(r.name()) + " " + std::to_string(r.start_ms) + ".." + std::to_string(r.end_ms));
    }
    return out;
}

// Starts 40 ms apart count as the same chord heard twice: one region survives with its own end but
// the earliest start. Starts 500 ms apart are two chords, and the earlier one ends where the later
// begins. Joining allows a gap of 80 ms, so 1000 to 1080 joins and 2000 to 2081 does not. In the
// last row F sorts ahead of C at start 0 and C then falls away as its near-duplicate.
TEST(NormalizeChordRegions, CleansAndJoins) {
    struct Case {
        const char* name;
        std::vector<ChordRegion> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"near-duplicates keep the more confident, from the first start",
         {region("C", 0, 1000, 0.5f), region("Am", 40, 1200, 0.9f)},
         {"Am 0..1200"}},
        {"equal confidences keep the first",
         {region("C", 0, 1000, 0.7f), region("Am", 40, 1200, 0.7f)},
         {"C 0..1000"}},
        {"overlap further apart trims the earlier",
         {region("C", 0, 1000), region("G", 500, 1500)},
         {"C 0..500", "G 500..1500"}},
        {"same names within 80 ms join",
         {region("C", 0, 1000, 0.5f), region("C", 1080, 2000, 0.7f), region("C", 2081, 3000)},
         {"C 0..2000", "C 2081..3000"}},
        {"dropped: empty spans, chordless, unknown",
         {region("C", 500, 500), ChordRegion{std::nullopt, std::nullopt, 0, 100, 1.0f}, named("unknown", 0, 100),
          named(" n ", 0, 100), region("D", 1000, 2000)},
         {"D 1000..2000"}},
        {"sorted by start, higher confidence first on ties",
         {region("G", 2000, 3000), region("C", 0, 1000, 0.3f), region("F", 0, 900, 0.9f)},
         {"F 0..900", "G 2000..3000"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names_and_spans(normalize_chord_regions(c.in)), c.out) << c.name;
}

TEST(NormalizeChordRegions, JoinedConfidenceIgnoresNaN) {
    const auto out = normalize_chord_regions({region("C", 0, 1000, std::nanf("")), region("C", 1000, 2000, 0.4f)});
    ASSERT_EQ(out.size(), 1u);
    // A plain maximum can return the NaN, depending on argument order; the joined region must keep
    // the real number.
    EXPECT_EQ(out[0].confidence, 0.4f);
    // A NaN is ordered above every number, so the comparator stays a strict order.
    std::vector<ChordRegion> many;
    // Comparing with < alone makes NaN look equal to every number, although those numbers differ
    // among themselves. That breaks the ordering std::sort requires, and the result is undefined.
    // The mix of NaNs and repeated values puts that case before the sort many times.
    for (int i = 0; i < 64; ++i) many.push_back(region("C", 0, 1000, i % 3 == 0 ? std::nanf("") : 0.1f * (i % 7)));
    EXPECT_EQ(normalize_chord_regions(many).size(), 1u);
}

}  // namespace
