/*
 * Translates between the application's state types and the separate ones used by the views.
 * views_frame and views_block carry data out to the views, take_views_block brings the block back
 * once they have changed it, and from_views_action converts what they raised. Enums cross by their
 * number, so the paired definitions must keep equal values in equal order.
 */
#include "murrel-quindle/state/frame/view_bridge.hpp"

namespace murrel_quindle::state {

// Optional texts are copied just when present; without one, the field in the result keeps its
// default.
views::FrameView views_frame(const AppViewModel& view) {
    views::FrameView out{view.session, view.selection, static_cast<std::uint8_t>(view.locale), view.first_pass,
                         view.files_hovered};
    out.job.running = view.busy;
    out.job.fraction = view.progress;
    if (view.busy_text) out.job.text = std::string(*view.busy_text);
    out.job.cancellable = view.cancellable;
    out.undo_available = view.can_undo;
    out.redo_available = view.can_redo;
    if (view.undo_label) out.undo_label = std::string(*view.undo_label);
    if (view.redo_label) out.redo_label = std::string(*view.redo_label);
    for (int i = 0; i < 4; ++i) out.appearance[static_cast<std::size_t>(i)] = view.appearance.bytes[i];
    out.audition_on_edit = view.audition_on_edit;
    out.auto_separate = view.auto_separate_bass;
    out.recent_files.assign(view.recent_files.begin(), view.recent_files.end());
    out.meter_levels = view.meter_levels;
    return out;
}

// This copies the same fields that take_views_block writes back. A field added to one function
// alone would either lose the views' change or be overwritten with a default on the way back.
views::ViewBlock views_block(const UiState& ui) {
    views::ViewBlock block;
    block.timeline_split_ratio = ui.timeline_split_ratio;
    block.mixer_width = ui.mixer_width;
    block.timeline = ui.timeline;
    block.velocity_drag_note = ui.velocity_drag_note;
    block.roll_hover_kind = ui.roll_hover_kind;
    block.roll_hover_pitch = ui.roll_hover_pitch;
    block.roll_drag = ui.roll_drag;
    block.roll_gesture_tracker = ui.roll_gesture_tracker;
    block.startup_open = ui.startup_open;
    block.settings_open = ui.settings_open;
    block.about_open = ui.about_open;
    block.export_open = ui.export_open;
    block.shortcuts_open = ui.shortcuts_open;
    block.pending_confirm = static_cast<views::PendingConfirm>(ui.pending_confirm);
    return block;
}

// Fields of UiState that are not named here keep their values. The block is taken by value so that
// its larger members can be moved out.
void take_views_block(UiState& ui, views::ViewBlock block) {
    ui.timeline_split_ratio = block.timeline_split_ratio;
    ui.mixer_width = block.mixer_width;
    ui.timeline = std::move(block.timeline);
    ui.velocity_drag_note = std::move(block.velocity_drag_note);
    ui.roll_hover_kind = block.roll_hover_kind;
    ui.roll_hover_pitch = block.roll_hover_pitch;
    ui.roll_drag = std::move(block.roll_drag);
    ui.roll_gesture_tracker = block.roll_gesture_tracker;
    ui.startup_open = block.startup_open;
    ui.settings_open = block.settings_open;
    ui.about_open = block.about_open;
    ui.export_open = block.export_open;
    ui.shortcuts_open = block.shortcuts_open;
    ui.pending_confirm = static_cast<PendingConfirm>(block.pending_confirm);
}

// The views' general-purpose fields are spread over the typed slots of Action according to the
// tag. A tag without a case carries v.a alone, cut to a byte, so a new tag with more data needs
// its own case.
Action from_views_action(const views::Action& v) {
    Action a = Action::of(static_cast<ActionTag>(static_cast<std::uint8_t>(v.tag)));
    // Clamps instead of wrapping: 300 becomes 255, where a bare cast would give 44.
    const auto byte = [](std::uint64_t x) { return static_cast<std::uint8_t>(std::min<std::uint64_t>(x, 255)); };
    using T = ActionTag;
    switch (a.tag) {
        case T::Seek:
        case T::SetViewStart:
        case T::ChangeString:
        case T::AdjustDuration: a.v1 = v.a; break;
        case T::SetLoopRange:
            a.v1 = v.a;
            a.v2 = v.b;
            break;
        case T::SelectNote: a.ids = v.ids; break;
        case T::AddNote:
            a.v1 = v.a;
            a.v2 = v.b;
            a.v3 = v.c;
            break;
        case T::AddNoteAtPitch:
            // The slots shift here: the pitch step travels in delta, so b and c fill v1 and v2,
            // and v.a is not used.
            a = std::move(a).with_i32(v.delta).with_v1(v.b).with_v2(v.c);
            break;
        case T::MoveNotes:
        case T::MoveNotesBy: a = std::move(a).with_i32(v.delta).with_v1_i64(v.delta_ms); break;
        case T::ResizeNote:
            a.v1 = v.a;
            a.text = v.note_id;
            break;
        case T::SetVelocity:
            a.a = byte(v.a);
            a.b = byte(v.b);
            a.text = v.note_id;
            break;
        case T::AuditionNote:
            a.a = byte(v.a);
            a.b = byte(v.b);
            // Unlike byte, this cast keeps the low 32 bits and does not clamp.
            a.word = static_cast<std::uint32_t>(v.c);
            break;
        case T::SetZoom:
        case T::SetPitch:
        case T::SetMasterGain: a = std::move(a).with_f32(v.value); break;
        case T::SetChannelGain: a = std::move(a).with_a(byte(v.a)).with_f32(v.value); break;
        case T::SetSpeed: a = std::move(a).with_v1_f64(v.real); break;
        case T::TransposeNotes:
        case T::SwitchStringSamePitch: a = std::move(a).with_i32(v.delta); break;
        case T::OpenAudioPath:
        // For these two tags note_id carries the path to open.
        case T::OpenProjectPath: a.text = v.note_id; break;
        default: a.a = byte(v.a); break;
    }
    return a;
}

}  // namespace murrel_quindle::state
