#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "zelo-kit/theme/palette.hpp"

// One user request of a frame. Shortcuts, menus, dialogs and views append these while they
// draw; nothing changes the application state until the dispatcher applies the list after a
// kept pass.
namespace murrel_quindle::state {

using NoteSelection = murrel_quindle_engine::domain::note::NoteSelection;

enum class ActionTag : std::uint8_t {
    ClearStartup = 0,
    NewBlank = 1,
    LoadDemo = 2,
    OpenAudioDialog = 3,
    OpenAudioPath = 4,       // text: path
    OpenProjectDialog = 5,
    OpenProjectPath = 6,     // text: path
    Save = 7,
    SaveAs = 8,
    Export = 9,              // a: ExportKind 0 MIDI, 1 PDF tab, 2 text tab, 3 bass WAV, 4 backing WAV
    Quit = 10,
    ConfirmQuit = 11,
    ConfirmDemo = 12,
    ConfirmNew = 13,
    ConfirmOpen = 14,
    CancelPending = 15,
    PlayPause = 16,
    Stop = 17,
    Seek = 18,               // v1: u64 ms
    LoopToggle = 19,
    SetLoopRange = 20,       // v1, v2: u64 ms
    LoopSetA = 21,
    LoopSetB = 22,
    LoopClear = 23,
    SetSpeed = 24,           // v1: f64
    SetPitch = 25,           // word: f32 semitones
    ResetSpeedPitch = 26,
    SetChannelGain = 27,     // a: lane 0 bass, 1 backing, 2 synth; word: f32
    ToggleMute = 28,         // a: lane
    ToggleSolo = 29,         // a: lane
    SetMasterGain = 30,      // word: f32
    MixPreset = 31,          // a: preset 0..4
    StartAnalysis = 32,
    CancelJob = 33,
    ChangeTuning = 34,       // a: BassTuning
    SetGrid = 35,            // a: QuantizeGrid
    ToggleSnap = 36,
    Quantize = 37,
    OptimizeFingering = 38,
    SelectNote = 39,         // ids: the whole new selection
    ClearSelection = 40,
    SelectAll = 41,
    FocusFirstNote = 42,
    AddNote = 43,            // v1: string, v2: start ms, v3: duration ms
    AddNoteAtPitch = 44,     // word: i32 pitch, v1: start ms, v2: duration ms
    MoveNotes = 45,          // word: i32 pitch delta, v1: i64 time delta ms
    MoveNotesBy = 46,        // word: i32 string delta, v1: i64 time delta ms
    ResizeNote = 47,         // v1: new end ms; text: note id
    SetFret = 48,            // a: fret 0..24
    ChangeString = 49,       // v1: string index
    SetFretPosition = 50,
    SetPitchOfNote = 51,
    SetVelocity = 52,        // a: velocity, b: begin flag; text: note id
    SwitchStringSamePitch = 53,  // word: i32 (0 from the S key)
    TransposeNotes = 54,     // word: i32 semitones
    AdjustVelocity = 55,     // a: velocity
    AdjustDuration = 56,     // v1: duration ms
    SetTechnique = 57,       // a: NoteTechnique
    DeleteNotes = 58,
    DuplicateNotes = 59,
    CopyNotes = 60,
    CutNotes = 61,
    PasteNotes = 62,
    Undo = 63,
    Redo = 64,
    AuditionNote = 65,       // word: u32 MIDI pitch; a: velocity; b: NoteTechnique
    ToggleAuditionOnEdit = 66,
    ToggleAutoSeparate = 67,
    SetZoom = 68,            // word: f32
    SetViewStart = 69,       // v1: u64 ms
    FitTimeline = 70,
    ToggleFollow = 71,
    SetChordDisplay = 72,    // a: 0 chord symbols, 1 scale degrees
    SetAppearance = 73,      // a, b and the low half of word: the four AppearanceWord bytes
    SetLocale = 74,          // a: Locale 0..9
    ShowSettings = 75,       // a: 1 open, 0 closed
    ShowAbout = 76,          // a
    ShowExport = 78,         // a
    ShowShortcuts = 79,      // a
    DismissToast = 80,       // v1: toast id
    SavePending = 81,        // the unsaved-changes question's Save: save, then do what it held back
};

inline constexpr std::uint8_t action_tag_count = 82;  // 0..81; 77 names no operation

// The record is copied by value into the frame's list; a text or id set it holds is its own.
struct Action {
    ActionTag tag = ActionTag::ClearStartup;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint32_t word = 0;
    std::uint64_t v1 = 0;
    std::uint64_t v2 = 0;
    std::uint64_t v3 = 0;
    std::string text;
    NoteSelection ids;

    float word_f32() const { return std::bit_cast<float>(word); }
    std::int32_t word_i32() const { return std::bit_cast<std::int32_t>(word); }
    std::int64_t v1_i64() const { return std::bit_cast<std::int64_t>(v1); }
    double v1_f64() const { return std::bit_cast<double>(v1); }

    // Builders, so a push reads as its payload: push_action(list, Action::of(Seek).with_v1(ms)).
    static Action of(ActionTag tag) {
        Action action;
        action.tag = tag;
        return action;
    }
    Action&& with_a(std::uint8_t value) && { a = value; return std::move(*this); }
    Action&& with_b(std::uint8_t value) && { b = value; return std::move(*this); }
    Action&& with_u32(std::uint32_t value) && { word = value; return std::move(*this); }
    Action&& with_i32(std::int32_t value) && { word = std::bit_cast<std::uint32_t>(value); return std::move(*this); }
    Action&& with_f32(float value) && { word = std::bit_cast<std::uint32_t>(value); return std::move(*this); }
    Action&& with_v1(std::uint64_t value) && { v1 = value; return std::move(*this); }
    Action&& with_v1_i64(std::int64_t value) && { v1 = std::bit_cast<std::uint64_t>(value); return std::move(*this); }
    Action&& with_v1_f64(double value) && { v1 = std::bit_cast<std::uint64_t>(value); return std::move(*this); }
    Action&& with_v2(std::uint64_t value) && { v2 = value; return std::move(*this); }
    Action&& with_v3(std::uint64_t value) && { v3 = value; return std::move(*this); }
    Action&& with_text(std::string value) && { text = std::move(value); return std::move(*this); }
    Action&& with_ids(NoteSelection value) && { ids = std::move(value); return std::move(*this); }

    static Action appearance(zelo_kit::theme::AppearanceWord word_value) {
        Action action = of(ActionTag::SetAppearance);
        action.a = word_value.bytes[0];
        action.b = word_value.bytes[1];
        action.word = std::uint32_t(word_value.bytes[2]) | (std::uint32_t(word_value.bytes[3]) << 8);
        return action;
    }
    zelo_kit::theme::AppearanceWord appearance_word() const {
        return {{a, b, std::uint8_t(word & 0xff), std::uint8_t((word >> 8) & 0xff)}};
    }
};

using ActionList = std::vector<Action>;

// Appends; never applies anything.
inline void push_action(ActionList& list, Action action) { list.push_back(std::move(action)); }
inline void push_action(ActionList& list, ActionTag tag) { list.push_back(Action::of(tag)); }

// "ClearStartup", "NewBlank", ...; "" for a value that names no tag.
std::string_view action_tag_name(std::uint8_t tag);

}  // namespace murrel_quindle::state
