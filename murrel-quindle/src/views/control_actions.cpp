/*
 * Builds the playback, mixer and note-property actions and describes them as text. The builders
 * set a tag and then the one or two fields that tag uses; describe_control_action looks up the
 * name with tag_name and appends the same fields. It also ends the chain for tags its callers did
 * not handle, so an unknown one still yields text.
 */
#include "murrel-quindle/views/control_actions.hpp"

#include <cstdio>

namespace murrel_quindle::views {

namespace act {
// Sets the tag and nothing else; the other builders here start from it, directly or through
// with_byte.
Action plain(ActionTag tag) {
    Action a;
    a.tag = tag;
    return a;
}
// The parameter type limits the value to 0 to 255, so wider values have to be written to a
// directly, as change_string and adjust_duration do.
Action with_byte(ActionTag tag, std::uint8_t value) {
    Action a = plain(tag);
    a.a = value;
    return a;
}
// The speed is a double and goes in real, while pitch and gains are floats in value; the
// describing code has to read the matching field.
Action set_speed(double speed) {
    Action a = plain(ActionTag::SetSpeed);
    a.real = speed;
    return a;
}
Action set_pitch(float semitones) {
    Action a = plain(ActionTag::SetPitch);
    a.value = semitones;
    return a;
}
// Uses two fields, the lane in a and the gain in value: lane 2 at 0.75 reads "SetChannelGain 2
// 0.75".
Action set_channel_gain(std::uint8_t lane, float gain) {
    Action a = with_byte(ActionTag::SetChannelGain, lane);
    a.value = gain;
    return a;
}
Action set_master_gain(float gain) {
    Action a = plain(ActionTag::SetMasterGain);
    a.value = gain;
    return a;
}
Action set_fret(std::uint8_t fret) { return with_byte(ActionTag::SetFret, fret); }
Action change_string(std::uint64_t string) {
    Action a = plain(ActionTag::ChangeString);
    a.a = string;
    return a;
}
Action transpose(std::int32_t semitones) {
    Action a = plain(ActionTag::TransposeNotes);
    a.delta = semitones;
    return a;
}
Action adjust_velocity(std::uint8_t velocity) { return with_byte(ActionTag::AdjustVelocity, velocity); }
// Stored at full width: through with_byte a duration of 500 would shrink to 244.
Action adjust_duration(std::uint64_t ms) {
    Action a = plain(ActionTag::AdjustDuration);
    a.a = ms;
    return a;
}
}  // namespace act

namespace {

// Returns null for a tag it has no name for, which the caller must test before making a string of
// it. The tags described in describe_action itself, such as Seek, are not listed.
const char* tag_name(ActionTag tag) {
    switch (tag) {
        case ActionTag::OpenAudioDialog: return "OpenAudioDialog";
        case ActionTag::Quit: return "Quit";
        case ActionTag::PlayPause: return "PlayPause";
        case ActionTag::Stop: return "Stop";
        case ActionTag::LoopToggle: return "LoopToggle";
        case ActionTag::LoopSetA: return "LoopSetA";
        case ActionTag::LoopSetB: return "LoopSetB";
        case ActionTag::SetSpeed: return "SetSpeed";
        case ActionTag::SetPitch: return "SetPitch";
        case ActionTag::ResetSpeedPitch: return "ResetSpeedPitch";
        case ActionTag::SetChannelGain: return "SetChannelGain";
        case ActionTag::ToggleMute: return "ToggleMute";
        case ActionTag::ToggleSolo: return "ToggleSolo";
        case ActionTag::SetMasterGain: return "SetMasterGain";
        case ActionTag::MixPreset: return "MixPreset";
        case ActionTag::StartAnalysis: return "StartAnalysis";
        case ActionTag::CancelJob: return "CancelJob";
        case ActionTag::ChangeTuning: return "ChangeTuning";
        case ActionTag::SetGrid: return "SetGrid";
        case ActionTag::ToggleSnap: return "ToggleSnap";
        case ActionTag::Quantize: return "Quantize";
        case ActionTag::OptimizeFingering: return "OptimizeFingering";
        case ActionTag::SetFret: return "SetFret";
        case ActionTag::ChangeString: return "ChangeString";
        case ActionTag::TransposeNotes: return "TransposeNotes";
        case ActionTag::AdjustVelocity: return "AdjustVelocity";
        case ActionTag::AdjustDuration: return "AdjustDuration";
        case ActionTag::Undo: return "Undo";
        case ActionTag::Redo: return "Redo";
        case ActionTag::ToggleAuditionOnEdit: return "ToggleAuditionOnEdit";
        case ActionTag::FitTimeline: return "FitTimeline";
        case ActionTag::ToggleFollow: return "ToggleFollow";
        case ActionTag::SetChordDisplay: return "SetChordDisplay";
        case ActionTag::ShowAbout: return "ShowAbout";
        case ActionTag::ShowExport: return "ShowExport";
        case ActionTag::ShowShortcuts: return "ShowShortcuts";
        default: return nullptr;
    }
}

}  // namespace

std::string describe_control_action(const Action& x) {
    const char* name = tag_name(x.tag);
    // Constructing a std::string from a null pointer is undefined, so the missing name is dealt
    // with first, by number.
    if (!name) return "Action " + std::to_string(int(x.tag));
    std::string s = name;
    // The longest float with its lane number fits in 64 characters; a huge double speed is cut by
    // snprintf.
    char buf[64];
    switch (x.tag) {
        case ActionTag::SetSpeed:
            std::snprintf(buf, sizeof buf, " %.2f", x.real);
            return s + buf;
        case ActionTag::SetPitch:
        case ActionTag::SetMasterGain:
            std::snprintf(buf, sizeof buf, " %.2f", double(x.value));
            return s + buf;
        case ActionTag::SetChannelGain:
            std::snprintf(buf, sizeof buf, " %u %.2f", unsigned(x.a), double(x.value));
            return s + buf;
        // Signed, so a step down keeps its minus: "TransposeNotes -12".
        case ActionTag::TransposeNotes: return s + " " + std::to_string(x.delta);
        case ActionTag::ToggleMute:
        case ActionTag::ToggleSolo:
        case ActionTag::MixPreset:
        case ActionTag::ChangeTuning:
        case ActionTag::SetGrid:
        case ActionTag::SetFret:
        case ActionTag::ChangeString:
        case ActionTag::AdjustVelocity:
        case ActionTag::AdjustDuration:
        case ActionTag::SetChordDisplay:
        case ActionTag::ShowAbout:
        case ActionTag::ShowExport:
        case ActionTag::ShowShortcuts: return s + " " + std::to_string(x.a);
        // A tag with a name but no case above prints the name alone; one that gains a payload
        // needs both a name and a case.
        default: return s;
    }
}

}  // namespace murrel_quindle::views
