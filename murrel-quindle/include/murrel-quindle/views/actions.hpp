/*
 * Describes what the user asked for as plain data: a tag from ActionTag and one flat set of
 * payload fields, gathered in an ActionList. The record is a single struct rather than a variant,
 * so the type does not tie a tag to its fields; a reader has to look at the tag first and then at
 * the fields that tag uses. The functions in act build the records, push_action takes one together
 * with the list, and the describe functions turn them into text.
 */
#pragma once

#include <cstdint>
#include <set>

#include "murrel-quindle/views/note_ids.hpp"
#include <string>
#include <vector>

// The view side of the frame's action list: the records the timeline and the piano roll
// push, made through one constructor each so the record's shape lives in one place.
namespace murrel_quindle::views {


// The values are written out and leave gaps (3, 10, 16), so a tag added in between does not
// renumber the others.
enum class ActionTag : std::uint8_t {
    OpenAudioDialog = 3,
    Quit = 10,
    PlayPause = 16,
    Stop = 17,
    Seek = 18,
    LoopToggle = 19,
    SetLoopRange = 20,
    LoopSetA = 21,
    LoopSetB = 22,
    LoopClear = 23,
    SetSpeed = 24,
    SetPitch = 25,
    ResetSpeedPitch = 26,
    SetChannelGain = 27,
    ToggleMute = 28,
    ToggleSolo = 29,
    SetMasterGain = 30,
    MixPreset = 31,
    StartAnalysis = 32,
    CancelJob = 33,
    ChangeTuning = 34,
    SetGrid = 35,
    ToggleSnap = 36,
    Quantize = 37,
    OptimizeFingering = 38,
    SelectNote = 39,
    ClearSelection = 40,
    AddNote = 43,
    AddNoteAtPitch = 44,
    MoveNotes = 45,
    MoveNotesBy = 46,
    ResizeNote = 47,
    SetFret = 48,
    ChangeString = 49,
    SetVelocity = 52,
    SwitchStringSamePitch = 53,
    TransposeNotes = 54,
    AdjustVelocity = 55,
    AdjustDuration = 56,
    SetTechnique = 57,
    DeleteNotes = 58,
    DuplicateNotes = 59,
    Undo = 63,
    Redo = 64,
    AuditionNote = 65,
    ToggleAuditionOnEdit = 66,
    SetZoom = 68,
    SetViewStart = 69,
    FitTimeline = 70,
    ToggleFollow = 71,
    SetChordDisplay = 72,
    ShowAbout = 76,
    ShowExport = 78,
    ShowShortcuts = 79,
};

struct Action {
    // Empty braces give the value 0, which no enumerator has, so a default Action names no action
    // until its tag is set.
    ActionTag tag{};
    std::uint64_t a = 0, b = 0, c = 0;  // unsigned fields in payload order
    std::int64_t delta_ms = 0;
    std::int32_t delta = 0;             // pitch or string delta, technique, pitch
    float value = 0;                    // zoom, pitch, gains
    // A double, since a float would turn a speed of 0.85 into about 0.85000002.
    double real = 0;                    // speed
    std::string note_id;
    NoteIdSet ids;
    // Compares every field, including those the tag does not use: two records with the same tag
    // and payload still differ if an unused field was left changed. A NaN in value or real makes a
    // record unequal even to itself.
    friend bool operator==(const Action&, const Action&) = default;
};
using ActionList = std::vector<Action>;

void push_action(ActionList& list, Action action);

namespace act {
Action seek(std::uint64_t ms);
Action set_loop_range(std::uint64_t start, std::uint64_t end);
Action loop_clear();
Action select_notes(NoteIdSet ids);
Action clear_selection();
Action add_note(std::uint64_t string, std::uint64_t start, std::uint64_t duration);
Action add_note_at_pitch(std::int32_t pitch, std::uint64_t start, std::uint64_t duration);
Action move_notes(std::int32_t pitch_delta, std::int64_t time_delta);
// Takes the same parameter types as move_notes, but the first counts strings, not pitch, so
// calling the wrong one still compiles.
Action move_notes_by(std::int32_t string_delta, std::int64_t time_delta);
Action resize_note(std::uint64_t new_end, std::string id);
Action set_velocity(std::uint8_t velocity, bool begin, std::string id);
Action switch_string_same_pitch();
Action set_technique(std::uint8_t technique);
Action delete_notes();
Action duplicate_notes();
Action audition(std::uint8_t velocity, std::uint8_t technique, std::uint32_t pitch);
Action set_zoom(float zoom);
Action set_view_start(std::uint64_t ms);
}  // namespace act

// "Seek 1200", "SelectNote {note-1,note-2}": for logs and tests.
std::string describe_action(const Action& action);
std::string describe_actions(const ActionList& list);

}  // namespace murrel_quindle::views
