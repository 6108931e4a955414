/*
 * Gives an action's numeric tag a fixed name through one lookup in a table built at compile time.
 * The table is indexed by the tag's own value, so a name's position is all that ties it to its
 * action. A tag without an entry yields an empty view, which callers have to expect.
 */
#include "murrel-quindle/state/actions/action.hpp"

#include <array>

namespace murrel_quindle::state {

std::string_view action_tag_name(std::uint8_t tag) {
    // The lambda runs during compilation, so no start-up work is needed, and an index past
    // action_tag_count stops the build instead of writing outside the array. The views point at
    // string literals and stay valid for the whole run.
    static constexpr std::array<std::string_view, action_tag_count> names = [] {
        std::array<std::string_view, action_tag_count> n{};
        n[0] = "ClearStartup";
        n[1] = "NewBlank";
        n[2] = "LoadDemo";
        n[3] = "OpenAudioDialog";
        n[4] = "OpenAudioPath";
        n[5] = "OpenProjectDialog";
        n[6] = "OpenProjectPath";
        n[7] = "Save";
        n[8] = "SaveAs";
        n[9] = "Export";
        n[10] = "Quit";
        n[11] = "ConfirmQuit";
        n[12] = "ConfirmDemo";
        n[13] = "ConfirmNew";
        n[14] = "ConfirmOpen";
        n[15] = "CancelPending";
        n[16] = "PlayPause";
        n[17] = "Stop";
        n[18] = "Seek";
        n[19] = "LoopToggle";
        n[20] = "SetLoopRange";
        n[21] = "LoopSetA";
        n[22] = "LoopSetB";
        n[23] = "LoopClear";
        n[24] = "SetSpeed";
        n[25] = "SetPitch";
        n[26] = "ResetSpeedPitch";
        n[27] = "SetChannelGain";
        n[28] = "ToggleMute";
        n[29] = "ToggleSolo";
        n[30] = "SetMasterGain";
        n[31] = "MixPreset";
        n[32] = "StartAnalysis";
        n[33] = "CancelJob";
        // apply_action passes tags 34 to 64 to the edit code as a numeric range, so renumbering an
        // entry here must keep that range in step.
        n[34] = "ChangeTuning";
        n[35] = "SetGrid";
        n[36] = "ToggleSnap";
        n[37] = "Quantize";
        n[38] = "OptimizeFingering";
        n[39] = "SelectNote";
        n[40] = "ClearSelection";
        n[41] = "SelectAll";
        n[42] = "FocusFirstNote";
        n[43] = "AddNote";
        n[44] = "AddNoteAtPitch";
        n[45] = "MoveNotes";
        n[46] = "MoveNotesBy";
        n[47] = "ResizeNote";
        n[48] = "SetFret";
        n[49] = "ChangeString";
        n[50] = "SetFretPosition";
        n[51] = "SetPitchOfNote";
        n[52] = "SetVelocity";
        n[53] = "SwitchStringSamePitch";
        n[54] = "TransposeNotes";
        n[55] = "AdjustVelocity";
        n[56] = "AdjustDuration";
        n[57] = "SetTechnique";
        n[58] = "DeleteNotes";
        n[59] = "DuplicateNotes";
        n[60] = "CopyNotes";
        n[61] = "CutNotes";
        n[62] = "PasteNotes";
        n[63] = "Undo";
        n[64] = "Redo";
        n[65] = "AuditionNote";
        n[66] = "ToggleAuditionOnEdit";
        n[67] = "ToggleAutoSeparate";
        n[68] = "SetZoom";
        n[69] = "SetViewStart";
        n[70] = "FitTimeline";
        n[71] = "ToggleFollow";
        n[72] = "SetChordDisplay";
        n[73] = "SetAppearance";
        n[74] = "SetLocale";
        n[75] = "ShowSettings";
        n[76] = "ShowAbout";
        // Slot 77 is not assigned and keeps the empty view from n{}.
        n[78] = "ShowExport";
        n[79] = "ShowShortcuts";
        n[80] = "DismissToast";
        n[81] = "SavePending";
        return n;
    }();
    // The bound is tested first because operator[] does not check it: 18 gives "Seek", a value at
    // or past the table's size gives the empty view.
    return tag < names.size() ? names[tag] : std::string_view{};
}

}  // namespace murrel_quindle::state
