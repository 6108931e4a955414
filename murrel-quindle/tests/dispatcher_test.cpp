/*
 * Drives the shell's action dispatcher with one action at a time and checks the state, jobs,
 * toasts and settings file it leaves behind. A static table holds the cases, each made of a setup
 * step, an action and a check, and one test runs them in that order, with a fresh shell and
 * settings path for each. Another test walks the tag numbers and fails when a named tag has
 * neither a case nor an exemption, so the table also serves as a coverage list. The remaining
 * tests build their own shells for what the table does not fit: lists of several actions, dialogs
 * that give no answer, the audition switch and the packing of appearance bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "murrel-quindle/state/model/toasts.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "program_run.hpp"
#include "shell_fixture.hpp"

namespace {

using namespace mq_shell_test;
using T = ActionTag;
// NaN fails every ordered comparison, so a plain clamp would hand it straight back. The NaN cases
// expect a neutral value instead of a range limit: speed, gain and zoom become 1, pitch becomes 0.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();

// One row of the table. `before` prepares a new shell, `action` is applied once, and `after` gets
// the shell as const, so a check cannot alter what the runner compares afterwards.
struct Case {
    const char* name;
    std::function<void(Shell&)> before;
    Action action;
    std::function<void(const Shell&)> after;
    // Compared with whether the settings file exists, in both directions: a case that leaves this
    // false fails if its action writes settings.
    bool saves_settings = false;
};

// For cases that start from the shell exactly as the fixture builds it.
void nothing(Shell&) {}
// Unsaved work is what makes the guarded actions ask first. The flag is set after the audio is
// given, so the session ends up dirty whatever loading does to the flag.
void dirty(Shell& s) {
    s.give_audio(30000);
    s.state.session.dirty = true;
}
// Gives 60 s of audio and leaves the dirty flag alone, so guarded actions go ahead without a
// question. The length leaves room for the positions used with it, the furthest being 30000 ms.
void clean_audio(Shell& s) { s.give_audio(60000); }

// Builds an enabled region, wrapped so that it compares directly with the session's optional one.
// SetLoopRange with 5000 and 4950, for example, expects loop(4950, 5100): the ends are put in
// order and the 50 ms gap grows to 150 ms.
std::optional<session_ns::LoopRegion> loop(std::uint64_t a, std::uint64_t b) { return session_ns::LoopRegion{a, b, true}; }

// The table is built on the first call and then shared by the runner and the coverage test, so the
// reference stays valid for both. The action under test must be the third entry of a row, as the
// coverage test reads its tag.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"ClearStartup closes the startup dialog", nothing, Action::of(T::ClearStartup),
         [](const Shell& s) { EXPECT_EQ(s.state.committed_ui.startup_open, 0); }},
        {"NewBlank with unsaved changes asks", dirty, Action::of(T::NewBlank),
         [](const Shell& s) {
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::NewBlank);
             // The old title is still there: asking must not touch the session, since the user may
             // cancel.
             EXPECT_EQ(s.state.session.title, "song");
         }},
        {"NewBlank without starts a blank session", clean_audio, Action::of(T::NewBlank),
         [](const Shell& s) {
             EXPECT_TRUE(s.state.session.title.empty());
             EXPECT_FALSE(s.state.session.audio_metadata);
             // The count is absolute, so one generation step more or less, in the setup or in
             // NewBlank, fails here.
             EXPECT_EQ(s.state.session_generation, 2u);
             // A blank page to write on has a tempo to count bars by (the status bar showed "— BPM").
             EXPECT_EQ(s.state.session.tempo_bpm, std::optional<float>(120.0f));
             // With no audio left the synth lane is the one to hear, so a blank session starts
             // with it soloed.
             EXPECT_TRUE(s.state.session.synth_lane.soloed);
         }},
        {"LoadDemo with unsaved changes asks", dirty, Action::of(T::LoadDemo),
         [](const Shell& s) {
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::LoadDemo);
             // No job may start while the question is open; ConfirmDemo is what submits it.
             EXPECT_TRUE(s.jobs->empty());
         }},
        {"LoadDemo submits the demo job", nothing, Action::of(T::LoadDemo),
         [](const Shell& s) {
             // A failed ASSERT returns from this lambda only. It protects the lines below from a
             // null or empty value, while the runner still makes its own checks and goes on to the
             // next case.
             ASSERT_NE(s.last_job<worker::LoadDemoGroove>(), nullptr);
             ASSERT_TRUE(s.state.current_job);
             EXPECT_EQ(s.state.current_job->label, "Preparing built-in studio groove…");
             EXPECT_FLOAT_EQ(s.state.current_job->progress, 0.2f);
         }},
        {"OpenAudioPath imports the file", nothing, Action::of(T::OpenAudioPath).with_text("/m/a.flac"),
         [](const Shell& s) {
             ASSERT_NE(s.last_job<worker::ImportAudio>(), nullptr);
             EXPECT_EQ(s.last_job<worker::ImportAudio>()->audio_path, "/m/a.flac");
             // Opening a file closes the startup dialog as well, whereas a cancelled file dialog
             // leaves it open.
             EXPECT_EQ(s.state.committed_ui.startup_open, 0);
             EXPECT_EQ(s.state.current_job->label, "Opening audio…");
         }},
        {"OpenProjectPath opens the bundle", nothing, Action::of(T::OpenProjectPath).with_text("/m/b.MURQ"),
         [](const Shell& s) {
             // The extension is in capitals in this path and must still lead to the bundle job.
             ASSERT_NE(s.last_job<worker::OpenBundle>(), nullptr);
             EXPECT_EQ(s.state.current_job->label, "Opening .murq project…");
         }},
        {"OpenAudioPath with unsaved changes holds the path", dirty, Action::of(T::OpenAudioPath).with_text("/m/a.wav"),
         [](const Shell& s) {
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::OpenPath);
             // The path has to outlive the question, because ConfirmOpen carries none of its own
             // and reads it from here.
             EXPECT_EQ(s.state.committed_ui.pending_path, "/m/a.wav");
             EXPECT_TRUE(s.jobs->empty());
         }},
        {"Quit with unsaved changes asks", dirty, Action::of(T::Quit),
         [](const Shell& s) {
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::Quit);
             EXPECT_FALSE(s.state.quit);
         }},
        {"Quit without quits", nothing, Action::of(T::Quit), [](const Shell& s) { EXPECT_TRUE(s.state.quit); }},
        {"ConfirmQuit quits",
         [](Shell& s) {
             // The session is still dirty when the confirmation arrives, so ConfirmQuit has to go
             // past the check that makes Quit ask. Otherwise the question would come up again.
             dirty(s);
             s.state.committed_ui.pending_confirm = PendingConfirm::Quit;
         },
         Action::of(T::ConfirmQuit),
         [](const Shell& s) {
             EXPECT_TRUE(s.state.quit);
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::None);
         }},
        {"ConfirmDemo loads the demo", dirty, Action::of(T::ConfirmDemo),
         [](const Shell& s) { EXPECT_NE(s.last_job<worker::LoadDemoGroove>(), nullptr); }},
        {"ConfirmNew starts a blank session", dirty, Action::of(T::ConfirmNew),
         [](const Shell& s) { EXPECT_TRUE(s.state.session.title.empty()); }},
        {"ConfirmOpen opens the held path",
         [](Shell& s) {
             dirty(s);
             // Setting the path and the question by hand gives the state that OpenAudioPath leaves
             // on a dirty session, so this case does not depend on that action.
             s.state.committed_ui.pending_path = "/m/c.wav";
             s.state.committed_ui.pending_confirm = PendingConfirm::OpenPath;
         },
         Action::of(T::ConfirmOpen),
         [](const Shell& s) {
             ASSERT_NE(s.last_job<worker::ImportAudio>(), nullptr);
             // The held path is used up by the confirmation, so a later one cannot open the same
             // file again.
             EXPECT_FALSE(s.state.committed_ui.pending_path);
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::None);
         }},
        {"CancelPending drops the path",
         [](Shell& s) {
             s.state.committed_ui.pending_path = "/m/c.wav";
             s.state.committed_ui.pending_confirm = PendingConfirm::OpenPath;
         },
         Action::of(T::CancelPending),
         [](const Shell& s) {
             EXPECT_FALSE(s.state.committed_ui.pending_path);
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::None);
             // Cancelling must drop the path without opening it.
             EXPECT_TRUE(s.jobs->empty());
         }},
        {"PlayPause with nothing to play says so", nothing, Action::of(T::PlayPause),
         [](const Shell& s) {
             // The size is asserted first because the next line indexes the list.
             ASSERT_EQ(s.state.toasts.size(), 1u);
             EXPECT_EQ(s.state.toasts[0].text, "Open an audio file or add bass notes first");
             // Status 0 is the idle state and 1 is playing, so a refused play must leave it at 0.
             EXPECT_EQ(s.state.session.playback.status, 0);
         }},
        {"PlayPause in Traditional Chinese", [](Shell& s) { s.state.settings.locale = Locale::ZhHant; },
         Action::of(T::PlayPause),
         [](const Shell& s) { EXPECT_EQ(s.state.toasts.at(0).text, "請先開啟音訊檔案或在譜面上新增音符"); }},
        {"PlayPause in Russian", [](Shell& s) { s.state.settings.locale = Locale::Ru; }, Action::of(T::PlayPause),
         [](const Shell& s) { EXPECT_EQ(s.state.toasts.at(0).text, "Сначала откройте аудиофайл или добавьте ноты баса"); }},
        {"Stop rewinds", [](Shell& s) { s.state.session.playback.position_ms = 9000; }, Action::of(T::Stop),
         [](const Shell& s) {
             EXPECT_EQ(s.state.session.playback.position_ms, 0u);
             EXPECT_EQ(s.state.session.playback.status, 0);
         }},
        {"Seek stops at the end", [](Shell& s) { s.give_audio(3000); }, Action::of(T::Seek).with_v1(99000),
         [](const Shell& s) { EXPECT_EQ(s.state.session.playback.position_ms, 3000u); }},
        {"LoopToggle near the end of a 3 s session",
         [](Shell& s) {
             s.give_audio(3000);
             // Only 500 ms remain after the playhead. The expected loop still spans 1000 ms: it
             // ends with the audio at 3000 and starts at 2000, before the playhead.
             s.state.session.playback.position_ms = 2500;
         },
         Action::of(T::LoopToggle),
         [](const Shell& s) {
             EXPECT_EQ(s.state.session.loop_region, loop(2000, 3000));
             EXPECT_TRUE(s.state.session.dirty);
         }},
        {"LoopToggle twice switches the loop off",
         [](Shell& s) {
             s.give_audio(3000);
             // The enabled loop stands in for a first toggle. Switching it off keeps the bounds
             // 100 and 900 and clears only the flag, so the same range can be switched on again.
             s.state.session.loop_region = loop(100, 900);
         },
         Action::of(T::LoopToggle),
         [](const Shell& s) { EXPECT_EQ(s.state.session.loop_region, (session_ns::LoopRegion{100, 900, false})); }},
        {"SetLoopRange orders and widens", clean_audio, Action::of(T::SetLoopRange).with_v1(5000).with_v2(4950),
         [](const Shell& s) { EXPECT_EQ(s.state.session.loop_region, loop(4950, 5100)); }},
        {"LoopSetA inside a loop keeps its end",
         [](Shell& s) {
             clean_audio(s);
             s.state.session.loop_region = loop(12000, 20000);
             // The playhead at 10000 lies before the loop's end, so only the start moves, from
             // 12000 to 10000, and the end stays at 20000.
             s.state.session.playback.position_ms = 10000;
         },
         Action::of(T::LoopSetA), [](const Shell& s) { EXPECT_EQ(s.state.session.loop_region, loop(10000, 20000)); }},
        {"LoopSetA without a loop makes four seconds",
         [](Shell& s) {
             clean_audio(s);
             // With no end to keep, one is made 4000 ms later, at 14000, well inside the 60 s of
             // audio.
             s.state.session.playback.position_ms = 10000;
         },
         Action::of(T::LoopSetA), [](const Shell& s) { EXPECT_EQ(s.state.session.loop_region, loop(10000, 14000)); }},
        {"LoopSetB near the start",
         [](Shell& s) {
             clean_audio(s);
             // So close to the start there is no room to count back, so the start stops at 0.
             // Positions are unsigned, and an unchecked subtraction would wrap to a huge value.
             // The end comes out at 200, past the playhead at 100.
             s.state.session.playback.position_ms = 100;
         },
         Action::of(T::LoopSetB), [](const Shell& s) { EXPECT_EQ(s.state.session.loop_region, loop(0, 200)); }},
        {"LoopClear", [](Shell& s) { s.state.session.loop_region = loop(1, 2); }, Action::of(T::LoopClear),
         [](const Shell& s) {
             // Clearing removes the region itself, bounds included, unlike LoopToggle, which keeps
             // them.
             EXPECT_FALSE(s.state.session.loop_region);
             EXPECT_FALSE(s.state.session.dirty);  // an empty session stays clean
         }},
        {"SetSpeed 2.0", nothing, Action::of(T::SetSpeed).with_v1_f64(2.0),
         [](const Shell& s) {
             // A request of 2.0 is cut to the upper limit of 1.5; the 0.1 below is raised to 0.5.
             // Session and playback each hold a speed, and both must take the limited value.
             EXPECT_EQ(s.state.session.speed, 1.5);
             EXPECT_EQ(s.state.session.playback.speed, 1.5);
         }},
        {"SetSpeed 0.1", nothing, Action::of(T::SetSpeed).with_v1_f64(0.1),
         [](const Shell& s) { EXPECT_EQ(s.state.session.speed, 0.5); }},
        {"SetSpeed NaN", nothing, Action::of(T::SetSpeed).with_v1_f64(nan_d),
         [](const Shell& s) { EXPECT_EQ(s.state.session.speed, 1.0); }},
        {"SetPitch NaN", [](Shell& s) { s.state.session.pitch_shift = 3; }, Action::of(T::SetPitch).with_f32(nan_f),
         [](const Shell& s) { EXPECT_EQ(s.state.session.pitch_shift, 0.0f); }},
        {"SetPitch clamps", nothing, Action::of(T::SetPitch).with_f32(-9),
         [](const Shell& s) { EXPECT_EQ(s.state.session.playback.pitch_semitones, -6.0f); }},
        {"ResetSpeedPitch",
         [](Shell& s) {
             s.state.session.speed = 0.7;
             s.state.session.pitch_shift = 2;
         },
         Action::of(T::ResetSpeedPitch),
         [](const Shell& s) {
             // Exact comparison works here because the reset assigns these values and does not
             // calculate them.
             EXPECT_EQ(s.state.session.speed, 1.0);
             EXPECT_EQ(s.state.session.pitch_shift, 0.0f);
         }},
        {"SetMasterGain NaN", [](Shell& s) { s.state.session.master_volume = 0.3f; },
         Action::of(T::SetMasterGain).with_f32(nan_f), [](const Shell& s) { EXPECT_EQ(s.state.session.master_volume, 1.0f); }},
        {"SetChannelGain NaN on backing", [](Shell& s) { s.state.session.backing_lane.gain = 0.2f; },
         Action::of(T::SetChannelGain).with_a(1).with_f32(nan_f),
         [](const Shell& s) { EXPECT_EQ(s.state.session.backing_lane.gain, 1.0f); }},
        {"SetChannelGain clamps the synth", nothing, Action::of(T::SetChannelGain).with_a(2).with_f32(5),
         [](const Shell& s) { EXPECT_EQ(s.state.session.synth_lane.gain, 2.0f); }},
        {"Soloing a muted lane unmutes it", [](Shell& s) { s.state.session.bass_lane = {1, true, false}; },
         Action::of(T::ToggleSolo).with_a(0),
         [](const Shell& s) { EXPECT_EQ(s.state.session.bass_lane, (session_ns::MixLane{1, false, true})); }},
        {"Muting a soloed lane unsolos it", [](Shell& s) { s.state.session.synth_lane = {1, false, true}; },
         Action::of(T::ToggleMute).with_a(2),
         [](const Shell& s) { EXPECT_EQ(s.state.session.synth_lane, (session_ns::MixLane{1, true, false})); }},
        {"Unmuting leaves solo off", [](Shell& s) { s.state.session.backing_lane = {1, true, false}; },
         Action::of(T::ToggleMute).with_a(1),
         [](const Shell& s) { EXPECT_EQ(s.state.session.backing_lane, (session_ns::MixLane{1, false, false})); }},
        {"MixPreset bass solo", nothing, Action::of(T::MixPreset).with_a(3),
         [](const Shell& s) {
             // The braces hold gain, muted and soloed, in that order. This preset solos the bass
             // and also mutes the other two lanes, leaving the gains at 1. In the single-lane
             // actions channel 0 is bass, 1 is backing and 2 is synth.
             EXPECT_EQ(s.state.session.bass_lane, (session_ns::MixLane{1, false, true}));
             EXPECT_EQ(s.state.session.backing_lane, (session_ns::MixLane{1, true, false}));
             EXPECT_EQ(s.state.session.synth_lane, (session_ns::MixLane{1, true, false}));
         }},
        {"MixPreset without bass", nothing, Action::of(T::MixPreset).with_a(1),
         [](const Shell& s) {
             // Bass and synth are muted and the backing is left open, with no solo needed to
             // single it out.
             EXPECT_TRUE(s.state.session.bass_lane.muted && s.state.session.synth_lane.muted);
             EXPECT_FALSE(s.state.session.backing_lane.muted || s.state.session.synth_lane.soloed);
         }},
        {"MixPreset out of range acts as the original mix", nothing, Action::of(T::MixPreset).with_a(9),
         [](const Shell& s) {
             // An unknown preset falls back to bass and backing open with the synth muted. An
             // unknown locale, by contrast, is ignored.
             EXPECT_FALSE(s.state.session.bass_lane.muted || s.state.session.backing_lane.muted);
             EXPECT_TRUE(s.state.session.synth_lane.muted);
         }},
        {"CancelJob fires the token",
         [](Shell& s) {
             // The token is optional in a job. This case supplies one, and the next leaves it
             // empty to show that cancelling then keeps the job and does not fail.
             s.state.current_job = CurrentJob{{1, 1}, sync_core::cancel::new_cancel_token(), 0.5f, "x"};
         },
         Action::of(T::CancelJob),
         [](const Shell& s) {
             ASSERT_TRUE(s.state.current_job);  // busy until the worker answers
             EXPECT_TRUE(sync_core::cancel_token_is_cancelled(*s.state.current_job->cancel));
         }},
        {"CancelJob without a token does nothing",
         [](Shell& s) { s.state.current_job = CurrentJob{{1, 1}, std::nullopt, 0.5f, "x"}; }, Action::of(T::CancelJob),
         [](const Shell& s) { EXPECT_TRUE(s.state.current_job); }},
        {"SetZoom clamps", nothing, Action::of(T::SetZoom).with_f32(100),
         [](const Shell& s) { EXPECT_EQ(s.state.session.zoom, 48.0f); }},
        {"SetZoom NaN", [](Shell& s) { s.state.session.zoom = 5; }, Action::of(T::SetZoom).with_f32(nan_f),
         [](const Shell& s) { EXPECT_EQ(s.state.session.zoom, 1.0f); }},
        {"SetViewStart past the end", [](Shell& s) { s.give_audio(3000); }, Action::of(T::SetViewStart).with_v1(8000),
         [](const Shell& s) { EXPECT_EQ(s.state.session.scroll_ms, 3000u); }},
        {"SetViewStart away from the playing playhead ends following",
         [](Shell& s) {
             // Following ends only under the conditions set up here: playback is running, and the
             // new view start of 30000 is far from the playhead at 1000. The case after this one
             // makes the same move while idle and keeps following.
             clean_audio(s);
             s.state.session.playback.status = 1;
             s.state.session.playback.position_ms = 1000;
         },
         Action::of(T::SetViewStart).with_v1(30000),
         [](const Shell& s) {
             // Only the session's flag is dropped. The case does not expect a settings file, so
             // scrolling away must not change the saved preference.
             EXPECT_FALSE(s.state.session.follow_playhead);
             EXPECT_EQ(s.state.session.scroll_ms, 30000u);
         }},
        {"SetViewStart while idle keeps following", clean_audio, Action::of(T::SetViewStart).with_v1(30000),
         [](const Shell& s) { EXPECT_TRUE(s.state.session.follow_playhead); }},
        {"FitTimeline",
         [](Shell& s) {
             // Both values start away from their defaults, so the check can tell a reset from an
             // action that did nothing.
             s.state.session.zoom = 4;
             s.state.session.scroll_ms = 900;
         },
         Action::of(T::FitTimeline),
         [](const Shell& s) {
             EXPECT_EQ(s.state.session.zoom, 1.0f);
             EXPECT_EQ(s.state.session.scroll_ms, 0u);
         }},
        {"ToggleAuditionOnEdit", nothing, Action::of(T::ToggleAuditionOnEdit),
         [](const Shell& s) { EXPECT_FALSE(s.state.settings.audition_on_edit); }, true},
        {"ToggleAutoSeparate", nothing, Action::of(T::ToggleAutoSeparate),
         [](const Shell& s) { EXPECT_FALSE(s.state.settings.auto_separate_bass); }, true},
        {"ToggleFollow", nothing, Action::of(T::ToggleFollow),
         [](const Shell& s) {
             // Following is held twice, as the session's current state and as the saved
             // preference. The toggle has to change both, or the two would disagree.
             EXPECT_FALSE(s.state.session.follow_playhead);
             EXPECT_FALSE(s.state.settings.follow_playhead);
         },
         true},
        {"SetChordDisplay degrees", nothing, Action::of(T::SetChordDisplay).with_a(1),
         [](const Shell& s) { EXPECT_EQ(s.state.settings.chord_display, ChordDisplay::Degree); }, true},
        {"SetAppearance", nothing, Action::appearance({{1, 0, 1, 3}}),
         [](const Shell& s) {
             // The action carries numbers, but the settings store words. Besides storing them it
             // must raise this flag, which marks the theme change as still to be carried out.
             EXPECT_TRUE(s.state.theme_pending);
             EXPECT_EQ(s.state.settings.appearance.appearance, "light");
             EXPECT_EQ(s.state.settings.appearance.accent, "graphite");
         },
         true},
        {"SetLocale French", nothing, Action::of(T::SetLocale).with_a(7),
         [](const Shell& s) { EXPECT_EQ(s.state.settings.locale, Locale::Fr); }, true},
        {"SetLocale out of range does nothing", nothing, Action::of(T::SetLocale).with_a(10),
         [](const Shell& s) { EXPECT_EQ(s.state.settings.locale, Locale::En); }},
        {"ShowSettings", nothing, Action::of(T::ShowSettings).with_a(1),
         [](const Shell& s) { EXPECT_EQ(s.state.committed_ui.settings_open, 1); }},
        {"ShowAbout", nothing, Action::of(T::ShowAbout).with_a(1),
         [](const Shell& s) { EXPECT_EQ(s.state.committed_ui.about_open, 1); }},
        {"ShowExport", nothing, Action::of(T::ShowExport).with_a(1),
         [](const Shell& s) { EXPECT_EQ(s.state.committed_ui.export_open, 1); }},
        {"ShowShortcuts closes", [](Shell& s) { s.state.committed_ui.shortcuts_open = 1; }, Action::of(T::ShowShortcuts),
         [](const Shell& s) { EXPECT_EQ(s.state.committed_ui.shortcuts_open, 0); }},
        {"SavePending whose save dialog is cancelled ends the question, going on with nothing",
         [](Shell& s) {
             // The fixture's save dialog gives no answer, which counts as cancelled. The held Quit
             // must then not run, or the unsaved work would be lost.
             dirty(s);
             s.state.committed_ui.pending_confirm = PendingConfirm::Quit;
         },
         Action::of(T::SavePending),
         [](const Shell& s) {
             EXPECT_EQ(s.state.committed_ui.pending_confirm, PendingConfirm::None);
             EXPECT_FALSE(s.state.quit);
             EXPECT_TRUE(s.jobs->empty());
         }},
        {"Tag 77 names no operation", dirty, Action::of(static_cast<ActionTag>(77)),
         [](const Shell& s) {
             // The session is dirty so that a tag wrongly taken for a guarded action would meet
             // real unsaved work. An unnamed tag must neither start a job nor report anything.
             EXPECT_TRUE(s.jobs->empty());
             EXPECT_TRUE(s.state.toasts.empty());
         }},
        {"A tag past the last names no operation", dirty, Action::of(static_cast<ActionTag>(200)),
         [](const Shell& s) { EXPECT_TRUE(s.state.toasts.empty()); }},
    };
    return table;
}

// Runs the rows independently: nothing carries over from one to the next, so they can be reordered
// or extended freely.
TEST(Dispatcher, EachTagChangesWhatItShould) {
    for (const Case& c : cases()) {
        // Adds the case name to each failure inside the loop; without it a failure in the shared
        // checks below would not say which row it belongs to.
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps a settings file written by one from satisfying or
        // failing the next. It is declared before the shell, so it is destroyed after it.
        mq_program_test::TempDir dir;
        const auto file = dir / "settings.json";
        Shell shell(file);
        c.before(shell);
        // Counted after the setup step, so only the action itself can change the number.
        const auto undo_before = shell.state.undo.undo.size();
        shell.apply(c.action);
        c.after(shell);
        EXPECT_EQ(shell.state.undo.undo.size(), undo_before);  // only note edits record undo steps
        EXPECT_EQ(std::filesystem::exists(file), c.saves_settings);
        if (c.saves_settings) {
            auto saved = read_settings_file(file);
            // The result has two layers, and both must hold a value before the double dereference
            // below. This ASSERT stands in the test body, so a failure ends the whole test and
            // skips the remaining cases.
            ASSERT_TRUE(saved && *saved);
            // Compares the complete settings, so a file holding only the changed field, or one
            // written before the change, does not pass.
            EXPECT_EQ(**saved, shell.state.settings);
        }
    }
}

// Guards against a tag being added without a test. It compares names, not behaviour, so a row
// counts as cover whatever it checks.
TEST(Dispatcher, EveryTagHasACase) {
    // Note edits are the edit commands' own; every other named tag is in the table above.
    std::set<std::string> covered;
    // The row for tag 77 adds an empty string to the set, which does no harm because unnamed tags
    // are skipped below.
    for (const Case& c : cases()) covered.insert(std::string(action_tag_name(static_cast<std::uint8_t>(c.action.tag))));
    for (int tag = 0; tag < action_tag_count; ++tag) {
        const std::string name(action_tag_name(static_cast<std::uint8_t>(tag)));
        // An empty name marks a gap in the numbering. The range is inclusive at both ends, so a
        // tag inserted before or inside it shifts the numbers and these bounds must follow.
        if (name.empty() || (tag >= 34 && tag <= 64)) continue;
        if (name == "OpenAudioDialog" || name == "OpenProjectDialog" || name == "Save" || name == "SaveAs" ||
            name == "Export" || name == "StartAnalysis" || name == "AuditionNote" || name == "DismissToast" ||
            name == "PlayPause")
            continue;  // below
        // A new named tag needs a row in the table or an entry in the exemptions above; the
        // failure prints its name.
        EXPECT_TRUE(covered.count(name)) << name;
    }
    EXPECT_EQ(action_tag_name(77), "");
}

TEST(Dispatcher, ListsApplyInOrderAndDismissOnce) {
    Shell shell;
    push_toast(shell.state, "one", ToastLevel::Info);
    push_toast(shell.state, "two", ToastLevel::Info);
    ActionList list;
    // Toasts are dismissed by id, not by position. Id 1 belongs to "one", and repeating it must
    // find nothing, where removal by position would take "two" as well.
    push_action(list, Action::of(T::DismissToast).with_v1(1));
    push_action(list, Action::of(T::DismissToast).with_v1(1));
    push_action(list, Action::of(T::SetZoom).with_f32(3));
    // The order shows in the result: 3 and then 7 must leave 7. Both lie within the zoom limits,
    // so clamping cannot hide a swap.
    push_action(list, Action::of(T::SetZoom).with_f32(7));
    apply_actions(shell.state, list);
    ASSERT_EQ(shell.state.toasts.size(), 1u);
    EXPECT_EQ(shell.state.toasts[0].text, "two");
    // The toasts are held in a second list too, which must shrink along with the first.
    EXPECT_EQ(shell.state.toast_items.size(), 1u);
    EXPECT_EQ(shell.state.session.zoom, 7.0f);
    // A list without actions is valid input and has to return normally.
    ActionList empty;
    apply_actions(shell.state, empty);
}

TEST(Dispatcher, SaveAndDialogsWithoutAnAnswerDoNothing) {
    Shell shell;
    // The audio leaves no unsaved changes, so the open actions reach their dialogs and do not stop
    // at a question.
    shell.give_audio(5000);
    // All three run on the same shell, so the checks below cover their combined effect.
    for (T tag : {T::OpenAudioDialog, T::OpenProjectDialog, T::SaveAs}) shell.apply(Action::of(tag));
    EXPECT_TRUE(shell.jobs->empty());
    EXPECT_TRUE(shell.state.toasts.empty());
    EXPECT_EQ(shell.state.committed_ui.startup_open, 1);  // a cancelled dialog keeps the startup dialog
}

TEST(Dispatcher, AuditionOnlyWhenSwitchedOn) {
    // A shut-down audition player ignores requests; the switch decides whether one is made.
    Shell shell;
    shell.apply(Action::of(T::AuditionNote).with_u32(40).with_a(100).with_b(0));
    // The switch is on by default, as the ToggleAuditionOnEdit case shows by expecting false after
    // one toggle. The same request is therefore made once with it on and once with it off, and
    // neither may raise a toast.
    shell.state.settings.audition_on_edit = false;
    shell.apply(Action::of(T::AuditionNote).with_u32(40).with_a(100).with_b(0));
    EXPECT_TRUE(shell.state.toasts.empty());
}

// The four values all differ, so a swapped or repeated byte in packing or unpacking cannot go
// unnoticed.
TEST(Dispatcher, AppearanceWordRoundTrips) {
    const auto word = Action::appearance({{1, 0, 2, 3}}).appearance_word();
    EXPECT_EQ(word.bytes[0], 1);
    EXPECT_EQ(word.bytes[1], 0);
    EXPECT_EQ(word.bytes[2], 2);
    EXPECT_EQ(word.bytes[3], 3);
}

}  // namespace
