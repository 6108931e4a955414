/*
 * Fills the Playback and Analysis menus and their submenus for loop, speed, pitch and tuning. Each
 * contents function runs its rows inside run_menu_list, and a chosen row appends an Action to the
 * caller's list. Ticks and enabled states are read from the session or from values handed down, so
 * a choice shows only once that state has changed.
 */
#include <cmath>
#include <cstdio>

#include "murrel-quindle/views/shell/menus/popup_instances.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"

namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;

using zelo_kit::i18n::translate;
using zelo_kit::menu::run_menu_list;

// Two fixed decimals: 0.5 becomes "0.50×".
std::string speed_label(double preset) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f\u00d7", preset);
    return buf;
}

// The sign is written apart from the digits, so upward shifts get a plus: 3 gives "+3 st", -3
// gives "-3 st", and zero has no sign.
std::string pitch_label(int semitones) {
    if (semitones == 0) return "0 st";
    return (semitones > 0 ? "+" : "-") + std::to_string(std::abs(semitones)) + " st";
}

void playback_menu_contents(Ui& ui, const MenuScope& scope, const PlaybackMenuValues& v) {
    const Catalog& c = *v.catalog;
    const Session& s = *v.session;
    ActionList& out = *v.actions;
    // Any status other than 1 counts as not playing, so the icon then depends on play_starting
    // alone.
    const bool playing = s.playback.status == 1;
    run_menu_list(ui, scope, [&](Ui& m) {
        // While a start is pending the row stays enabled if there is content, and is marked busy.
        action_row(m, out,
                   app_row(translate(c, "menu.play_pause"), play_pause_icon(playing, v.play_starting), v.has_content, false,
                           hint({}, Key::space)),
                   Action::of(ActionTag::PlayPause), std::nullopt, v.play_starting);
        action_row(m, out, app_row(translate(c, "menu.stop"), 106, v.has_content), Action::of(ActionTag::Stop));
        action_row(m, out, app_row(translate(c, "menu.jump_start"), 108, v.has_content, false, hint({}, Key::home)),
                   Action::of(ActionTag::Seek).with_v1(0));
        menu_separator_line(m);
        // These three buttons open nested popups that write to the same action list.
        menu_popup_button_loop(m, translate(c, "menu.loop_sub"), c, v.loop_on, v.has_content, out, s);
        menu_popup_button_speed(m, translate(c, "menu.speed_sub"), s, out);
        menu_popup_button_pitch(m, translate(c, "menu.pitch_sub"), s, out);
        menu_separator_line(m);
        action_row(m, out, app_row(translate(c, "menu.audition_toggle"), 116, true, v.audition_on_edit),
                   Action::of(ActionTag::ToggleAuditionOnEdit));
    });
}

void loop_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& c, bool loop_on, bool has_content, ActionList& out,
                        const Session& session) {
    run_menu_list(ui, scope, [&](Ui& m) {
        action_row(m, out, app_row(translate(c, "menu.loop_toggle"), 112, has_content, loop_on, hint({}, Key::l)),
                   Action::of(ActionTag::LoopToggle));
        action_row(m, out, app_row(translate(c, "menu.loop_set_a"), 108, has_content, false, hint({}, Key::open_bracket)),
                   Action::of(ActionTag::LoopSetA));
        action_row(m, out, app_row(translate(c, "menu.loop_set_b"), 109, has_content, false, hint({}, Key::close_bracket)),
                   Action::of(ActionTag::LoopSetB));
        // Needs a region to clear, whether or not looping is switched on.
        action_row(m, out, app_row(translate(c, "menu.loop_clear"), 76, has_content && session.loop_region.has_value()),
                   Action::of(ActionTag::LoopClear));
    });
}

void speed_menu_contents(Ui& ui, const MenuScope& scope, const Session& session, ActionList& out) {
    run_menu_list(ui, scope, [&](Ui& m) {
        // The tolerance allows for speeds that are not exactly a preset: 0.76 would tick a preset
        // of 0.75, 0.77 would not.
        for (const double preset : speed_presets)
            action_row(m, out, app_row(speed_label(preset), 183, true, std::fabs(session.speed - preset) < 0.015),
                       Action::of(ActionTag::SetSpeed).with_v1_f64(preset));
    });
}

void pitch_menu_contents(Ui& ui, const MenuScope& scope, const Session& session, ActionList& out) {
    run_menu_list(ui, scope, [&](Ui& m) {
        // Compared within 0.1, so a fractional shift such as 2.5 ticks neither 2 nor 3, while 2.05
        // would tick a preset of 2.
        for (const int preset : pitch_presets)
            action_row(m, out, app_row(pitch_label(preset), 126, true, std::fabs(session.pitch_shift - float(preset)) < 0.1f),
                       Action::of(ActionTag::SetPitch).with_f32(float(preset)));
    });
}

void analysis_menu_contents(Ui& ui, const MenuScope& scope, const AnalysisMenuValues& v) {
    const Catalog& c = *v.catalog;
    ActionList& out = *v.actions;
    run_menu_list(ui, scope, [&](Ui& m) {
        // Depends on audio alone; notes without audio leave it disabled.
        action_row(m, out, app_row(translate(c, "menu.transcribe"), 217, v.has_audio), Action::of(ActionTag::StartAnalysis));
        menu_popup_button_tuning(m, translate(c, "menu.tuning_sub"), *v.session, out);
        menu_separator_line(m);
        action_row(m, out, app_row(translate(c, "menu.auto_separate"), 43, true, v.auto_separate),
                   Action::of(ActionTag::ToggleAutoSeparate));
    });
}

void tuning_menu_contents(Ui& ui, const MenuScope& scope, const Session& session, ActionList& out) {
    static constexpr std::string_view labels[] = {"E A D G", "D A D G", "B E A D G"};
    run_menu_list(ui, scope, [&](Ui& m) {
        // The index is both the tuning's number in the session and the value sent, so the labels
        // must keep that order, and the bound must follow their count.
        for (std::uint8_t i = 0; i < 3; ++i)
            action_row(m, out, app_row(labels[i], 115, true, static_cast<std::uint8_t>(session.tuning) == i),
                       Action::of(ActionTag::ChangeTuning).with_a(i));
    });
}

}  // namespace murrel_quindle::views
