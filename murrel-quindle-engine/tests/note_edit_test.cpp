/*
 * Pins the rules for editing bass notes: moving, fretting, transposing, snapping to a grid,
 * copying and pasting, and undoing. Most edits take notes by value or reference and return changed
 * ones, while sorting works in place and pasting also advances an id counter. The undo tests
 * follow a fixed order: the state before an edit is pushed, the edit is made, and undo or redo is
 * then given the current state so that the opposite stack can bring it back. The last tests look
 * inside the history to check that entries share storage.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/note/clipboard.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/note/undo.hpp"

namespace {

using namespace murrel_quindle_engine::domain::note;
// Times near this value show that adding a delta or an offset stops at the top and does not wrap
// round to a small number.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Strings count from the highest. In standard tuning string 0 is open at pitch 43, 1 at 38, 2 at
// 33 and 3 at 28, and pitch is the open string plus the fret. Nothing here checks that the three
// arguments agree, so a test can pass a mismatch on purpose. The fixed fields let tests see that
// an edit leaves them alone.
BassNote make_note(std::string id, std::uint64_t start, std::uint64_t end, std::int32_t pitch, std::size_t string,
                   std::uint8_t fret) {
    BassNote n;
    n.id = std::move(id);
    n.start_ms = start;
    n.end_ms = end;
    n.pitch = pitch;
    n.velocity = 96;
    n.confidence = 0.9f;
    n.string = string;
    n.fret = fret;
    n.technique = NoteTechnique::Slide;
    n.source_stem = "bass";
    return n;
}

// A note on the E string of standard tuning at the given times.
BassNote on_e(std::string id, std::uint64_t start, std::uint64_t end) { return make_note(std::move(id), start, end, 33, 3, 5); }

// Start and end compare as one value, so a single check covers both.
struct Times {
    std::uint64_t start, end;
    friend bool operator==(Times, Times) = default;
};
Times times(const BassNote& n) { return {n.start_ms, n.end_ms}; }

// A move keeps the note's length, taken as at least 25 ms, and holds the start between 0 and the
// limit minus that length. A 500 ms note pushed far past a limit of 10000 starts at 10000 - 500 =
// 9500. If the limit is shorter than the note, the start is 0 and the end passes the limit.
TEST(MoveNote, KeepsLengthAndLimit) {
    struct Case {
        std::uint64_t start, end;
        std::int64_t delta;
        std::uint64_t limit;
        Times moved;
    };
    // The last two rows use the extreme deltas. The lowest int64 value has no positive counterpart
    // to negate to, and adding the highest one to a start near the top of uint64 would wrap.
    const Case cases[] = {
        {1000, 1010, 0, 10000, {1000, 1025}},                 // a 10 ms note grows to 25
        {300, 500, -1000, 10000, {0, 200}},                   // stops at 0
        {1000, 1500, 1'000'000, 10000, {9500, 10000}},        // ends at the limit
        {1000, 1500, 0, 300, {0, 500}},                       // limit shorter than the note
        {2000, 1000, 0, 10000, {2000, 2025}},                 // end before start counts 25
        {5, 100, std::numeric_limits<std::int64_t>::min(), 10000, {0, 95}},
        {u64_max - 1000, u64_max - 900, std::numeric_limits<std::int64_t>::max(), u64_max, {u64_max - 100, u64_max}},
    };
    for (const auto& c : cases) {
        const BassNote moved = move_note(on_e("n", c.start, c.end), c.delta, c.limit);
        EXPECT_EQ(times(moved), c.moved) << c.start << " by " << c.delta;
        EXPECT_EQ(moved.technique, NoteTechnique::Slide);
        EXPECT_EQ(moved.pitch, 33);
    }
}

TEST(SetNoteFret, ClampsFretAndString) {
    // Fret 30 is cut to 24, and the pitch is worked out from the clamped fret: 38 + 24 = 62.
    const BassNote a = set_note_fret(make_note("a", 0, 100, 38, 1, 0), 30, BassTuning::Standard);
    EXPECT_EQ(a.fret, 24);
    EXPECT_EQ(a.pitch, 62);
    // String 4 does not exist on four strings, so the last one, 3, is used. The old pitch of 23
    // plays no part in the result: 28 + 3 = 31.
    const BassNote b = set_note_fret(make_note("b", 0, 100, 23, 4, 0), 3, BassTuning::Standard);
    EXPECT_EQ(b.string, 3u);
    EXPECT_EQ(b.pitch, 31);
}

TEST(TransposeNote, StaysInRangeAndOnItsString) {
    const BassNote e1 = make_note("e", 0, 100, 28, 3, 0);
    // Pitch 40 could also be played at fret 2 of string 1, but a note stays on its string as long
    // as the fret fits there.
    const BassNote up = transpose_note(e1, 12, BassTuning::Standard);
    EXPECT_EQ(up.pitch, 40);
    EXPECT_EQ(up.string, 3u);
    EXPECT_EQ(up.fret, 12);
    const BassNote top = make_note("t", 0, 100, 67, 0, 24);
    // 67 is the highest pitch in standard tuning, 43 + 24, and 28 the lowest. A transposition that
    // would leave this range stops at its edge, so a note already there comes back unchanged.
    EXPECT_EQ(transpose_note(top, 3, BassTuning::Standard), top);
    EXPECT_EQ(transpose_note(e1, -5, BassTuning::Standard), e1);
    // Off the string's range: the lowest fret elsewhere.
    const BassNote high = transpose_note(make_note("h", 0, 100, 50, 3, 22), 10, BassTuning::Standard);
    EXPECT_EQ(high.pitch, 60);
    EXPECT_EQ(high.string, 0u);
    EXPECT_EQ(high.fret, 17);
    // Adding this amount to 28 would overflow a 32-bit integer, so the sum must be limited and not
    // simply computed.
    EXPECT_EQ(transpose_note(e1, std::numeric_limits<std::int32_t>::max(), BassTuning::Standard).pitch, 67);
}

TEST(ShiftNoteString, PitchFollowsTheString) {
    const BassNote g = make_note("g", 0, 100, 43, 0, 0);
    // There is no string above the first one, so the shift stops and the note stays equal.
    EXPECT_EQ(shift_note_string(g, -1, BassTuning::Standard), g);
    // The fret is what stays here, so the pitch changes: fret 5 moves from 38 + 5 = 43 to 33 + 5 =
    // 38.
    const BassNote moved = shift_note_string(make_note("d", 0, 100, 43, 1, 5), 1, BassTuning::Standard);
    EXPECT_EQ(moved.string, 2u);
    EXPECT_EQ(moved.fret, 5);
    EXPECT_EQ(moved.pitch, 38);
    // A shift of 9 stops at the last string, which is 4 on a five-string bass with an open pitch
    // of 23.
    EXPECT_EQ(shift_note_string(g, 9, BassTuning::FiveString).string, 4u);
    EXPECT_EQ(shift_note_string(g, 9, BassTuning::FiveString).pitch, 23);
}

// Pitch 45 lies at fret 2, 7, 12 or 17 on strings 0 to 3. Direction 0 goes to the next of these
// places and wraps from the last to the first. Any other direction steps along them and stops at
// either end.
TEST(SwitchNoteString, SamePitchElsewhere) {
    struct Case {
        std::size_t string;
        std::uint8_t fret;
        std::int32_t direction;
        std::size_t to_string;
        std::uint8_t to_fret;
    };
    const Case cases[] = {
        {0, 2, 0, 1, 7},   {3, 17, 0, 0, 2},  {0, 2, 1, 1, 7},   {0, 2, -1, 0, 2},
        {2, 12, -1, 1, 7}, {2, 12, 1, 3, 17}, {3, 17, 5, 3, 17}, {9, 2, 0, 1, 7},  // unknown string: the second
    };
    for (const auto& c : cases) {
        const BassNote n = switch_note_string_same_pitch(make_note("a", 0, 100, 45, c.string, c.fret), c.direction,
                                                         BassTuning::Standard);
        EXPECT_EQ(n.string, c.to_string) << c.string << " dir " << c.direction;
        EXPECT_EQ(n.fret, c.to_fret) << c.string << " dir " << c.direction;
        EXPECT_EQ(n.pitch, 45);
    }
    // Pitch 28 can be played in one place alone, the open string 3, so there is nowhere to switch
    // to in any direction.
    const BassNote low = make_note("e", 0, 100, 28, 3, 0);
    for (int d : {-1, 0, 1}) EXPECT_EQ(switch_note_string_same_pitch(low, d, BassTuning::Standard), low);
}

TEST(SortNotes, StartStringPitchThenIdBytes) {
    // z has the lowest start and leads in spite of its string number. The other four start
    // together, so string 0 puts y next and pitch 38 puts x third. The last two differ by id
    // alone, and note-1 comes first as a prefix of note-10.
    std::vector<BassNote> notes{
        make_note("note-10", 100, 200, 40, 1, 2), make_note("note-1", 100, 200, 40, 1, 2),
        make_note("x", 100, 200, 38, 1, 0),       make_note("y", 100, 200, 45, 0, 2),
        make_note("z", 50, 200, 45, 3, 17),
    };
    sort_notes_by_start(notes);
    std::vector<std::string> ids;
    for (const auto& n : notes) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"z", "y", "x", "note-1", "note-10"}));
}

TEST(QuantizeNotes, SnapsToTheGrid) {
    struct Case {
        QuantizeGrid grid;
        std::uint64_t start, end, limit;
        Times quantized;
    };
    // At 120 BPM a sixteenth is 125 ms and an eighth 250 ms. A start of 130 is 1.04 steps and
    // snaps to 125. A snapped note lasts at least one step, so 60..70 becomes 0..125. Near the
    // limit the length may shrink to 25 ms: a start of 990 would snap to 1000 but is held at 1000
    // - 25 = 975.
    const Case cases[] = {
        {QuantizeGrid::Sixteenth, 130, 300, 100000, {125, 250}},
        {QuantizeGrid::Sixteenth, 60, 70, 100000, {0, 125}},
        {QuantizeGrid::Eighth, 125, 400, 100000, {250, 500}},  // halves round away from zero
        {QuantizeGrid::Sixteenth, 990, 1100, 1000, {975, 1000}},
        {QuantizeGrid::Sixteenth, 500, 400, 100000, {500, 625}},  // end before start counts 1 ms
        {QuantizeGrid::Sixteenth, 50, 100, 10, {0, 25}},           // limit below 25
    };
    for (const auto& c : cases) {
        const std::vector<BassNote> in{on_e("a", c.start, c.end)};
        // An empty selection means that the whole list is quantized.
        const auto out = quantize_notes(in, {}, c.grid, 120.0f, c.limit);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(times(out[0]), c.quantized) << c.start << ".." << c.end;
    }
    // 112 BPM: step 133.93 ms, minimum 134 ms.
    const std::vector<BassNote> in{on_e("a", 140, 150)};
    EXPECT_EQ(times(quantize_notes(in, {}, QuantizeGrid::Sixteenth, 112.0f, 100000)[0]), (Times{134, 268}));
}

TEST(QuantizeNotes, CutsOverlapsOnTheSameString) {
    // Both notes are on string 3. A would last until 500, but B starts at 250 on the same string,
    // so A ends there.
    std::vector<BassNote> same{on_e("A", 0, 500), on_e("B", 250, 400)};
    auto out = quantize_notes(same, {}, QuantizeGrid::Sixteenth, 120.0f, 100000);
    EXPECT_EQ(times(out[0]), (Times{0, 250}));
    EXPECT_EQ(times(out[1]), (Times{250, 375}));

    // The same times with B on string 1 leave A whole, because notes on different strings may ring
    // together.
    std::vector<BassNote> different{on_e("A", 0, 500), make_note("B", 250, 400, 38, 1, 0)};
    out = quantize_notes(different, {}, QuantizeGrid::Sixteenth, 120.0f, 100000);
    EXPECT_EQ(times(out[0]), (Times{0, 500}));

    // C starts with A on the same string: skipped, the cut comes from B.
    std::vector<BassNote> with_c{on_e("A", 0, 500), on_e("C", 0, 625), on_e("B", 250, 400)};
    out = quantize_notes(with_c, {}, QuantizeGrid::Sixteenth, 120.0f, 100000);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, "A");
    EXPECT_EQ(times(out[0]), (Times{0, 250}));
    EXPECT_EQ(times(out[1]), (Times{0, 250}));
    // The search stops at the first later note even when it does not overlap.
    std::vector<BassNote> far{on_e("A", 0, 2000), on_e("B", 3000, 3500), on_e("C", 1000, 1100)};
    out = quantize_notes(far, {"B", "C"}, QuantizeGrid::Sixteenth, 120.0f, 100000);
    EXPECT_EQ(times(out[0]), (Times{0, 1000}));
}

TEST(QuantizeNotes, SelectionLimitsSnappingButNotCutting) {
    // A and B share string 3 while C is on string 1. The results come back sorted by start, so C
    // is found at index 1 and B at index 2.
    std::vector<BassNote> notes{on_e("A", 10, 510), on_e("B", 260, 390), make_note("C", 130, 300, 38, 1, 0)};
    const auto all = quantize_notes(notes, {}, QuantizeGrid::Sixteenth, 120.0f, 100000);
    EXPECT_EQ(all[0].id, "A");
    EXPECT_EQ(times(all[0]), (Times{0, 250}));
    EXPECT_EQ(times(all[1]), (Times{125, 250}));  // C
    EXPECT_EQ(times(all[2]), (Times{250, 375}));  // B

    // B is not selected and keeps its start of 260, so that unsnapped time is where A now ends.
    // Being outside the selection does not protect A from the cut.
    const auto only_c = quantize_notes(notes, {"C"}, QuantizeGrid::Sixteenth, 120.0f, 100000);
    EXPECT_EQ(only_c[0].id, "A");
    EXPECT_EQ(times(only_c[0]), (Times{10, 260}));  // not snapped, still cut by B
    EXPECT_EQ(times(only_c[1]), (Times{125, 250}));
    EXPECT_EQ(times(only_c[2]), (Times{260, 390}));
}

TEST(OptimizeFingering, PlacesInStartOrderAndKeepsEverythingElse) {
    // Both notes begin high on string 3. Pitch 43 can also be played at fret 0, 5 or 10 of strings
    // 0 to 2, and pitch 45 at fret 2, 7 or 12. The later note stands first in the input so that
    // the reordering shows.
    std::vector<BassNote> notes{make_note("b", 1000, 1200, 45, 3, 17), make_note("a", 0, 1500, 43, 3, 15)};
    // A velocity that differs from make_note's 96 shows that the note's other fields travel with
    // it through the reordering.
    notes[0].velocity = 50;
    const auto out = optimize_fingering(notes, BassTuning::Standard);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, "a");
    EXPECT_EQ(out[0].string, 1u);  // fret 5 on D costs -0.35, the open G 0.45
    EXPECT_EQ(out[0].fret, 5);
    EXPECT_EQ(out[0].pitch, 43);
    // "b" avoids the D string where "a" still rings and stays near the hand.
    EXPECT_EQ(out[1].string, 0u);
    EXPECT_EQ(out[1].fret, 2);
    EXPECT_EQ(out[1].pitch, 45);
    EXPECT_EQ(out[1].velocity, 50);
    EXPECT_EQ(times(out[1]), (Times{1000, 1200}));
    EXPECT_EQ(out[1].technique, NoteTechnique::Slide);
}

TEST(Clipboard, CopiesRelativeToTheEarliestNote) {
    const std::vector<BassNote> notes{on_e("b", 1500, 1500), on_e("a", 1000, 1250), on_e("c", 3000, 3100)};
    // Nothing selected copies nothing. This is the opposite of quantize_notes, where an empty
    // selection stands for every note.
    EXPECT_TRUE(clip_selected_notes(notes, {}).empty());
    // Offsets count from a, the earliest selected note, and the clip is in start order although b
    // comes first in the input. So b at 1500 gets the offset 1500 - 1000 = 500.
    const auto clip = clip_selected_notes(notes, {"a", "b"});
    ASSERT_EQ(clip.size(), 2u);
    EXPECT_EQ(clip[0].offset_ms, 0u);
    EXPECT_EQ(clip[0].duration_ms, 250u);
    EXPECT_EQ(clip[1].offset_ms, 500u);
    // b has no length at all, and the clip gives it 1 ms so that no entry has a duration of zero.
    EXPECT_EQ(clip[1].duration_ms, 1u);
    EXPECT_EQ(clip[1].source_stem, "bass");
}

// These values differ from the ones in make_note, so a pasted note that carries them must have
// taken them from the clip.
ClipNote clip_entry(std::uint64_t offset, std::uint64_t duration, std::int32_t pitch, std::size_t string,
                    std::uint8_t fret) {
    ClipNote c;
    c.offset_ms = offset;
    c.duration_ms = duration;
    c.pitch = pitch;
    c.velocity = 77;
    c.confidence = 0.5f;
    c.string = string;
    c.fret = fret;
    c.bend_cents = 12.5f;
    c.technique = NoteTechnique::Ghost;
    return c;
}

TEST(Clipboard, PasteOffsetsLimitsAndIds) {
    // The counter holds the last number given out, so the first pasted note becomes 42, and after
    // three notes the counter stands at 44.
    std::uint64_t counter = 41;
    const std::vector<ClipNote> clip{clip_entry(500, 10, 33, 3, 5), clip_entry(0, 300, 45, 0, 2),
                                     clip_entry(700, 100, 40, 1, 2)};
    const auto pasted = paste_clip_notes(clip, 2000, 100000, BassTuning::Standard, counter);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->size(), 3u);
    // Ids follow the order of the clip and not of time: 42 goes to the entry with offset 500,
    // though the second entry starts earlier.
    EXPECT_EQ((*pasted)[0].id, "note-42");
    EXPECT_EQ((*pasted)[1].id, "note-43");
    EXPECT_EQ((*pasted)[2].id, "note-44");
    EXPECT_EQ(counter, 44u);
    // The start is 2000 + 500 = 2500. The clip's 10 ms grow to the 25 ms minimum, which gives
    // 2525.
    EXPECT_EQ(times((*pasted)[0]), (Times{2500, 2525}));
    EXPECT_EQ((*pasted)[0].velocity, 77);
    EXPECT_EQ((*pasted)[0].bend_cents, 12.5f);
    EXPECT_EQ((*pasted)[0].technique, NoteTechnique::Ghost);

    // The limit pulls the start back so that the shortest note still fits: 2100 - 25 = 2075. With
    // a limit of 10 there is no such room, and the note lies at 0..25, past the limit.
    const auto limited = paste_clip_notes(std::span(clip).first(1), 2000, 2100, BassTuning::Standard, counter);
    EXPECT_EQ(times((*limited)[0]), (Times{2075, 2100}));
    const auto tiny = paste_clip_notes(std::span(clip).first(1), 2000, 10, BassTuning::Standard, counter);
    EXPECT_EQ(times((*tiny)[0]), (Times{0, 25}));
    // Adding the offset of 500 to this position would wrap, so the start is held 25 ms below the
    // top.
    const auto far = paste_clip_notes(std::span(clip).first(1), u64_max,
                                      u64_max, BassTuning::Standard, counter);
    EXPECT_EQ(times((*far)[0]), (Times{u64_max - 25,
                                       u64_max}));
}

TEST(Clipboard, PasteIntoAnotherTuning) {
    std::uint64_t counter = 1;
    // From string 4 of a five-string bass: E1 on the B string (fret 5) becomes the open E.
    const std::vector<ClipNote> clip{clip_entry(0, 100, 28, 4, 5), clip_entry(0, 100, 20, 4, 0),
                                     clip_entry(0, 100, 80, 0, 37), clip_entry(0, 100, 45, 2, 12)};
    // The target has four strings, so a place on string 4 no longer exists and the pitch decides
    // the new one. Pitch 20 is below the range and rises to 28. Pitch 80 is above it and drops to
    // 67, fret 24 on string 0.
    const auto pasted = paste_clip_notes(clip, 0, 100000, BassTuning::Standard, counter);
    ASSERT_TRUE(pasted);
    const auto& n = *pasted;
    EXPECT_EQ(n[0].string, 3u);
    EXPECT_EQ(n[0].fret, 0);
    EXPECT_EQ(n[0].pitch, 28);
    EXPECT_EQ(n[1].pitch, 28);  // clamped into range
    EXPECT_EQ(n[1].string, 3u);
    EXPECT_EQ(n[2].pitch, 67);
    EXPECT_EQ(n[2].fret, 24);
    EXPECT_EQ(n[3].string, 2u);  // a valid place is kept
    EXPECT_EQ(n[3].fret, 12);
}

TEST(Clipboard, PasteNeedsRoomForEveryId) {
    // One number is left above this counter, which is enough for one note but not for the two in
    // the clip.
    std::uint64_t counter = u64_max - 1;
    const std::vector<ClipNote> clip{clip_entry(0, 100, 45, 0, 2), clip_entry(10, 100, 45, 0, 2)};
    const auto pasted = paste_clip_notes(clip, 0, 100000, BassTuning::Standard, counter);
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().message(), "No note ids are left in this session");
    // A refused paste hands out no ids at all, so the counter keeps its value and the smaller
    // paste below can still use the last number.
    EXPECT_EQ(counter, u64_max - 1);
    EXPECT_TRUE(paste_clip_notes(std::span(clip).first(1), 0, 100000, BassTuning::Standard, counter));
}

TEST(UndoHistory, KeepsTheNewest128) {
    UndoHistory history;
    std::vector<BassNote> notes;
    // 129 pushes are one more than the history holds, so the entry with note-0 falls off the front
    // and the newest stays at the back.
    for (int i = 0; i < 129; ++i) {
        notes.assign(1, on_e("note-" + std::to_string(i), 0, 100));
        push_undo_entry(history, "Move notes", notes, {}, BassTuning::Standard);
    }
    EXPECT_EQ(history.undo.size(), 128u);
    EXPECT_EQ(history.undo.front().notes[0].id, "note-1");
    EXPECT_EQ(history.undo.back().notes[0].id, "note-128");
}

TEST(UndoHistory, UndoThenRedoRestoresTheSameState) {
    UndoHistory history;
    // With nothing to undo or redo the calls return nullopt, so a caller has to test the result
    // before reading it.
    EXPECT_EQ(undo_note_edit(history, {}, {}, BassTuning::Standard), std::nullopt);
    EXPECT_EQ(redo_note_edit(history, {}, {}, BassTuning::Standard), std::nullopt);

    const std::vector<BassNote> before{on_e("note-2", 0, 100), on_e("note-3", 200, 300)};
    const NoteSelection selected{"note-3"};
    // What gets pushed is the state before the edit, under the edit's label. The edit itself is
    // made afterwards, outside the history.
    push_undo_entry(history, "Transpose notes", before, selected, BassTuning::Standard);
    std::vector<BassNote> after = before;
    after[1] = transpose_note(after[1], 2, BassTuning::DropD);

    // The state passed in is the one being left. It goes to the redo stack, while the stored entry
    // comes back. The tuning is part of the state, so it returns to Standard along with the notes.
    const auto undone = undo_note_edit(history, after, selected, BassTuning::DropD);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->notes, before);
    EXPECT_EQ(undone->tuning, BassTuning::Standard);
    ASSERT_EQ(history.redo.size(), 1u);
    EXPECT_EQ(history.redo.back().label, "Transpose notes");

    // The undone state is passed in as the current one, which puts it back on the undo stack and
    // keeps the pair reversible.
    const auto redone = redo_note_edit(history, undone->notes, undone->selection, undone->tuning);
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->notes, after);
    EXPECT_EQ(redone->selection, selected);
    EXPECT_EQ(redone->tuning, BassTuning::DropD);
    EXPECT_EQ(redone->label, "Transpose notes");
    EXPECT_EQ(history.undo.size(), 1u);
    EXPECT_TRUE(history.redo.empty());

    // A new edit after an undo drops the redo stack.
    undo_note_edit(history, after, selected, BassTuning::DropD);
    push_undo_entry(history, "Add note", before, {}, BassTuning::Standard);
    EXPECT_TRUE(history.redo.empty());
    clear_undo_history(history);
    EXPECT_TRUE(history.undo.empty());
}

// A line of `count` notes a quarter of a second apart, ids from note-1.
std::vector<BassNote> line_of(std::size_t count) {
    std::vector<BassNote> notes;
    // Each note lasts 200 ms, which leaves a gap of 50 ms before the next, so the notes do not
    // overlap.
    for (std::size_t i = 0; i < count; ++i)
        notes.push_back(on_e("note-" + std::to_string(i + 1), 250 * i, 250 * i + 200));
    return notes;
}

// Notes the history holds in storage of its own: shared runs count once.
std::size_t stored_notes(const UndoHistory& history) {
    // Runs are told apart by address and not by content. A run that several entries point to is
    // inserted once, and just that first insert adds its notes to the sum.
    std::set<const std::vector<BassNote>*> runs;
    std::size_t notes = 0;
    for (const auto* stack : {&history.undo, &history.redo})
        for (const StoredUndoEntry& e : *stack)
            for (const NoteRuns::Run& run : e.notes.runs())
                if (runs.insert(run.get()).second) notes += run->size();
    return notes;
}

TEST(UndoHistory, OneNoteEditsShareTheRestOfTheLine) {
    // 128 edits of single notes of a 2000-note song, as a long editing session makes them: one
    // field of a note, a note moved past its neighbours, a note added and one deleted.
    UndoHistory history;
    std::vector<BassNote> notes = line_of(2000);
    std::vector<std::vector<BassNote>> states;
    // A fixed seed gives the same edits on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 128; ++i) {
        // states[i] is the song before edit i, which is also what undo entry i has to give back.
        states.push_back(notes);
        push_undo_entry(history, "Move notes", notes, {notes[i].id}, BassTuning::Standard);
        const std::size_t at = random() % notes.size();
        switch (i % 4) {
            case 0: notes[at] = transpose_note(notes[at], 2, BassTuning::Standard); break;
            case 1:
                // 1600 ms is more than six steps of 250 ms, so the note passes its neighbours, and
                // the list has to be sorted again to stay in start order.
                notes[at] = move_note(notes[at], 1600, 10'000'000);
                sort_notes_by_start(notes);
                break;
            // Ids from 3000 up cannot clash with note-1 to note-2000 from line_of.
            case 2: notes.insert(notes.begin() + at, on_e("note-" + std::to_string(3000 + i), 250 * at + 100, 250 * at + 150)); break;
            default: notes.erase(notes.begin() + at); break;
        }
    }
    // 128 edits just fill the history. One more would drop the oldest entry and shift the indexes
    // compared below.
    ASSERT_EQ(history.undo.size(), 128u);
    for (std::size_t i = 0; i < states.size(); ++i) EXPECT_EQ(history.undo[i].notes.to_vector(), states[i]) << i;
    // Full copies would hold 256,000 notes; each edit touches at most two runs of 128.
    EXPECT_LE(stored_notes(history), 2000u + 128u * 2u * 128u);

    // Undoing them all brings every state back in turn, and redo the other way.
    for (std::size_t i = states.size(); i-- > 0;) {
        auto undone = undo_note_edit(history, notes, {}, BassTuning::Standard);
        ASSERT_TRUE(undone);
        // exchange adopts the restored notes and keeps the ones just left, so both sides of the
        // step can be compared.
        const std::vector<BassNote> after = std::exchange(notes, undone->notes);
        EXPECT_EQ(notes, states[i]) << i;
        EXPECT_EQ(undone->selection, NoteSelection{states[i][i].id});
        // The song after the final edit was not saved in states, so the first undo has nothing to
        // compare its starting point with.
        if (i + 1 < states.size()) {
            EXPECT_EQ(after, states[i + 1]);
        }
    }
    EXPECT_LE(stored_notes(history), 2000u + 128u * 2u * 128u);
    // After the undos the notes equal states[0], so the first redo leads to states[1].
    for (std::size_t i = 1; i < states.size(); ++i) {
        auto redone = redo_note_edit(history, notes, {}, BassTuning::Standard);
        ASSERT_TRUE(redone);
        notes = redone->notes;
        EXPECT_EQ(notes, states[i]) << i;
    }
}

TEST(UndoHistory, EntriesMatchFullCopiesOverRandomEdits) {
    // The history against the plain model it keeps: every entry a full copy.
    struct Full {
        std::vector<BassNote> notes;
        NoteSelection selection;
        BassTuning tuning;
    };
    UndoHistory history;
    std::vector<Full> undo, redo;
    std::vector<BassNote> notes = line_of(300);
    NoteSelection selection;
    BassTuning tuning = BassTuning::Standard;
    std::mt19937 random(11);
    for (int op = 0; op < 600; ++op) {
        // Kinds 0 to 2 edit, 3 and 4 undo, and 5 redoes. Undo comes up twice as often as redo, so
        // the stacks keep growing and shrinking.
        const unsigned kind = random() % 6;
        if (kind < 3) {
            push_undo_entry(history, "Edit", notes, selection, tuning);
            undo.push_back({notes, selection, tuning});
            // The model drops its oldest entry at the same limit as the history. Without this the
            // sizes would part once that many edits had piled up.
            if (undo.size() > max_undo_entries) undo.erase(undo.begin());
            redo.clear();
            // The edits in this test change notes but do not add or remove them, so there are 300
            // throughout and the modulo has no zero to divide by.
            const std::size_t at = random() % notes.size();
            if (kind == 0) notes[at] = transpose_note(notes[at], 1, tuning);
            if (kind == 1) {
                for (BassNote& n : notes) n = transpose_note(n, 1, tuning);  // the whole line
                selection = {notes[at].id};
            }
            if (kind == 2) tuning = tuning == BassTuning::Standard ? BassTuning::DropD : BassTuning::Standard;
        } else {
            // A step takes the newest entry off one stack and puts the current state on the other.
            // Redo is the same move with the two swapped.
            auto& from = kind == 5 ? redo : undo;
            auto& to = kind == 5 ? undo : redo;
            auto entry = kind == 5 ? redo_note_edit(history, notes, selection, tuning)
                                   : undo_note_edit(history, notes, selection, tuning);
            // The history must return an entry exactly when the model has one. If both are empty,
            // the state stays as it is.
            ASSERT_EQ(entry.has_value(), !from.empty());
            if (!entry) continue;
            // The current state has to be saved before it is overwritten below. No trimming is
            // needed, because a step takes one entry away and adds one, so the two stacks together
            // stay within the limit.
            to.push_back({notes, selection, tuning});
            // This is a copy, because pop_back destroys the element it is read from.
            const Full expected = from.back();
            from.pop_back();
            EXPECT_EQ(entry->notes, expected.notes);
            EXPECT_EQ(entry->selection, expected.selection);
            EXPECT_EQ(entry->tuning, expected.tuning);
            notes = entry->notes;
            selection = entry->selection;
            tuning = entry->tuning;
        }
        ASSERT_EQ(history.undo.size(), undo.size());
        ASSERT_EQ(history.redo.size(), redo.size());
    }
}

TEST(UndoHistory, AnUnchangedSelectionIsKeptOnce) {
    UndoHistory history;
    const std::vector<BassNote> notes = line_of(100);
    NoteSelection all;
    for (const BassNote& n : notes) all.insert(n.id);
    push_undo_entry(history, "Transpose notes", notes, all, BassTuning::Standard);
    push_undo_entry(history, "Transpose notes", notes, all, BassTuning::Standard);
    // The pointers are compared and not the contents, since two equal copies would pass a
    // comparison by value and still take up storage twice.
    EXPECT_EQ(history.undo[0].selection.get(), history.undo[1].selection.get());
    EXPECT_EQ(history.undo[0].notes.runs().data()[0].get(), history.undo[1].notes.runs().data()[0].get());
    push_undo_entry(history, "Transpose notes", notes, {"note-1"}, BassTuning::Standard);
    // A selection that differs gets storage of its own, so the entry before it still holds the
    // full set.
    EXPECT_NE(history.undo[1].selection.get(), history.undo[2].selection.get());
    EXPECT_EQ(*history.undo[2].selection, NoteSelection{"note-1"});
}

}  // namespace
