// The window under the keyboard, driven headless through the application's own pass: one key
// press does one thing (a focused control that Space activates takes it, the shortcut does not
// also fire), a transcription over edited notes is one step of the undo history, and focused
// faders answer the arrow, Page, Home and End keys, every press of a burst counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app_window.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "murrel-quindle/views/shell/menus/menu_rules.hpp"

namespace {

using namespace ui_toolkit;
namespace worker = murrel_quindle_engine::service::worker;

std::vector<Event> key_press(Key k, Modifiers m = {}) {
    return {KeyEvent{k, true, false, m}, KeyEvent{k, false, false, m}};
}

class Window : public mq_shell_test::AppWindow {
public:
    Window() { load_demo(); }
    // The control so labelled (of that kind, when given).
    const AccessNode* node(std::string_view label, std::optional<AccessKind> kind = std::nullopt) const {
        for (const auto& n : out.access.nodes)
            if (n.label == label && n.kind != AccessKind::label && n.kind != AccessKind::group && (!kind || n.kind == *kind))
                return &n;
        return nullptr;
    }
    void click(std::string_view label) {
        const AccessNode* n = node(label);
        ASSERT_NE(n, nullptr) << label;
        const Vec2 p = n->rect.center();
        frame({PointerMovedEvent{p}});
        frame({PointerButtonEvent{p, PointerButton::primary, true, {}}, PointerButtonEvent{p, PointerButton::primary, false, {}}});
        settle();
    }
    void press(Key k, Modifiers m = {}) {
        frame(key_press(k, m));
        settle();
    }
    void focus(std::string_view label, AccessKind kind) {
        const AccessNode* n = node(label, kind);
        ASSERT_NE(n, nullptr) << label;
        frame({}, {AccessRequest{n->id, AccessRequest::Kind::focus, 0}});
        settle();
    }
    Id focused() { return ctx().focused(); }
    // The transcription the window asked for ends with these notes.
    void finish_transcription(std::vector<murrel_quindle::state::BassNote> notes) {
        ASSERT_TRUE(shell.state.current_job);
        worker::TranscriptionFinished done{{}, *shell.state.session_audio, shell.state.current_job->ticket};
        done.result.notes = std::move(notes);
        murrel_quindle::state::handle_job_event(shell.state, std::move(done));
        settle();
    }
    std::size_t transcriptions_asked() const {
        std::size_t n = 0;
        for (const auto& j : *shell.jobs) n += std::holds_alternative<worker::TranscribeBass>(j);
        return n;
    }
};

std::vector<murrel_quindle::state::BassNote> notes_at(std::initializer_list<int> pitches) {
    std::vector<murrel_quindle::state::BassNote> out;
    std::uint64_t at = 0;
    for (int p : pitches) {
        murrel_quindle::state::BassNote n;
        n.id = "note-" + std::to_string(out.size() + 1);
        n.start_ms = at;
        n.end_ms = at + 300;
        n.pitch = p;
        n.velocity = 90;
        out.push_back(n);
        at += 500;
    }
    return out;
}

const Modifiers ctrl{false, true, false, true};

// The road: AI Transcribe clicked, the notes selected and deleted, then Space. The
// button still holds the focus, so Space runs it again and does not also start playback; the
// new transcription is one undoable step, and the deletion before it stays undoable.
TEST(KeyboardWindow, SpaceGoesToTheFocusedButtonAndATranscriptionIsOneUndoStep) {
    Window w;
    ASSERT_TRUE(w.shell.state.session_audio);
    w.click("AI Transcribe");
    ASSERT_EQ(w.transcriptions_asked(), 1u);
    w.finish_transcription(notes_at({28, 33, 35, 40}));
    ASSERT_EQ(w.shell.state.session.notes.size(), 4u);

    w.press(Key::a, ctrl);
    EXPECT_EQ(w.shell.state.selection.size(), 4u);
    w.press(Key::delete_key);
    ASSERT_TRUE(w.shell.state.session.notes.empty());
    w.press(Key::space);
    EXPECT_EQ(w.transcriptions_asked(), 2u) << "Space goes to the focused AI Transcribe button";
    EXPECT_EQ(w.shell.state.session.playback.status, 0) << "and does not also start playback";

    w.finish_transcription(notes_at({30, 31}));
    ASSERT_EQ(w.shell.state.session.notes.size(), 2u);
    w.press(Key::z, ctrl);
    EXPECT_TRUE(w.shell.state.session.notes.empty()) << "Undo brings back the notes before the transcription";
    w.press(Key::z, ctrl);
    EXPECT_EQ(w.shell.state.session.notes.size(), 4u) << "and the deletion before it is still undoable";
    w.press(Key::y, ctrl);
    w.press(Key::y, ctrl);
    EXPECT_EQ(w.shell.state.session.notes.size(), 2u);
}

// A Play pressed over edited notes with the synth lane heard waits for that lane: the deck's
// button and the Playback menu's row show Pause and are heard busy until it starts.
TEST(KeyboardWindow, APlayWaitingForTheSynthLaneShowsInTheDeckAndTheMenu) {
    using murrel_quindle::state::Action;
    using murrel_quindle::state::ActionTag;
    Window w;
    w.click("Backing with Synth");
    ASSERT_FALSE(w.shell.state.session.synth_lane.muted);
    w.shell.apply(Action::of(ActionTag::AddNote).with_v1(0).with_v2(2000).with_v3(300));
    w.settle();
    const auto busy = [&](std::string_view label, AccessKind kind) {
        const AccessNode* n = w.node(label, kind);
        return n ? std::optional<bool>(n->busy) : std::nullopt;
    };
    EXPECT_EQ(busy("Play / Pause", AccessKind::button), false);

    w.shell.apply(Action::of(ActionTag::PlayPause));  // no worker here: the lane never comes
    w.settle();
    ASSERT_TRUE(w.shell.state.play_on_lane);
    EXPECT_EQ(busy("Play / Pause", AccessKind::button), true);
    EXPECT_TRUE(w.shell.state.status_main.starts_with("Preparing the synth lane")) << w.shell.state.status_main;
    w.click("Playback");
    EXPECT_EQ(busy("Play / Pause", AccessKind::menu_item), true);
    w.press(Key::escape);

    w.shell.apply(Action::of(ActionTag::PlayPause));  // pressed again: no start after all
    w.settle();
    EXPECT_FALSE(w.shell.state.play_on_lane);
    EXPECT_EQ(busy("Play / Pause", AccessKind::button), false);
    w.click("Playback");
    EXPECT_EQ(busy("Play / Pause", AccessKind::menu_item), false);
    EXPECT_EQ(murrel_quindle::views::play_pause_icon(false, true), murrel_quindle::views::play_pause_icon(true, false));
    EXPECT_NE(murrel_quindle::views::play_pause_icon(false, false), murrel_quindle::views::play_pause_icon(true, false));
}

// A clicked Mute keeps the focus: Space mutes again (unmutes) and does not play. Escape
// leaves the button for the timeline, where Space no longer mutes and Tab goes on.
TEST(KeyboardWindow, SpaceOnAClickedMuteTogglesItOnly) {
    Window w;
    ASSERT_TRUE(w.shell.state.session.has_stems);
    w.click("Mute Bass");
    ASSERT_TRUE(w.shell.state.session.bass_lane.muted);
    w.press(Key::space);
    EXPECT_FALSE(w.shell.state.session.bass_lane.muted);
    EXPECT_EQ(w.shell.state.session.playback.status, 0);
    w.press(Key::escape);
    const AccessNode* now = w.out.access.find(w.focused());
    ASSERT_NE(now, nullptr) << "Escape left the focus nowhere";
    EXPECT_EQ(now->label, std::optional<std::string>("Timeline")) << "Escape left the button for the timeline";
    w.press(Key::space);
    EXPECT_FALSE(w.shell.state.session.bass_lane.muted) << "Space no longer goes to Mute";
    w.press(Key::tab);
    const AccessNode* next = w.out.access.find(w.focused());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->label, std::optional<std::string>("Timeline Height")) << "Tab goes on from the timeline";
}

// A focused fader steps by 1 % per arrow and 10 % per Page key, and Home and End give the ends
// of its range; the arrows stay with it (the focus does not move on, the notes do not move).
// Twenty presses in one frame count twenty times.
TEST(KeyboardWindow, AFocusedFaderAnswersArrowsPagesHomeAndEnd) {
    Window w;
    w.press(Key::a, ctrl);
    ASSERT_FALSE(w.shell.state.selection.empty());
    const auto before = w.shell.state.session.notes;
    w.focus("Bass Gain", AccessKind::slider);
    const Id fader = w.focused();
    ASSERT_FALSE(fader.is_null());
    const auto gain = [&] { return w.shell.state.session.bass_lane.gain; };
    ASSERT_FLOAT_EQ(gain(), 1.0f);
    w.press(Key::up);
    EXPECT_NEAR(gain(), 1.01f, 1e-4);
    w.press(Key::right);
    EXPECT_NEAR(gain(), 1.02f, 1e-4);
    w.press(Key::down);
    w.press(Key::left);
    EXPECT_NEAR(gain(), 1.0f, 1e-4);
    w.press(Key::page_down);
    EXPECT_NEAR(gain(), 0.9f, 1e-4);
    w.press(Key::page_up);
    w.press(Key::page_up);
    EXPECT_NEAR(gain(), 1.1f, 1e-4);
    w.press(Key::home);
    EXPECT_NEAR(gain(), 0.0f, 1e-4);
    std::vector<Event> burst;
    for (int i = 0; i < 20; ++i)
        for (Event& e : key_press(Key::up)) burst.push_back(std::move(e));
    w.frame(std::move(burst));
    w.settle();
    EXPECT_NEAR(gain(), 0.2f, 1e-4) << "each of the twenty presses counts";
    w.press(Key::end);
    EXPECT_NEAR(gain(), 2.0f, 1e-4);
    EXPECT_EQ(w.focused(), fader);
    EXPECT_EQ(w.shell.state.session.notes, before) << "the arrows went to the fader, not to the selected notes";
}

// The whole workbench by Tab, once round: every stop is named, none comes twice, and along a
// row of the screen each stop lies right of the one before (the deck's view tools, placed from
// the right edge, included). Every fader, stepper and on/off control says what it sets and its
// value or state; the canvases are named in the window's language.
TEST(KeyboardWindow, TabWalksTheWorkbenchInReadingOrderAndEveryControlSaysWhatItSets) {
    Window w;
    w.press(Key::right, ctrl);  // a note selected: the inspector's fields are shown
    struct Stop {
        std::string label;
        Rect rect;
        Id id;
    };
    std::vector<Stop> stops;
    std::vector<Id> seen;
    for (int i = 0; i < 400; ++i) {
        w.press(Key::tab);
        const Id f = w.focused();
        ASSERT_FALSE(f.is_null()) << "Tab " << i << " left the focus nowhere";
        if (!seen.empty() && f == seen.front()) break;
        EXPECT_EQ(std::ranges::count(seen, f), 0) << "visited twice: " << (stops.empty() ? "" : stops.back().label);
        seen.push_back(f);
        const AccessNode* n = w.out.access.find(f);
        ASSERT_NE(n, nullptr) << "Tab " << i << " focused a widget that is not in the tree";
        EXPECT_TRUE(n->label && !n->label->empty()) << "an unnamed stop after " << (stops.empty() ? "" : stops.back().label);
        stops.push_back({n->label.value_or(""), n->rect, f});
    }
    ASSERT_GT(stops.size(), 20u);
    // The walk began on the timeline, where the window starts the focus; read the cycle from
    // the window's first stop, at its top left.
    const auto first = std::ranges::min_element(stops, [](const Stop& a, const Stop& b) {
        return std::pair{a.rect.min.y, a.rect.min.x} < std::pair{b.rect.min.y, b.rect.min.x};
    });
    std::ranges::rotate(stops, first);
    const auto same_row = [](const Rect& a, const Rect& b) {
        const float overlap = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
        return a.height() < 60 && b.height() < 60 && overlap >= 0.5f * std::min(a.height(), b.height());
    };
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (same_row(stops[i - 1].rect, stops[i].rect)) {
            EXPECT_GT(stops[i].rect.min.x, stops[i - 1].rect.min.x)
                << "Tab went left in a row: " << stops[i - 1].label << " -> " << stops[i].label;
        }
    const auto index_of = [&](std::string_view label) {
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (stops[i].label == label) return i;
        return stops.size();
    };
    EXPECT_LT(index_of("Follow"), index_of("Zoom Out"));
    EXPECT_LT(index_of("Zoom Out"), index_of("Zoom In"));
    // The split panes in reading order: the timeline, its divider below it, then the dock's
    // piano roll, the divider right of it and the mixer at the right.
    const char* reading[] = {"Timeline", "Timeline Height", "Piano roll", "Mixer Width", "Bass Gain"};
    for (std::size_t i = 1; i < std::size(reading); ++i) {
        ASSERT_LT(index_of(reading[i]), stops.size()) << reading[i];
        EXPECT_LT(index_of(reading[i - 1]), index_of(reading[i])) << reading[i - 1] << " before " << reading[i];
    }
    // A screen reader browsing the tree (depth first, children in order) meets them so too.
    std::vector<std::string> browsed;
    std::vector<Id> browsed_ids;
    const auto walk = [&](const auto& self, Id parent) -> void {
        for (const auto& n : w.out.access.nodes)
            if (n.parent == parent && n.id != parent) {
                browsed.push_back(n.label.value_or(""));
                browsed_ids.push_back(n.id);
                self(self, n.id);
            }
    };
    walk(walk, Id{});
    const auto browsed_at = [&](std::string_view label) { return std::ranges::find(browsed, label) - browsed.begin(); };
    for (std::size_t i = 1; i < std::size(reading); ++i) {
        ASSERT_LT(browsed_at(reading[i]), std::ssize(browsed)) << reading[i];
        EXPECT_LT(browsed_at(reading[i - 1]), browsed_at(reading[i])) << "browsing: " << reading[i - 1] << " before " << reading[i];
    }
    // Every Tab stop so, the rows placed from their right end too (the deck's view tools and
    // the inspector's tools were heard right to left: Export before Follow).
    // Tab goes round: the tree's order of the stops, read as a cycle, steps back once only.
    std::vector<std::string> back_steps;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Stop& from = stops[i];
        const Stop& to = stops[(i + 1) % stops.size()];
        const auto a = std::ranges::find(browsed_ids, from.id) - browsed_ids.begin();
        const auto b = std::ranges::find(browsed_ids, to.id) - browsed_ids.begin();
        EXPECT_LT(b, std::ssize(browsed_ids)) << to.label << " is not in the tree";
        if (b < a) back_steps.push_back(from.label + " -> " + to.label);
    }
    EXPECT_EQ(back_steps.size(), 1u) << "browsing meets Tab stops out of Tab's order: " << ::testing::PrintToString(back_steps);
    // A number field reads as it is drawn, minus, number, plus, also where a button cannot step
    // (the first note lies on fret 0).
    {
        const auto fret_at = [&](std::string_view label) { return browsed_at(label); };
        EXPECT_LT(fret_at("Decrease value (Fret)"), fret_at("Fret"));
        EXPECT_LT(fret_at("Fret"), fret_at("Increase value (Fret)"));
        EXPECT_LT(fret_at("Increase value (Fret)"), std::ssize(browsed));
    }

    // No two controls of the window share a name (a strip and a mix preset were both "Bass";
    // the window's and the inspector's close buttons both "Close"), and every choice names
    // what it sets.
    std::map<std::string, int> names;
    for (const auto& n : w.out.access.nodes)
        if (n.label && !n.label->empty() && n.kind != AccessKind::label && n.kind != AccessKind::window) ++names[*n.label];
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << "shared name: " << name;
    for (const auto& n : w.out.access.nodes) {
        if (n.kind != AccessKind::radio_button) continue;
        const AccessNode* group = w.out.access.find(n.parent);
        ASSERT_NE(group, nullptr) << n.label.value_or("");
        EXPECT_EQ(group->kind, AccessKind::group) << n.label.value_or("");
        EXPECT_TRUE(group->label && !group->label->empty()) << "an unnamed choice around " << n.label.value_or("");
    }

    // What every control of the workbench says.
    for (const char* name : {"Bass Gain", "Backing Gain", "Synth Gain", "Master Gain"}) {
        const AccessNode* fader = w.node(name, AccessKind::slider);
        ASSERT_NE(fader, nullptr) << name;
        EXPECT_TRUE(fader->numeric_value && fader->min_value && fader->max_value) << name;
    }
    EXPECT_NE(w.node("Reset Master Gain", AccessKind::button), nullptr);
    // The pane dividers tell the way they move (the arrows they take), not the way they lie: the
    // wide one under the timeline was told a horizontal slider, and Left left it.
    for (const auto& [name, vertical] : {std::pair{"Timeline Height", true}, std::pair{"Mixer Width", false}}) {
        const AccessNode* divider = w.node(name, AccessKind::slider);
        ASSERT_NE(divider, nullptr) << name;
        EXPECT_EQ(divider->vertical, std::optional<bool>(vertical)) << name;
    }
    for (const auto& n : w.out.access.nodes) {
        const bool valued = n.kind == AccessKind::slider || n.kind == AccessKind::spin_button;
        const bool stated = n.kind == AccessKind::toggle_button || n.kind == AccessKind::check_box || n.kind == AccessKind::radio_button;
        if (!valued && !stated) continue;
        const std::string label = n.label.value_or("");
        EXPECT_FALSE(label.empty()) << "an unnamed control";
        if (valued) {
            EXPECT_TRUE(n.numeric_value.has_value()) << label << " tells no value";
        }
        if (stated) {
            EXPECT_TRUE(n.selected.has_value()) << label << " tells no state";
        }
        for (const char* bare : {"Bass", "Backing", "Synth", "Master"})
            if (n.kind == AccessKind::slider) {
                EXPECT_NE(label, bare) << "a fader named only by its strip";
            }
    }
    // The canvases by their names in each language.
    for (std::uint8_t locale = 0; locale < murrel_quindle::state::locale_count; ++locale) {
        w.shell.apply(murrel_quindle::state::Action::of(murrel_quindle::state::ActionTag::SetLocale).with_a(locale));
        w.settle();
        const auto l = static_cast<murrel_quindle::state::Locale>(locale);
        for (const char* key : {"timeline.access_name", "roll.access_name"}) {
            const std::string name(murrel_quindle::state::app_text(l, key));
            EXPECT_NE(w.mq_shell_test::AppWindow::node(name, AccessKind::group), nullptr) << int(locale) << " " << name;
        }
        std::map<std::string, int> names_here;
        for (const auto& n : w.out.access.nodes)
            if (n.label && !n.label->empty() && n.kind != AccessKind::label && n.kind != AccessKind::window) ++names_here[*n.label];
        for (const auto& [name, count] : names_here) EXPECT_EQ(count, 1) << int(locale) << " shared name: " << name;
        // The menu bar is told by its role, in the reader's own language: its name was "Menu
        // bar" in every language.
        for (const auto& n : w.out.access.nodes)
            if (n.kind == AccessKind::menu_bar) {
                EXPECT_FALSE(n.label) << int(locale) << " " << n.label.value_or("");
            }
    }
}

}  // namespace

namespace {

// The inspector's technique choice shows glyphs where the strip is narrow ("H", "P", "/"); a
// screen reader hears their names.
TEST(KeyboardWindow, TheTechniqueChoiceIsReadByName) {
    Window w;
    w.press(Key::right, ctrl);
    const AccessNode* group = nullptr;
    for (const auto& n : w.out.access.nodes)
        if (n.kind == AccessKind::group && n.label == "Technique") group = &n;
    ASSERT_NE(group, nullptr);
    std::vector<std::string> names;
    for (const auto& n : w.out.access.nodes)
        if (n.parent == group->id && n.kind == AccessKind::radio_button) names.push_back(n.label.value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Norm", "Ghost", "H-On", "P-Off", "Slide", "Slap"}));
}

// A pane divider tells the panes it lies between and their shares in words ("Timeline 56% ·
// Piano roll 44%"), not a size in points, and a screen reader that sets it sets that share.
TEST(KeyboardWindow, ThePaneDividersTellThePanesTheyShareAndTakeAShareSet) {
    Window w;
    struct Case {
        const char* name;
        const char* first;   // the pane on the left or top
        const char* second;
        bool primary_first;  // the share the value counts is the first pane's
    } cases[] = {{"Timeline Height", "Timeline", "Piano roll", true}, {"Mixer Width", "Piano roll", "Mixer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessNode* d = w.node(c.name, AccessKind::slider);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->numeric_value && d->min_value && d->max_value && d->value_text);
        EXPECT_GE(*d->min_value, 0);
        EXPECT_LE(*d->max_value, 100);
        const int share = int(*d->numeric_value);
        EXPECT_TRUE(share > 0 && share < 100) << share;
        const int first = c.primary_first ? share : 100 - share;
        EXPECT_EQ(*d->value_text, std::string(c.first) + " " + std::to_string(first) + "% \u00b7 " + c.second + " " +
                                      std::to_string(100 - first) + "%");
        const double want = std::round((*d->min_value + *d->max_value) / 2);
        w.frame({}, {AccessRequest{d->id, AccessRequest::Kind::set_value, want}});
        w.settle();
        const AccessNode* after = w.node(c.name, AccessKind::slider);
        ASSERT_NE(after, nullptr);
        EXPECT_NEAR(*after->numeric_value, want, 1.0) << "the share a screen reader set";
    }
}

// With several notes selected the inspector's transpose buttons show "-12" … "+12"; a screen
// reader says what each does, and each does it.
TEST(KeyboardWindow, TransposeButtonsSayWhatTheyDo) {
    Window w;
    w.press(Key::a, ctrl);
    ASSERT_GT(w.shell.state.selection.size(), 1u);
    for (const char* name : {"Transpose -12", "Transpose -1", "Transpose +1", "Transpose +12"})
        EXPECT_NE(w.node(name, AccessKind::button), nullptr) << name;
    EXPECT_EQ(w.node("+1", AccessKind::button), nullptr) << "the bare label is not the name";
    std::vector<int> before;
    for (const auto& n : w.shell.state.session.notes) before.push_back(n.pitch);
    w.click("Transpose +12");
    ASSERT_EQ(w.shell.state.session.notes.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(w.shell.state.session.notes[i].pitch, before[i] + 12);
}

}  // namespace

namespace {

// What a screen reader says of a chord that starts a little before its bar line (as a
// transcription puts them): the bar it begins, not the one before.
TEST(KeyboardWindow, ChordsAHairEarlyAreNamedByTheirBar) {
    Window w;
    auto& s = w.shell.state.session;
    ASSERT_GE(s.chords.size(), 4u);
    s.tempo_bpm = 112.0f;
    s.grid_origin_ms = 0;
    const double bar_ms = 4 * 60000.0 / 112.0;
    for (std::size_t i = 1; i < 4; ++i) {
        s.chords[i].start_ms = static_cast<std::uint64_t>(i * bar_ms) - 90;
        s.chords[i - 1].end_ms = s.chords[i].start_ms;
    }
    w.settle();
    const char* names[] = {"Em7, Bar 1", "Cmaj7, Bar 2", "Am7, Bar 3", "B7, Bar 4"};
    for (const char* name : names) {
        bool found = false;
        for (const auto& n : w.out.access.nodes) found = found || n.label == name;
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace

namespace {

// The inspector's fret field as a spin box: Enter sets the typed fret and keeps the focus, the
// new fret selected for the next entry; Tab goes on from the field, not from the window's start.
TEST(KeyboardWindow, EnterInTheFretFieldSetsTheFretAndKeepsTheFocus) {
    Window w;
    w.press(Key::right, ctrl);
    ASSERT_EQ(w.shell.state.selection.size(), 1u);
    const std::string id = *w.shell.state.selection.begin();
    const auto fret = [&] {
        for (const auto& n : w.shell.state.session.notes)
            if (n.id == id) return int(n.fret);
        return -1;
    };
    w.focus("Fret", AccessKind::spin_button);
    const Id field = w.focused();
    ASSERT_FALSE(field.is_null());
    for (const char* typed : {"7", "3"}) {
        w.frame({TextEvent{typed}});
        w.press(Key::enter);
        EXPECT_EQ(fret(), std::stoi(typed));
        EXPECT_EQ(w.focused(), field) << "the field keeps the focus after Enter";
        const AccessNode* n = w.out.access.find(field);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->numeric_value, std::optional<double>(std::stoi(typed)));
    }
    // Escape drops what was typed and keeps the focus; the fret, selected again, is replaced by
    // the next entry.
    w.frame({TextEvent{"9"}});
    w.press(Key::escape);
    EXPECT_EQ(fret(), 3);
    EXPECT_EQ(w.focused(), field) << "the field keeps the focus after Escape";
    w.frame({TextEvent{"5"}});
    w.press(Key::enter);
    EXPECT_EQ(fret(), 5) << "the entry after Escape replaced the selected fret";
    w.press(Key::tab);
    const AccessNode* next = w.out.access.find(w.focused());
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->rect.min.x, w.out.access.find(field)->rect.min.x) << "Tab went on to " << next->label.value_or("");
    // The Edit menu's Undo row is heard with the step it takes back, as the deck's tool is (a
    // narrow window has no room for the deck's); Redo with nothing to take stays the verb.
    w.press(Key::f10);
    w.press(Key::right);
    std::vector<std::string> rows;
    for (const auto& n : w.out.access.nodes)
        if (n.kind == AccessKind::menu_item && n.label && (n.label->starts_with("Undo") || n.label->starts_with("Redo")))
            rows.push_back(*n.label);
    EXPECT_EQ(rows, (std::vector<std::string>{"Undo: Set fret", "Redo"}));
    w.press(Key::enter);  // the focused first row: Undo
    EXPECT_EQ(fret(), 3) << "Undo from the menu took back the last entry";
    w.press(Key::f10);
    w.press(Key::right);
    rows.clear();
    for (const auto& n : w.out.access.nodes)
        if (n.kind == AccessKind::menu_item && n.label && n.label->starts_with("Redo")) rows.push_back(*n.label);
    EXPECT_EQ(rows, (std::vector<std::string>{"Redo: Set fret"}));
}

}  // namespace

// The deck's tools keep the focus a keyboard user gave them whatever comes and goes beside
// them: Enter on Clear Loop removes that button and the focus goes on to the next tool (it had
// gone to Quantize Notes, far along the deck, where the next Space would have quantized);
// Enter on AI Transcribe leaves the focus on the Cancel that takes its place while the job
// runs, and on AI Transcribe again when the job ends.
TEST(KeyboardWindow, TheFocusStaysWithTheDeckToolItIsOnWhileOthersComeAndGo) {
    Window w;
    const auto focused_label = [&]() -> std::string {
        const AccessNode* n = w.out.access.find(w.focused());
        return n ? n->label.value_or("<no label>") : "<nothing>";
    };
    ASSERT_NE(w.node("Clear Loop", AccessKind::button), nullptr) << "the demo comes with a loop";
    w.focus("Clear Loop", AccessKind::button);
    ASSERT_EQ(focused_label(), "Clear Loop");
    const auto notes = w.shell.state.session.notes;
    const bool audition = w.shell.state.settings.audition_on_edit;
    w.press(Key::enter);
    EXPECT_EQ(w.node("Clear Loop", AccessKind::button), nullptr) << "the loop is gone, and its button";
    EXPECT_EQ(focused_label(), "Audition");
    w.press(Key::space);
    EXPECT_NE(w.shell.state.settings.audition_on_edit, audition) << "Space went to the tool that has the focus";
    EXPECT_TRUE(w.shell.state.session.notes == notes) << "and quantized nothing";

    w.focus("AI Transcribe", AccessKind::button);
    w.press(Key::enter);
    ASSERT_EQ(w.transcriptions_asked(), 1u);
    EXPECT_EQ(focused_label(), "Cancel") << "the job's button says what Enter now does";
    w.finish_transcription(notes_at({28, 33}));
    EXPECT_EQ(focused_label(), "AI Transcribe");
    w.press(Key::tab);
    EXPECT_EQ(focused_label(), "4-Str") << "Tab goes on from it, to the chosen tuning";

    // Escape in the speed and pitch popup closes it and gives the focus back to its button (it
    // stayed on the gone slider: no ring, and Tab began again at the window's first stop); the
    // button tells whether its popup is open.
    w.focus("Playback Speed 100%", AccessKind::button);
    EXPECT_EQ(w.node("Playback Speed 100%", AccessKind::button)->expanded, std::optional<bool>(false));
    w.press(Key::enter);
    EXPECT_EQ(w.node("Playback Speed 100%", AccessKind::button)->expanded, std::optional<bool>(true)) << "the button tells it is open";
    w.press(Key::tab);
    ASSERT_EQ(focused_label(), "Speed");
    {
        // The sliders hang in a popup named for what it holds (it was an unnamed panel).
        const AccessNode* slider = w.node("Speed", AccessKind::slider);
        ASSERT_NE(slider, nullptr);
        const AccessNode* popup = w.out.access.find(slider->parent);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->kind, AccessKind::group);
        EXPECT_EQ(popup->label, std::optional<std::string>("Speed \u00B7 Pitch"));
    }
    w.press(Key::right);
    EXPECT_NEAR(w.shell.state.session.speed, 1.01, 1e-9);
    w.press(Key::escape);
    EXPECT_EQ(w.node("Speed", AccessKind::slider), nullptr) << "the popup closed";
    EXPECT_EQ(focused_label(), "Playback Speed 101%");
    EXPECT_EQ(w.node("Playback Speed 101%", AccessKind::button)->expanded, std::optional<bool>(false)) << "and shut";
    EXPECT_TRUE(w.ctx().focus_visible(w.focused()));
    // Tab on past the popup's last control shuts it: it stayed open over the timeline, the
    // button telling it open, with the focus on the deck's next tool.
    w.press(Key::enter);
    for (const char* inside : {"Speed", "Pitch", "Reset Speed and Pitch"}) {
        w.press(Key::tab);
        ASSERT_EQ(focused_label(), inside);
    }
    w.press(Key::tab);
    EXPECT_EQ(w.node("Speed", AccessKind::slider), nullptr) << "the popup shut as the focus left it for " << focused_label();
    EXPECT_EQ(w.node("Playback Speed 101%", AccessKind::button)->expanded, std::optional<bool>(false));
    EXPECT_EQ(focused_label(), "Audition") << "the focus goes on along the deck";
}

// A screen reader browses the window's tree: every node hangs under the window or a dialog, none
// under a parent that is no node (the inspected note's line hung beside the window, as if it
// were a window of its own). The toast is a notification in the window.
TEST(KeyboardWindow, EveryNodeHangsInTheWindowsTree) {
    Window w;
    w.press(Key::right, ctrl);  // the inspector reads the chosen note
    ASSERT_EQ(w.shell.state.selection.size(), 1u);
    const auto& tree = w.out.access;
    const AccessNode* window = nullptr;
    for (const auto& n : tree.nodes)
        if (n.kind == AccessKind::window) window = &n;
    ASSERT_NE(window, nullptr);
    std::vector<std::string> dangling;
    for (const auto& n : tree.nodes)
        if (!n.parent.is_null() && tree.find(n.parent) == nullptr)
            dangling.push_back(std::string(access_kind_name(n.kind)) + " " + n.label.value_or("<no label>"));
    EXPECT_TRUE(dangling.empty()) << ::testing::PrintToString(dangling);
    const auto top_of = [&](const AccessNode* n) {
        for (int i = 0; n && !n->parent.is_null() && i < 64; ++i) n = tree.find(n->parent);
        return n;
    };
    for (const auto& n : tree.nodes) {
        const AccessNode* top = top_of(&n);
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->kind == AccessKind::window || top->kind == AccessKind::dialog)
            << access_kind_name(n.kind) << " " << n.label.value_or("") << " hangs under " << access_kind_name(top->kind) << " "
            << top->label.value_or("");
    }
    const AccessNode* inspected = nullptr;
    for (const auto& n : tree.nodes)
        if (n.kind == AccessKind::label && n.label && n.label->starts_with("NOTE INSPECTOR: ")) inspected = &n;
    ASSERT_NE(inspected, nullptr);
    EXPECT_EQ(top_of(inspected), window) << "the inspected note is read in the window";
    const AccessNode* toast = nullptr;
    for (const auto& n : tree.nodes)
        if (n.kind == AccessKind::notification && n.label == "Loaded Midnight Pocket Groove") toast = &n;
    ASSERT_NE(toast, nullptr) << "the demo's toast is a notification";
    EXPECT_EQ(top_of(toast), window);
}

// Toasts float over the piano roll's lower right corner and cover no control: in the window's
// top-right corner they hid the output meter and, two or more, the deck's Export and view
// tools. Closing the cards from the keyboard walks from each dismiss button to the next card's;
// when the last card goes, closed or out of time, the focus goes on in the timeline rather than
// being lost (Tab then started again at the window's first stop).
TEST(KeyboardWindow, ToastsCoverNoControlAndTheLastOneHandsTheFocusToTheTimeline) {
    Window w;
    using murrel_quindle::state::ToastLevel;
    w.press(Key::right, ctrl);  // the inspector's tools show across the strip
    push_toast(w.shell.state, "Could not export \"song.mid\": the folder \"gone\" does not exist. Choose another folder.",
               ToastLevel::Error);
    push_toast(w.shell.state, "Saved song.murq", ToastLevel::Success);
    push_toast(w.shell.state, "Exported MIDI: song.mid", ToastLevel::Success);
    w.settle();
    const auto& tree = w.out.access;
    const auto in_toast = [&](const AccessNode& n) {
        for (const AccessNode* p = &n; p; p = p->parent.is_null() ? nullptr : tree.find(p->parent))
            if (p->kind == AccessKind::notification) return true;
        return false;
    };
    const AccessNode* roll = w.AppWindow::node("Piano roll", AccessKind::group);
    ASSERT_NE(roll, nullptr);
    std::vector<std::string> notes, covered;
    for (const AccessNode& t : tree.nodes) {
        if (t.kind != AccessKind::notification) continue;
        notes.push_back(t.label.value_or(""));
        EXPECT_TRUE(roll->rect.intersect(t.rect) == t.rect) << *t.label << " lies over the piano roll";
        for (const AccessNode& c : tree.nodes) {
            const bool control = c.kind != AccessKind::label && c.kind != AccessKind::group && c.kind != AccessKind::window &&
                                 c.kind != AccessKind::notification && c.kind != AccessKind::list &&
                                 c.kind != AccessKind::list_item;
            if (control && !in_toast(c) && t.rect.intersect(c.rect).is_positive())
                covered.push_back(*t.label + " / " + c.label.value_or("<no label>"));
        }
    }
    EXPECT_EQ(notes.size(), 4u);
    EXPECT_EQ(covered, std::vector<std::string>{});

    const auto focused_label = [&]() -> std::string {
        const AccessNode* n = w.out.access.find(w.focused());
        return n ? n->label.value_or("<no label>") : "<nothing>";
    };
    w.focus("Dismiss: Loaded Midnight Pocket Groove", AccessKind::button);
    for (const char* next : {"Dismiss: Could not export \"song.mid\": the folder \"gone\" does not exist. Choose another folder.",
                             "Dismiss: Saved song.murq", "Dismiss: Exported MIDI: song.mid", "Timeline"}) {
        w.press(Key::enter);
        EXPECT_EQ(focused_label(), next);
    }
    EXPECT_TRUE(w.shell.state.toasts.empty());
    EXPECT_TRUE(w.ctx().focus_visible(w.focused())) << "the ring shows where the keyboard goes on";
    w.press(Key::tab);
    EXPECT_EQ(focused_label(), "Timeline Height") << "Tab goes on from the timeline";

    // A card whose time runs out under the focus.
    push_toast(w.shell.state, "Loaded Midnight Pocket Groove", ToastLevel::Info);
    w.settle();
    w.focus("Dismiss: Loaded Midnight Pocket Groove", AccessKind::button);
    murrel_quindle::state::expire_toasts(w.shell.state, w.shell.state.toasts.front().created + std::chrono::seconds(6));
    w.settle();
    EXPECT_EQ(focused_label(), "Timeline");
}

// In the smallest window four long failures stack higher than the piano roll: the column
// rises over the timeline, and every card and its close button stay inside the window.
TEST(KeyboardWindow, FourLongToastsStayInsideTheSmallestWindow) {
    Window w;
    w.size = {980, 660};
    w.settle();
    for (int i = 0; i < 4; ++i)
        push_toast(w.shell.state,
                   "Could not save the project \"a-rather-long-project-name-for-the-evening-rehearsal-take-" +
                       std::to_string(i) + ".murq\": the disk is full. Free some space, or choose a folder on another disk.",
                   murrel_quindle::state::ToastLevel::Error);
    w.settle();
    std::size_t cards = 0, buttons = 0;
    const Rect window{{0, 0}, w.size};
    for (const AccessNode& n : w.out.access.nodes) {
        const bool card = n.kind == AccessKind::notification;
        const bool close = n.kind == AccessKind::button && n.label && n.label->starts_with("Dismiss: Could not save");
        if (!card && !close) continue;
        (card ? cards : buttons) += 1;
        EXPECT_TRUE(window.intersect(n.rect) == n.rect) << *n.label << " leaves the window";
    }
    EXPECT_EQ(cards, 4u);
    EXPECT_EQ(buttons, 4u);
}
