/*
 * Turns editor actions into one-line text such as "Seek 1500". describe_action takes the name from
 * state::action_tag_name and lets the tag decide which payload fields follow it and how each is
 * read, since the same storage serves as integers, signed numbers or floats. describe_actions
 * joins these texts for a whole list.
 */
#include "murrel-quindle/views/action_text.hpp"

#include <cstdio>

namespace murrel_quindle::views {

namespace {

std::string fixed(double value, int decimals) {
    // snprintf cuts the text at 47 characters, so a huge value comes out shortened rather than
    // overrunning the buffer.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

}  // namespace

std::string describe_action(const Action& x) {
    using T = ActionTag;
    const auto n = [](auto v) { return std::to_string(v); };
    const auto byte = [](std::uint8_t v) { return std::to_string(unsigned(v)); };
    std::string s(state::action_tag_name(static_cast<std::uint8_t>(x.tag)));
    // A tag without a name is still told apart by its number: value 250 would give "Action 250".
    if (s.empty()) return "Action " + n(int(x.tag));
    switch (x.tag) {
        case T::Seek:
        case T::SetViewStart:
        case T::ChangeString:
        case T::AdjustDuration: return s + " " + n(x.v1);
        case T::SetLoopRange: return s + " " + n(x.v1) + " " + n(x.v2);
        // Ids are joined in the set's own order: two ids a and b give "SelectNote {a,b}", an empty
        // set "SelectNote {}".
        case T::SelectNote: {
            s += " {";
            bool first = true;
            for (const auto& id : x.ids) {
                if (!first) s += ",";
                s += id;
                first = false;
            }
            return s + "}";
        }
        case T::AddNote: return s + " " + n(x.v1) + " " + n(x.v2) + " " + n(x.v3);
        case T::AddNoteAtPitch: return s + " " + n(x.word_i32()) + " " + n(x.v1) + " " + n(x.v2);
        case T::MoveNotes:
        case T::MoveNotesBy: return s + " " + n(x.word_i32()) + " " + n(x.v1_i64());
        case T::ResizeNote: return s + " " + n(x.v1) + " " + x.text;
        case T::SetVelocity: return s + " " + byte(x.a) + " " + byte(x.b) + " " + x.text;
        case T::AuditionNote: return s + " " + byte(x.a) + " " + byte(x.b) + " " + n(x.word);
        case T::SetZoom: return s + " " + fixed(x.word_f32(), 3);
        case T::SetSpeed: return s + " " + fixed(x.v1_f64(), 2);
        case T::SetPitch:
        case T::SetMasterGain: return s + " " + fixed(x.word_f32(), 2);
        case T::SetChannelGain: return s + " " + byte(x.a) + " " + fixed(x.word_f32(), 2);
        case T::TransposeNotes: return s + " " + n(x.word_i32());
        case T::OpenAudioPath:
        case T::OpenProjectPath: return s + " " + x.text;
        case T::DismissToast: return s + " " + n(x.v1);
        case T::SetTechnique:
        case T::ToggleMute:
        case T::ToggleSolo:
        case T::MixPreset:
        case T::ChangeTuning:
        case T::SetGrid:
        case T::SetFret:
        case T::AdjustVelocity:
        case T::SetChordDisplay:
        case T::Export:
        case T::SetLocale:
        case T::ShowSettings:
        case T::ShowAbout:
        case T::ShowExport:
        case T::ShowShortcuts: return s + " " + byte(x.a);
        // Tags not listed above give their name alone, so a new tag that carries a payload needs
        // its own case for the values to show.
        default: return s;
    }
}

std::string describe_actions(const ActionList& list) {
    std::string s;
    for (const Action& a : list) {
        // The text so far decides on the separator. That works because describe_action returns at
        // least a name or a number; an empty list gives an empty string.
        if (!s.empty()) s += "; ";
        s += describe_action(a);
    }
    return s;
}

}  // namespace murrel_quindle::views
