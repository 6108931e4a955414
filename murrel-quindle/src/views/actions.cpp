/*
 * Builds the timeline and note-editing actions and describes them as text. Each builder in act
 * starts from a tagged blank Action and fills only the fields its tag uses; describe_action reads
 * the same fields back, so a builder and its case must change together. Tags without a case here
 * go on to describe_control_action, which covers the control actions.
 */
#include "murrel-quindle/views/actions.hpp"

#include "murrel-quindle/views/control_actions.hpp"

#include <cstdio>

namespace murrel_quindle::views {

// The action is taken by value and moved into the list, so a temporary with a large id set is not
// copied on this step.
void push_action(ActionList& list, Action action) { list.push_back(std::move(action)); }

namespace act {
namespace {
// Fields a builder leaves alone keep the values a default-constructed Action has.
Action tagged(ActionTag tag) {
    Action a;
    a.tag = tag;
    return a;
}
}  // namespace
Action seek(std::uint64_t ms) {
    Action x = tagged(ActionTag::Seek);
    x.a = ms;
    return x;
}
// The two ends are stored in the order given, with no comparison or swap here.
Action set_loop_range(std::uint64_t start, std::uint64_t end) {
    Action x = tagged(ActionTag::SetLoopRange);
    x.a = start;
    x.b = end;
    return x;
}
Action loop_clear() { return tagged(ActionTag::LoopClear); }
Action select_notes(NoteIdSet ids) {
    Action x = tagged(ActionTag::SelectNote);
    x.ids = std::move(ids);
    return x;
}
Action clear_selection() { return tagged(ActionTag::ClearSelection); }
Action add_note(std::uint64_t string, std::uint64_t start, std::uint64_t duration) {
    Action x = tagged(ActionTag::AddNote);
    x.a = string;
    x.b = start;
    x.c = duration;
    return x;
}
// The pitch is signed and so travels in delta, not in a as the string does in add_note. Start and
// duration keep the same places, b and c, in both.
Action add_note_at_pitch(std::int32_t pitch, std::uint64_t start, std::uint64_t duration) {
    Action x = tagged(ActionTag::AddNoteAtPitch);
    x.delta = pitch;
    x.b = start;
    x.c = duration;
    return x;
}
// Both deltas are signed: move_notes(-2, -250) is described as "MoveNotes -2 -250".
Action move_notes(std::int32_t pitch_delta, std::int64_t time_delta) {
    Action x = tagged(ActionTag::MoveNotes);
    x.delta = pitch_delta;
    x.delta_ms = time_delta;
    return x;
}
// Fills the same fields as move_notes, but delta counts strings instead of pitch; the tag alone
// tells the two apart.
Action move_notes_by(std::int32_t string_delta, std::int64_t time_delta) {
    Action x = tagged(ActionTag::MoveNotesBy);
    x.delta = string_delta;
    x.delta_ms = time_delta;
    return x;
}
Action resize_note(std::uint64_t new_end, std::string id) {
    Action x = tagged(ActionTag::ResizeNote);
    x.a = new_end;
    x.note_id = std::move(id);
    return x;
}
// The begin flag is kept as 1 or 0 in b: set_velocity(96, true, "n4") reads "SetVelocity 96 1 n4".
Action set_velocity(std::uint8_t velocity, bool begin, std::string id) {
    Action x = tagged(ActionTag::SetVelocity);
    x.a = velocity;
    x.b = begin ? 1 : 0;
    x.note_id = std::move(id);
    return x;
}
Action switch_string_same_pitch() { return tagged(ActionTag::SwitchStringSamePitch); }
Action set_technique(std::uint8_t technique) {
    Action x = tagged(ActionTag::SetTechnique);
    x.a = technique;
    return x;
}
Action delete_notes() { return tagged(ActionTag::DeleteNotes); }
Action duplicate_notes() { return tagged(ActionTag::DuplicateNotes); }
// The stored order is velocity, technique, pitch, so audition(90, 2, 40) is described as
// "AuditionNote 90 2 40".
Action audition(std::uint8_t velocity, std::uint8_t technique, std::uint32_t pitch) {
    Action x = tagged(ActionTag::AuditionNote);
    x.a = velocity;
    x.b = technique;
    x.c = pitch;
    return x;
}
Action set_zoom(float zoom) {
    Action x = tagged(ActionTag::SetZoom);
    x.value = zoom;
    return x;
}
Action set_view_start(std::uint64_t ms) {
    Action x = tagged(ActionTag::SetViewStart);
    x.a = ms;
    return x;
}
}  // namespace act

// Covers the tags built in this namespace's act functions above and hands the others on, so one
// call describes either group.
std::string describe_action(const Action& x) {
    const auto n = [](auto v) { return std::to_string(v); };
    switch (x.tag) {
        case ActionTag::Seek: return "Seek " + n(x.a);
        case ActionTag::SetLoopRange: return "SetLoopRange " + n(x.a) + " " + n(x.b);
        case ActionTag::LoopClear: return "LoopClear";
        case ActionTag::SelectNote: {
            std::string s = "SelectNote {";
            bool first = true;
            for (const auto& id : x.ids) {
                if (!first) s += ",";
                s += id;
                first = false;
            }
            return s + "}";
        }
        case ActionTag::ClearSelection: return "ClearSelection";
        case ActionTag::AddNote: return "AddNote " + n(x.a) + " " + n(x.b) + " " + n(x.c);
        case ActionTag::AddNoteAtPitch: return "AddNoteAtPitch " + n(x.delta) + " " + n(x.b) + " " + n(x.c);
        case ActionTag::MoveNotes: return "MoveNotes " + n(x.delta) + " " + n(x.delta_ms);
        case ActionTag::MoveNotesBy: return "MoveNotesBy " + n(x.delta) + " " + n(x.delta_ms);
        case ActionTag::ResizeNote: return "ResizeNote " + n(x.a) + " " + x.note_id;
        case ActionTag::SetVelocity: return "SetVelocity " + n(x.a) + " " + n(x.b) + " " + x.note_id;
        case ActionTag::SwitchStringSamePitch: return "SwitchStringSamePitch";
        case ActionTag::SetTechnique: return "SetTechnique " + n(x.a);
        case ActionTag::DeleteNotes: return "DeleteNotes";
        case ActionTag::DuplicateNotes: return "DuplicateNotes";
        case ActionTag::AuditionNote: return "AuditionNote " + n(x.a) + " " + n(x.b) + " " + n(x.c);
        case ActionTag::SetZoom: {
            char buf[32];
            // Three decimals keep fine zoom changes visible: 1.5 gives "SetZoom 1.500". Text
            // beyond 31 characters is cut.
            std::snprintf(buf, sizeof buf, "SetZoom %.3f", static_cast<double>(x.value));
            return buf;
        }
        case ActionTag::SetViewStart: return "SetViewStart " + n(x.a);
        default: break;
    }
    return describe_control_action(x);
}

std::string describe_actions(const ActionList& list) {
    std::string s;
    for (const Action& a : list) {
        // Separators go between entries only: two actions read "LoopClear; Seek 500", and an empty
        // list gives an empty string.
        if (!s.empty()) s += "; ";
        s += describe_action(a);
    }
    return s;
}

}  // namespace murrel_quindle::views
