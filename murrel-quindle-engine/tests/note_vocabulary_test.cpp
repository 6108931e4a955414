/*
 * Table-driven tests for the small note vocabulary: tuning, grid and technique names, pitch
 * ranges, grid steps, note ids, MIDI names and time conversion. Text parsers fall back to a
 * default instead of failing, while ids that do not parse give an empty optional. The numeric
 * helpers clamp or saturate at the ends of their range. Most tests loop over cases and stream the
 * input into the assertion, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/note_id.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace {

using namespace murrel_quindle_engine::domain::note;
// The end of the range for both ids and milliseconds: the id counter must stop here, and the
// saturating helpers must stay here instead of wrapping to 0.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

TEST(NoteNames, ChoiceTextsNeverFail) {
    struct TuningCase {
        std::string_view text;
        BassTuning tuning;
    };
    const TuningCase tunings[] = {
        {" Drop_D ", BassTuning::DropD},       {"DROP D", BassTuning::DropD},       {"drop-d", BassTuning::DropD},
        {"5-STRING", BassTuning::FiveString},  {"5string", BassTuning::FiveString}, {"standard_5", BassTuning::FiveString},
        {"\u3000standard-5", BassTuning::FiveString}, {"standard-6", BassTuning::Standard}, {"drop-c", BassTuning::Standard},
        {"", BassTuning::Standard},
    };
    for (const auto& c : tunings) EXPECT_EQ(parse_tuning_name(c.text), c.tuning) << c.text;

    struct GridCase {
        std::string_view text;
        QuantizeGrid grid;
    };
    // Sixteenth is the fallback as well as a choice, so a well-formed but unsupported "1/2" and a
    // bare "16" both land there.
    const GridCase grids[] = {
        {" 1/8 ", QuantizeGrid::Eighth},     {"1/4", QuantizeGrid::Quarter}, {"1/32", QuantizeGrid::ThirtySecond},
        {"1/16", QuantizeGrid::Sixteenth},   {"1/2", QuantizeGrid::Sixteenth}, {"16", QuantizeGrid::Sixteenth},
        {"", QuantizeGrid::Sixteenth},
    };
    for (const auto& c : grids) EXPECT_EQ(parse_quantize_grid(c.text), c.grid) << c.text;

    struct TechniqueCase {
        std::optional<std::string_view> text;
        NoteTechnique technique;
    };
    // Several spellings share one technique, such as "POP" for Slap and "Dead" for Ghost. A
    // missing text, an empty one and an unknown one all become Normal.
    const TechniqueCase techniques[] = {
        {" Hammer ", NoteTechnique::HammerOn}, {"POP", NoteTechnique::Slap},     {"/", NoteTechnique::Slide},
        {"x", NoteTechnique::Normal},          {std::nullopt, NoteTechnique::Normal}, {"", NoteTechnique::Normal},
        {"Dead", NoteTechnique::Ghost},        {"p", NoteTechnique::PullOff},    {"pull-off", NoteTechnique::PullOff},
    };
    for (const auto& c : techniques) EXPECT_EQ(parse_note_technique(c.text), c.technique) << c.text.value_or("(none)");
}

TEST(NoteNames, CanonicalSpellingsReadBack) {
    for (auto t : {BassTuning::Standard, BassTuning::DropD, BassTuning::FiveString}) {
        EXPECT_EQ(parse_tuning_name(bass_tuning_name(t)), t);
        // Ties two separate lookups together: the tab list found by a tuning's canonical name must
        // have as many strings as the tuning itself reports.
        EXPECT_EQ(tab_tuning_for_name(bass_tuning_name(t)).size(), string_count(t));
    }
    for (auto g : {QuantizeGrid::Quarter, QuantizeGrid::Eighth, QuantizeGrid::Sixteenth, QuantizeGrid::ThirtySecond}) {
        EXPECT_EQ(parse_quantize_grid(quantize_grid_text(g)), g);
    }
    // Normal is written as no text at all, which the technique parser reads back as Normal.
    EXPECT_EQ(note_technique_text(NoteTechnique::Normal), std::nullopt);
    EXPECT_EQ(note_technique_text(NoteTechnique::HammerOn), "hammer-on");
    EXPECT_EQ(note_technique_text(NoteTechnique::Slap), "slap");
}

TEST(Tunings, StringsAndRanges) {
    EXPECT_EQ(tuning_pitch_range(BassTuning::Standard), (PitchRange{28, 67}));
    EXPECT_EQ(tuning_pitch_range(BassTuning::DropD), (PitchRange{26, 67}));
    EXPECT_EQ(tuning_pitch_range(BassTuning::FiveString), (PitchRange{23, 67}));
    EXPECT_EQ(string_count(BassTuning::FiveString), 5u);
    EXPECT_EQ(open_string_pitch(BassTuning::Standard, 9), 28);  // clamped to the last string
    // Strings are numbered from the highest down, so index 3 is the lowest of four and its pitch
    // equals the bottom of the DropD range above.
    EXPECT_EQ(open_string_pitch(BassTuning::DropD, 3), 26);
}

TEST(Tunings, TabListsRunFromTheLowestString) {
    // Each entry is a pitch class and an octave: {4, 1} is E1, MIDI 4 + 12 * (1 + 1) = 28. This
    // name gives six strings here, although the tuning parser reads "standard-6" as Standard with
    // four.
    const TabStringNote six[] = {{11, 0}, {4, 1}, {9, 1}, {2, 2}, {7, 2}, {0, 3}};
    EXPECT_TRUE(std::ranges::equal(tab_tuning_for_name(" Standard_6"), six));
    EXPECT_EQ(tab_tuning_for_name("DROP D").front(), (TabStringNote{2, 1}));
    EXPECT_EQ(tab_tuning_for_name("standard-5").front(), (TabStringNote{11, 0}));
    // Fewer spellings than the tuning parser: these stay on the standard list.
    EXPECT_EQ(tab_tuning_for_name("5string").size(), 4u);
    EXPECT_EQ(tab_tuning_for_name("5-string").front(), (TabStringNote{4, 1}));
    EXPECT_EQ(tab_tuning_for_name("").size(), 4u);
}

TEST(GridStep, TempoAndDivision) {
    struct Case {
        QuantizeGrid grid;
        std::optional<float> tempo;
        double step, bpm;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The step is 60000 / bpm divided by the grid's parts of a beat: 60000 / 112 / 4 = 133.928...
    // ms. A missing, zero, negative or non-finite tempo counts as 120, while other tempos are
    // clamped to 20..300, so 10 gives a quarter of 60000 / 20 = 3000 ms.
    const Case cases[] = {
        {QuantizeGrid::Sixteenth, 112.0f, 133.92857142857142, 112.0},
        {QuantizeGrid::Sixteenth, std::nullopt, 125.0, 120.0},
        {QuantizeGrid::ThirtySecond, 300.0f, 25.0, 300.0},
        {QuantizeGrid::Sixteenth, 0.0f, 125.0, 120.0},
        {QuantizeGrid::Sixteenth, -90.0f, 125.0, 120.0},
        {QuantizeGrid::Sixteenth, inf, 125.0, 120.0},
        {QuantizeGrid::Sixteenth, std::nanf(""), 125.0, 120.0},
        {QuantizeGrid::Quarter, 10.0f, 3000.0, 20.0},
        {QuantizeGrid::ThirtySecond, 1000.0f, 25.0, 300.0},
        {QuantizeGrid::Eighth, 120.0f, 250.0, 120.0},
    };
    for (const auto& c : cases) {
        const GridStep g = grid_step_ms(c.grid, c.tempo);
        // Compared exactly, not within a tolerance, so even a reordering of the arithmetic that
        // changes the last bit shows up here.
        EXPECT_EQ(g.step_ms, c.step) << c.tempo.value_or(-1.0f);
        EXPECT_EQ(g.bpm, c.bpm) << c.tempo.value_or(-1.0f);
    }
}

TEST(NoteIds, ParseOnlyTheNoteScheme) {
    struct Case {
        std::string_view id;
        std::optional<std::uint64_t> number;
    };
    // One plus sign and leading zeros are accepted; a minus sign, inner space, trailing letter or
    // other prefix is not. The largest 64-bit value still parses, and one more is rejected instead
    // of wrapping to 0.
    const Case cases[] = {
        {"note-7", 7},      {"note-+7", 7},       {"note-007", 7},  {"note-", std::nullopt},
        {"note-+", std::nullopt}, {"note--1", std::nullopt}, {"note-7a", std::nullopt},
        {"Note-7", std::nullopt}, {"note 7", std::nullopt},  {"n-7", std::nullopt},
        {"note- 7", std::nullopt}, {"note-0", 0},
        {"note-18446744073709551615", u64_max}, {"note-18446744073709551616", std::nullopt},
        {"note-99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_note_id(c.id), c.number) << c.id;
}

TEST(NoteIds, FoldAndCount) {
    std::uint64_t running = 1;
    // Ids outside the scheme leave the running maximum alone: 1 becomes 3, stays 3 at "bass-9",
    // then becomes 12.
    for (std::string_view id : {"note-3", "bass-9", "note-12"}) running = max_note_id(running, id);
    EXPECT_EQ(running, 12u);
    running = 1;
    for (std::string_view id : {"a", "Note-40", "note-x"}) running = max_note_id(running, id);
    EXPECT_EQ(running, 1u);

    // The counter holds the last number given out, so it is raised first and then named: 1 yields
    // "note-2".
    std::uint64_t counter = 1;
    EXPECT_EQ(next_note_id(counter), "note-2");
    EXPECT_EQ(counter, 2u);
}

TEST(NoteIds, CounterNeverWraps) {
    std::uint64_t counter = u64_max - 1;
    EXPECT_EQ(next_note_id(counter), "note-18446744073709551615");
    // At the maximum the call gives no id and leaves the counter where it is; wrapping would hand
    // out numbers already used.
    EXPECT_EQ(next_note_id(counter), std::nullopt);
    EXPECT_EQ(counter, u64_max);
}

TEST(MidiNoteName, ClampsIntoMidiRange) {
    struct Case {
        std::int32_t pitch;
        const char* name;
    };
    // The octave is pitch / 12 - 1 after clamping to 0..127: 61 = 5 * 12 + 1 gives C# in octave 4,
    // and pitches below 12 give octave -1.
    const Case cases[] = {{28, "E1"},  {61, "C#4"}, {0, "C-1"},  {-5, "C-1"}, {127, "G9"}, {200, "G9"},
                          {23, "B0"},  {43, "G2"},  {67, "G4"},  {11, "B-1"}, {12, "C0"},
                          {std::numeric_limits<std::int32_t>::min(), "C-1"}};
    for (const auto& c : cases) EXPECT_EQ(midi_note_name(c.pitch), c.name) << c.pitch;
}

TEST(TimedNote, FromBassNote) {
    BassNote n;
    n.start_ms = 1500;
    n.end_ms = 1500;
    n.pitch = 130;
    n.velocity = 200;
    const TimedNote t = timed_note_of(n);
    EXPECT_EQ(t.start, 1.5);
    EXPECT_EQ(t.duration, 0.001);  // an end not after the start counts 1 ms
    EXPECT_EQ(t.pitch, 127);
    EXPECT_EQ(t.velocity, 127);
    n.end_ms = 1750;
    n.pitch = -3;
    EXPECT_EQ(timed_note_of(n).duration, 0.25);
    EXPECT_EQ(timed_note_of(n).pitch, 0);
}

TEST(Millis, RoundsHalfAwayAndSaturates) {
    // 0.0125 s is 12.5 ms, and the half goes up to 13.
    EXPECT_EQ(seconds_to_ms(0.0125), 13u);
    EXPECT_EQ(seconds_to_ms(0.0005), 1u);
    // Converting a negative, NaN or too large double to an unsigned integer is undefined in C++,
    // so these inputs must be settled before the cast.
    EXPECT_EQ(seconds_to_ms(-1.0), 0u);
    EXPECT_EQ(seconds_to_ms(std::nan("")), 0u);
    EXPECT_EQ(seconds_to_ms(1e300), u64_max);
    EXPECT_EQ(seconds_to_ms(std::numeric_limits<double>::infinity()), u64_max);
    EXPECT_EQ(saturating_add(u64_max - 1, 5), u64_max);
    EXPECT_EQ(saturating_sub(3, 5), 0u);
    EXPECT_EQ(saturating_offset(10, -20), 0u);
    // The smallest int64 has no positive counterpart, so simply negating the offset to subtract it
    // would overflow.
    EXPECT_EQ(saturating_offset(10, std::numeric_limits<std::int64_t>::min()), 0u);
    EXPECT_EQ(saturating_offset(u64_max - 3, std::numeric_limits<std::int64_t>::max()), u64_max);
}

}  // namespace
