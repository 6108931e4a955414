/*
 * Applies edit actions directly to an application state and checks the notes, undo labels,
 * selection, dirty flag, toasts and auditioned notes that follow. A test builds a state, usually
 * puts notes straight into the session, which records no undo step, and then sends actions one
 * after another. The notes are mostly compared as text covering the whole list, so a change to a
 * note that should have stayed put shows up too. Where notes are put in by hand, the id counter is
 * generally set to match, because new notes take their ids from it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "murrel-quindle/state/actions/edit.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

namespace {

using namespace murrel_quindle::state;
using murrel_quindle_engine::domain::note::BassTuning;
using murrel_quindle_engine::domain::note::NoteTechnique;
using murrel_quindle_engine::domain::note::QuantizeGrid;
using murrel_quindle_engine::domain::session::AudioMetadata;
using T = ActionTag;

// Every state in these tests starts from these options, with the settings path and the model probe
// switched off, so the tests differ only in what they set afterwards.
StateOptions quiet() {
    StateOptions o;
    o.use_settings_path = false;
    o.probe_models = false;
    return o;
}

// String 0 is the highest. The pitch is stored as given and not worked out from string and fret,
// so the caller keeps them in step: string 1 is open at 38, and fret 2 on it makes 40.
BassNote make_note(std::string id, std::uint64_t start, std::uint64_t end, std::int32_t pitch, std::size_t string,
                   std::uint8_t fret, std::uint8_t velocity = 100) {
    BassNote n;
    n.id = std::move(id);
    n.start_ms = start;
    n.end_ms = end;
    n.pitch = pitch;
    n.string = string;
    n.fret = fret;
    n.velocity = velocity;
    n.confidence = 0.9f;
    return n;
}

// Four notes in standard tuning: A1 (string 2 open), D2, E2 (string 1 fret 2), G2.
void four_notes(AppState& s) {
    s.session.notes = {make_note("note-1", 0, 400, 33, 2, 0), make_note("note-2", 500, 900, 38, 1, 0),
                       make_note("note-3", 1000, 1400, 40, 1, 2), make_note("note-4", 1500, 4000, 43, 0, 0)};
    // The counter is raised before it is used, so the next new note becomes note-5 and cannot
    // collide with these four.
    s.session.note_id_counter = 4;
}

// One line per note in the session's own order, for example "note-1:0-400 p33 s2f0 v100", so a
// comparison also checks the sorting by start. Technique, confidence and source are left out. Fret
// and velocity are converted to int because a byte would print as a character.
std::string notes_text(const AppState& s) {
    std::ostringstream out;
    for (const BassNote& n : s.session.notes)
        out << n.id << ":" << n.start_ms << "-" << n.end_ms << " p" << n.pitch << " s" << n.string << "f" << int(n.fret)
            << " v" << int(n.velocity) << "\n";
    return out.str();
}

// Oldest step first. Steps waiting to be redone are not included.
std::vector<std::string> undo_labels(const AppState& s) {
    std::vector<std::string> out;
    for (const auto& e : s.undo.undo) out.push_back(e.label);
    return out;
}

void apply(AppState& s, Action a) { edit::apply_edit_action(s, a); }

// Replaces a click on notes: one action that selects the given ids. Selecting records no undo
// step, so it never appears among the expected labels.
Action with_ids(std::initializer_list<const char*> ids) {
    NoteSelection set;
    for (const char* id : ids) set.insert(id);
    return Action::of(T::SelectNote).with_ids(std::move(set));
}

TEST(NoteEdits, AddNoteClampsLengthTimelineAndIds) {
    AppState s = initial_state(quiet());
    // A blank session: the counter starts at 1, a 10 ms request gives the 25 ms minimum.
    apply(s, Action::of(T::AddNote).with_a(3).with_v1(2).with_v2(1000).with_v3(10));
    ASSERT_EQ(s.session.notes.size(), 1u);
    // Fret 3 on string 2, whose open pitch is 33, gives 36. The counter went from 1 to 2 for the
    // id, and 1000 plus the minimum of 25 ms gives the end.
    EXPECT_EQ(notes_text(s), "note-2:1000-1025 p36 s2f3 v104\n");
    // The new note becomes the selection.
    EXPECT_EQ(s.selection, NoteSelection{"note-2"});
    EXPECT_TRUE(s.session.dirty);
    EXPECT_EQ(undo_labels(s), std::vector<std::string>{"Add note"});
    EXPECT_EQ(s.session.notes[0].source_stem, "bass");

    // With a 60-second song the timeline ends with the song.
    s.session.audio_metadata = AudioMetadata{"song.wav", 44100, 2, 60000, 60000ull * 44100, 1};
    s.session.note_id_counter = 40;
    apply(s, Action::of(T::AddNote).with_a(30).with_v1(9).with_v2(59990).with_v3(100));
    EXPECT_EQ(s.session.notes.back().id, "note-41");
    // The request would run from 59990 to 60090. The end is held at 60000, and the start moves
    // back to 59975 so that the note keeps its 25 ms.
    EXPECT_EQ(s.session.notes.back().start_ms, 59975u);
    EXPECT_EQ(s.session.notes.back().end_ms, 60000u);
    EXPECT_EQ(s.session.notes.back().fret, 24);      // fret 30 clamped
    EXPECT_EQ(s.session.notes.back().string, 3u);    // string 9 clamped to the lowest
    EXPECT_EQ(s.session.notes.back().pitch, 28 + 24);

    // Without audio the timeline grows with the note, up to 30 minutes.
    s.session.audio_metadata.reset();
    // The same rule at the limit of 1,800,000 ms: a note asked for at 1,799,990 is pulled back to
    // start 25 ms before the limit.
    apply(s, Action::of(T::AddNote).with_v1(0).with_v2(1'799'990).with_v3(100));
    EXPECT_EQ(s.session.notes.back().start_ms, 1'799'975u);
    EXPECT_EQ(s.session.notes.back().end_ms, 1'800'000u);
    apply(s, Action::of(T::AddNoteAtPitch).with_i32(200).with_v1(0).with_v2(300));
    // The notes are kept in order of start and this one begins before the note at 1000 ms, so it
    // is the first. Pitch 200 comes down to 67, fret 24 on the highest string.
    const BassNote& top = s.session.notes.front();
    EXPECT_EQ(top.pitch, 43 + 24);  // the highest pitch of the tuning
}

TEST(NoteEdits, SelectionCommandsChangeNotesWithTheirLabels) {
    struct Case {
        const char* name;
        std::vector<Action> actions;
        // The whole list after the actions, so the notes that were not selected are checked as
        // well.
        const char* notes;
        // One label per recorded step, oldest first. An empty list also means that the session
        // must not have become dirty.
        std::vector<std::string> labels;
    };
    // Fret 30 on string 7 becomes fret 24 on string 3, pitch 28 + 24 = 52. The moved note-1 lands
    // at 1200 and is sorted in behind note-3. Duplicating starts at 4000 + 20 = 4020 and keeps the
    // distance between the copies, so note-4, 500 ms after note-3, starts at 4520. Pasting puts
    // the cut note at the playhead under a new id.
    const std::vector<Case> cases = {
        {"set fret position clamps",
         {with_ids({"note-2"}), Action::of(T::SetFretPosition).with_a(30).with_v1(7)},
         "note-1:0-400 p33 s2f0 v100\nnote-2:500-900 p52 s3f24 v100\nnote-3:1000-1400 p40 s1f2 v100\n"
         "note-4:1500-4000 p43 s0f0 v100\n",
         {"Set fret position"}},
        {"move by a beat and two semitones",
         {with_ids({"note-1"}), Action::of(T::MoveNotes).with_i32(2).with_v1_i64(1200)},
         "note-2:500-900 p38 s1f0 v100\nnote-3:1000-1400 p40 s1f2 v100\nnote-1:1200-1600 p35 s2f2 v100\n"
         "note-4:1500-4000 p43 s0f0 v100\n",
         {"Move notes"}},
        {"transpose down keeps the string while playable",
         {with_ids({"note-3"}), Action::of(T::TransposeNotes).with_i32(-1)},
         "note-1:0-400 p33 s2f0 v100\nnote-2:500-900 p38 s1f0 v100\nnote-3:1000-1400 p39 s1f1 v100\n"
         "note-4:1500-4000 p43 s0f0 v100\n",
         {"Transpose notes"}},
        {"velocity 0 reads 1, duration at least 25",
         {with_ids({"note-1", "note-2"}), Action::of(T::AdjustVelocity).with_a(0),
          Action::of(T::AdjustDuration).with_v1(5)},
         "note-1:0-25 p33 s2f0 v1\nnote-2:500-525 p38 s1f0 v1\nnote-3:1000-1400 p40 s1f2 v100\n"
         "note-4:1500-4000 p43 s0f0 v100\n",
         {"Adjust velocity", "Adjust duration"}},
        {"delete",
         {with_ids({"note-2", "note-3"}), Action::of(T::DeleteNotes)},
         "note-1:0-400 p33 s2f0 v100\nnote-4:1500-4000 p43 s0f0 v100\n",
         {"Delete notes"}},
        {"duplicate pastes 20 ms after the latest end",
         {with_ids({"note-3", "note-4"}), Action::of(T::DuplicateNotes)},
         "note-1:0-400 p33 s2f0 v100\nnote-2:500-900 p38 s1f0 v100\nnote-3:1000-1400 p40 s1f2 v100\n"
         "note-4:1500-4000 p43 s0f0 v100\nnote-5:4020-4420 p40 s1f2 v100\nnote-6:4520-7020 p43 s0f0 v100\n",
         {"Duplicate notes"}},
        {"nothing selected: nothing recorded",
         {Action::of(T::ClearSelection), Action::of(T::SetFret).with_a(5), Action::of(T::DeleteNotes),
          Action::of(T::TransposeNotes).with_i32(3), Action::of(T::CutNotes), Action::of(T::CopyNotes),
          Action::of(T::PasteNotes)},
         "note-1:0-400 p33 s2f0 v100\nnote-2:500-900 p38 s1f0 v100\nnote-3:1000-1400 p40 s1f2 v100\n"
         "note-4:1500-4000 p43 s0f0 v100\n",
         {}},
        {"cut and paste at the playhead",
         {with_ids({"note-1"}), Action::of(T::CutNotes), Action::of(T::PasteNotes)},
         "note-2:500-900 p38 s1f0 v100\nnote-3:1000-1400 p40 s1f2 v100\nnote-4:1500-4000 p43 s0f0 v100\n"
         "note-5:2000-2400 p33 s2f0 v100\n",
         {"Cut notes", "Paste notes"}},
    };
    for (const Case& c : cases) {
        AppState s = initial_state(quiet());
        four_notes(s);
        // Matters to the paste case, where the note goes to 2000. Duplicating takes its place from
        // the notes instead.
        s.session.playback.position_ms = 2000;
        for (const Action& a : c.actions) apply(s, a);
        EXPECT_EQ(notes_text(s), c.notes) << c.name;
        EXPECT_EQ(undo_labels(s), c.labels) << c.name;
        // Works because four_notes fills the session without touching the dirty flag, so only an
        // applied edit can set it.
        EXPECT_EQ(s.session.dirty, !c.labels.empty()) << c.name;
    }
}

TEST(NoteEdits, TuningChangeRefingersEveryNoteAndTheSameTuningRecordsNothing) {
    AppState s = initial_state(quiet());
    four_notes(s);
    // Index 0 is the standard tuning the session already has, so nothing may be recorded.
    apply(s, Action::of(T::ChangeTuning).with_a(0));
    EXPECT_TRUE(s.undo.undo.empty());
    EXPECT_FALSE(s.session.dirty);
    apply(s, Action::of(T::ChangeTuning).with_a(7));  // no such tuning
    EXPECT_TRUE(s.undo.undo.empty());

    s.session.notes.push_back(make_note("note-5", 5000, 5400, 26, 3, 0));  // below standard E: lowest place
    apply(s, Action::of(T::ChangeTuning).with_a(1));
    EXPECT_EQ(s.session.tuning, BassTuning::DropD);
    EXPECT_EQ(undo_labels(s), std::vector<std::string>{"Change tuning"});
    for (const BassNote& n : s.session.notes) {
        // The open pitches in drop D, indexed by string. Only the last differs from standard, 26
        // instead of 28. Each note's pitch must equal its open string plus its fret after the
        // change.
        const std::int32_t open[] = {43, 38, 33, 26};
        EXPECT_EQ(n.pitch, open[n.string] + n.fret) << n.id;
    }
    EXPECT_EQ(s.session.notes.back().pitch, 26);  // drop D reaches the low D on the open string
    // The tuning is part of the undo step, so undoing brings it back together with the notes.
    apply(s, Action::of(T::Undo));
    EXPECT_EQ(s.session.tuning, BassTuning::Standard);
}

TEST(NoteEdits, VelocityDragRecordsOneStep) {
    AppState s = initial_state(quiet());
    four_notes(s);
    // The value 1 in b marks the start of a drag and records the step. The nine changes that
    // follow leave b out and add no steps of their own.
    apply(s, Action::of(T::SetVelocity).with_a(200).with_b(1).with_text("note-2"));
    for (int i = 0; i < 9; ++i) apply(s, Action::of(T::SetVelocity).with_a(std::uint8_t(60 + i)).with_text("note-2"));
    EXPECT_EQ(undo_labels(s), std::vector<std::string>{"Drag velocity"});
    // The last round of the loop sends 60 + 8.
    EXPECT_EQ(s.session.notes[1].velocity, 68);
    // Even an action that starts a drag records nothing when its note does not exist.
    apply(s, Action::of(T::SetVelocity).with_a(0).with_b(1).with_text("note-9"));  // no such note
    EXPECT_EQ(undo_labels(s).size(), 1u);
    apply(s, Action::of(T::Undo));
    // One undo goes back to the velocity before the drag, not to the value of its first event.
    EXPECT_EQ(s.session.notes[1].velocity, 100);
    apply(s, Action::of(T::SetVelocity).with_a(0).with_b(1).with_text("note-2"));
    EXPECT_EQ(s.session.notes[1].velocity, 1);
}

TEST(NoteEdits, ResizeClampsAndAnUnknownIdKeepsTheRedoSteps) {
    AppState s = initial_state(quiet());
    four_notes(s);
    s.session.audio_metadata = AudioMetadata{"song.wav", 44100, 2, 5000, 5000ull * 44100, 1};
    // The value is the new end and not a length. The note starts at 1000, so an end of 1010 is
    // raised to 1025.
    apply(s, Action::of(T::ResizeNote).with_v1(1010).with_text("note-3"));
    EXPECT_EQ(s.session.notes[2].end_ms, 1025u);  // at least 25 ms
    apply(s, Action::of(T::ResizeNote).with_v1(99999).with_text("note-3"));
    EXPECT_EQ(s.session.notes[2].end_ms, 5000u);  // the song's end
    apply(s, Action::of(T::Undo));
    ASSERT_EQ(s.undo.redo.size(), 1u);
    apply(s, Action::of(T::ResizeNote).with_v1(2000).with_text("note-77"));
    // A new edit normally drops the steps waiting to be redone, but one that finds no note must
    // leave them alone.
    EXPECT_EQ(s.undo.redo.size(), 1u);
    EXPECT_EQ(undo_labels(s), std::vector<std::string>{"Resize note"});

    // A note starting in the last 25 ms keeps its shortest length rather than an empty range.
    s.session.notes.push_back(make_note("note-5", 4990, 5000, 40, 1, 2));
    apply(s, Action::of(T::ResizeNote).with_v1(4995).with_text("note-5"));
    // The minimum length wins over the song's end: 4990 + 25 = 5015, although the song stops at
    // 5000.
    EXPECT_EQ(s.session.notes.back().end_ms, 5015u);
}

TEST(NoteEdits, UndoRedoRoundTripsNotesSelectionAndTuning) {
    AppState s = initial_state(quiet());
    four_notes(s);
    // The text before and after the move serves as a snapshot, so the test does not depend on how
    // a move to before 0 is handled for note-1.
    const std::string before = notes_text(s);
    apply(s, with_ids({"note-1", "note-4"}));
    apply(s, Action::of(T::MoveNotesBy).with_i32(1).with_v1_i64(-100));
    const std::string moved = notes_text(s);
    apply(s, Action::of(T::Undo));
    EXPECT_EQ(notes_text(s), before);
    // Cleared by hand so that the check below shows Redo setting it.
    s.session.dirty = false;
    apply(s, Action::of(T::Redo));
    EXPECT_EQ(notes_text(s), moved);
    EXPECT_TRUE(s.session.dirty);
    EXPECT_EQ(s.selection, (NoteSelection{"note-1", "note-4"}));
    // A second round shows that redoing puts the step back where it can be undone again.
    apply(s, Action::of(T::Undo));
    apply(s, Action::of(T::Redo));
    EXPECT_EQ(notes_text(s), moved);
    apply(s, Action::of(T::Redo));  // nothing left
    EXPECT_EQ(notes_text(s), moved);
}

TEST(NoteEdits, QuantizeAlwaysStartsFromWhereTheNotesStood) {
    // Note-2 is placed to tell the two paths apart. From 760 the nearest quarter is 1000, but a
    // sixteenth grid first takes it to 750, exactly halfway between 500 and 1000.
    auto session_with_loose_notes = [] {
        AppState s = initial_state(quiet());
        s.session.tempo_bpm = 120.0f;  // a sixteenth is 125 ms, a quarter 500 ms
        s.session.notes = {make_note("note-1", 130, 380, 33, 2, 0), make_note("note-2", 760, 990, 38, 1, 0)};
        s.session.note_id_counter = 2;
        return s;
    };
    AppState twice = session_with_loose_notes();
    apply(twice, Action::of(T::SetGrid).with_a(2));
    apply(twice, Action::of(T::Quantize));
    apply(twice, Action::of(T::SetGrid).with_a(0));
    apply(twice, Action::of(T::Quantize));
    AppState once = session_with_loose_notes();
    apply(once, Action::of(T::SetGrid).with_a(0));
    apply(once, Action::of(T::Quantize));
    // The second Quantize works from the original starts and not from the result of the first, so
    // the detour over the other grid leaves no trace in the notes.
    EXPECT_EQ(notes_text(twice), notes_text(once));
    EXPECT_EQ(undo_labels(twice), (std::vector<std::string>{"Quantize notes", "Quantize notes"}));

    // Already on the grid: the message says so, yet the step is recorded.
    AppState aligned = session_with_loose_notes();
    aligned.session.notes = {make_note("note-1", 125, 375, 33, 2, 0)};
    // Filled directly and marked as unchanged, so the dirty flag checked below comes from
    // Quantize.
    aligned.session.dirty = false;
    apply(aligned, Action::of(T::Quantize));
    ASSERT_FALSE(aligned.toasts.empty());
    EXPECT_EQ(aligned.toasts.back().text, "All notes already aligned to 1/16 grid");
    EXPECT_TRUE(aligned.session.dirty);
    EXPECT_EQ(undo_labels(aligned).size(), 1u);

    // A move in between: the next Quantize starts from the moved place.
    AppState moved = session_with_loose_notes();
    apply(moved, Action::of(T::Quantize));
    // Nothing is selected at this point and the message counts both notes, so Quantize then takes
    // them all.
    EXPECT_EQ(moved.toasts.back().text, "Quantized 2 notes to 1/16 grid");
    apply(moved, with_ids({"note-2"}));
    // Only a time shift is given, so the pitch stays and note-2 moves from 750 to 1750.
    apply(moved, Action::of(T::MoveNotes).with_v1_i64(1000));
    apply(moved, Action::of(T::ClearSelection));
    apply(moved, Action::of(T::Quantize));
    // If the move were ignored, the note would return to around 750. From its moved place it stays
    // at 1750 or later.
    EXPECT_GE(moved.session.notes.back().start_ms, 1750u);
    moved.settings.locale = Locale::ZhHans;
    // The notes are on the grid already, so the toast is the one for aligned notes, now in the
    // chosen language.
    apply(moved, Action::of(T::Quantize));
    EXPECT_EQ(moved.toasts.back().text, "全部音符已对齐 1/16 网格");
}

TEST(NoteEdits, EditsAuditionTheFirstChangedNoteWhenAsked) {
    AppState s = initial_state(quiet());
    four_notes(s);
    std::vector<std::array<std::uint32_t, 3>> heard;
    // Records each call in order and refers to the local list, which outlives the calls made in
    // this test.
    s.audition_hook = [&](std::uint32_t pitch, std::uint8_t velocity, std::uint8_t technique) {
        heard.push_back({pitch, velocity, technique});
    };
    s.settings.audition_on_edit = true;
    // Given with note-3 first, yet note-2 is the one heard, as it comes first among the notes.
    apply(s, with_ids({"note-3", "note-2"}));
    apply(s, Action::of(T::TransposeNotes).with_i32(2));
    apply(s, Action::of(T::SetTechnique).with_a(std::uint8_t(NoteTechnique::Slap)));
    apply(s, Action::of(T::AdjustVelocity).with_a(90));  // velocity edits stay silent
    apply(s, Action::of(T::FocusFirstNote));
    // Four actions follow the selection, but the velocity edit makes no sound, which leaves three.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], (std::array<std::uint32_t, 3>{40, 100, 0}));  // note-2, now two semitones up
    // The same note again with its pitch unchanged. The third number is the technique just set,
    // and Slap arrives as 5.
    EXPECT_EQ(heard[1], (std::array<std::uint32_t, 3>{40, 100, 5}));
    EXPECT_EQ(heard[2], (std::array<std::uint32_t, 3>{33, 100, 0}));
    // Focusing the first note selects it as well as playing it.
    EXPECT_EQ(s.selection, NoteSelection{"note-1"});
    s.settings.audition_on_edit = false;
    apply(s, Action::of(T::AddNote).with_v1(0).with_v2(0).with_v3(100));
    EXPECT_EQ(heard.size(), 3u);
}

}  // namespace

namespace {

// Quantize puts starts on the lines counted from the grid origin; edits, undo and redo keep it.
TEST(NoteEdits, QuantizeCountsFromTheGridOriginAndUndoKeepsIt) {
    AppState s = initial_state(quiet());
    s.session.tempo_bpm = 120.0f;  // a quarter is 500 ms
    // With quarters of 500 ms the lines fall at 200, 700, 1200 and so on, so the grid also reaches
    // back before its origin.
    s.session.grid_origin_ms = 700;
    s.session.notes = {make_note("note-1", 180, 400, 33, 2, 0), make_note("note-2", 1260, 1500, 38, 1, 0)};
    s.session.note_id_counter = 2;
    apply(s, Action::of(T::SetGrid).with_a(0));
    apply(s, Action::of(T::Quantize));
    ASSERT_EQ(s.session.notes.size(), 2u);
    EXPECT_EQ(s.session.notes[0].start_ms, 200u);   // the pickup beat before bar 1
    // 1260 lies 560 ms after the origin, nearest to one quarter, hence 700 + 500. Counted from 0
    // it would have gone to 1500.
    EXPECT_EQ(s.session.notes[1].start_ms, 1200u);  // beat 2 of bar 1, not 1000 or 1500
    apply(s, Action::of(T::Undo));
    EXPECT_EQ(s.session.notes[1].start_ms, 1260u);
    apply(s, Action::of(T::Redo));
    EXPECT_EQ(s.session.notes[1].start_ms, 1200u);
    // Neither the edit nor undo and redo may move the origin, or later quantizing would use other
    // lines.
    EXPECT_EQ(s.session.grid_origin_ms, 700u);
}

}  // namespace
