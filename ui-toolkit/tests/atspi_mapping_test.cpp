/*
 * Checks the mapping from access nodes to AT-SPI roles, states, actions and interfaces, and the
 * snapshots built on top of it. The mapping tests hand single nodes to the query functions, while
 * the snapshot tests pack nodes into an AccessFrame, turn it into a Snapshot and compare two of
 * them with diff_snapshots. Events are flattened to strings, so their order and their details are
 * checked together. The tests share no state: each builds its nodes with the same small helper,
 * and no bus is involved.
 */
#include <gtest/gtest.h>

#include "atspi/mapping.hpp"
#include "atspi/server.hpp"
#include "atspi/snapshot.hpp"

namespace ui_toolkit::atspi {
namespace {

// Builds a node with a fixed box from (10, 20) to (110, 50), so it is 100 wide and 30 high. The
// orientation, visibility and screen box checks rely on that box unless a test replaces it. Parent
// 0 puts the node at the top.
AccessNode node(std::uint64_t id, std::uint64_t parent, AccessKind kind, std::string label = {}) {
    AccessNode n;
    n.id = Id(id);
    n.parent = Id(parent);
    n.kind = kind;
    n.rect = {{10, 20}, {110, 50}};
    // With an empty label the field keeps its default instead of being assigned an empty string.
    if (!label.empty()) n.label = label;
    return n;
}

TEST(AtspiMapping, RolesStatesAndInterfacesOfEachKind) {
    // States listed in `states` must be set and those in `absent` must be clear; a state in
    // neither list is not checked for that row.
    struct Case {
        AccessKind kind;
        std::optional<bool> selected;
        std::uint32_t role;
        std::vector<State> states;
        std::vector<State> absent;
        std::string action;
        bool value, text;
    };
    // The kind alone does not settle the result; `selected` does too. A button with a selected
    // value gains selectable and selected, while a check box shows the same value as checkable and
    // checked. A menu item changes its role from 35 to 8 once it has a value. A selectable label
    // and a toggle button share role 62 and differ only in their states.
    const Case cases[] = {
        {AccessKind::button, std::nullopt, 43, {State::enabled, State::sensitive, State::focusable, State::visible, State::showing}, {State::checkable}, "click", false, false},
        {AccessKind::button, true, 43, {State::selectable, State::selected}, {State::checked}, "click", false, false},
        {AccessKind::check_box, true, 7, {State::checkable, State::checked}, {State::selected}, "toggle", false, false},
        {AccessKind::check_box, false, 7, {State::checkable}, {State::checked}, "toggle", false, false},
        {AccessKind::radio_button, true, 44, {State::checkable, State::checked}, {}, "click", false, false},
        {AccessKind::selectable_label, false, 62, {State::selectable}, {State::selected}, "toggle", false, false},
        {AccessKind::toggle_button, true, 62, {State::checkable, State::checked, State::pressed, State::focusable}, {State::selected}, "toggle", false, false},
        {AccessKind::toggle_button, false, 62, {State::checkable}, {State::checked, State::pressed}, "toggle", false, false},
        {AccessKind::menu_item, std::nullopt, 35, {State::focusable}, {State::checkable}, "click", false, false},
        {AccessKind::menu_item, true, 8, {State::checkable, State::checked}, {}, "click", false, false},
        {AccessKind::combo_box, std::nullopt, 11, {State::has_popup}, {}, "press", false, false},
        {AccessKind::text_edit, std::nullopt, 79, {State::editable, State::single_line, State::focusable}, {}, "", false, true},
        {AccessKind::label, std::nullopt, 29, {State::visible}, {State::focusable}, "", false, true},
        {AccessKind::link, std::nullopt, 88, {}, {}, "jump", false, false},
        {AccessKind::progress_indicator, std::nullopt, 42, {}, {State::focusable}, "", false, false},  // indeterminate: no value
        {AccessKind::slider, std::nullopt, 51, {State::focusable, State::horizontal}, {}, "", true, false},
        {AccessKind::spin_button, std::nullopt, 52, {State::focusable}, {}, "", true, false},
        {AccessKind::window, std::nullopt, 23, {State::active}, {State::focusable, State::modal}, "", false, false},
        {AccessKind::dialog, std::nullopt, 16, {State::active, State::modal}, {State::focusable}, "", false, false},
        {AccessKind::group, std::nullopt, 39, {}, {}, "", false, false},
        {AccessKind::menu_bar, std::nullopt, 34, {}, {}, "", false, false},
        {AccessKind::menu, std::nullopt, 33, {}, {}, "", false, false},
        {AccessKind::image, std::nullopt, 27, {}, {}, "", false, false},
        {AccessKind::other, std::nullopt, 67, {}, {}, "", false, false},
        {AccessKind::list, std::nullopt, 31, {}, {State::focusable}, "", false, false},
        {AccessKind::list_item, std::nullopt, 32, {State::focusable, State::visible}, {State::checkable}, "", false, false},
    };
    for (const Case& c : cases) {
        AccessNode n = node(5, 0, c.kind, "x");
        n.selected = c.selected;
        // Names the row in failure messages, for example with " off" when selected holds false and
        // with nothing added when it is unset.
        const std::string what = std::string(access_kind_name(c.kind)) + (c.selected ? (*c.selected ? " on" : " off") : "");
        EXPECT_EQ(role_of(n), c.role) << what;
        // The second argument says whether the window is active. The window and dialog rows expect
        // the active state because it is true here.
        const StateSet s = states_of(n, true);
        for (State st : c.states) EXPECT_TRUE(has_state(s, st)) << what << " state " << int(st);
        for (State st : c.absent) EXPECT_FALSE(has_state(s, st)) << what << " state " << int(st);
        EXPECT_EQ(action_name(n), c.action) << what;
        const Interfaces f = interfaces_of(n);
        // The action interface must be offered exactly when the node has an action name, so the
        // two answers cannot drift apart.
        EXPECT_EQ(f.action, !c.action.empty()) << what;
        EXPECT_EQ(f.value, c.value) << what;
        EXPECT_EQ(f.text, c.text) << what;
    }
    AccessNode fader = node(9, 0, AccessKind::slider);
    // A slider without an explicit direction takes it from its box: 40 by 200 is taller than wide,
    // so vertical. The slider row of the table has the 100 by 30 box and is horizontal.
    fader.rect = {{0, 0}, {40, 200}};
    EXPECT_TRUE(has_state(states_of(fader, true), State::vertical));
    EXPECT_FALSE(has_state(states_of(fader, true), State::horizontal));
    // A divider between stacked panes is wide and moves up and down.
    AccessNode divider = node(10, 0, AccessKind::slider);
    divider.rect = {{0, 0}, {600, 6}};
    // The explicit flag has to win over the shape, since 600 by 6 would otherwise read as
    // horizontal.
    divider.vertical = true;
    EXPECT_TRUE(has_state(states_of(divider, true), State::vertical));
    EXPECT_FALSE(has_state(states_of(divider, true), State::horizontal));
    AccessNode bar = node(8, 0, AccessKind::progress_indicator);
    // Having a number is what brings the value interface to a progress indicator; the row in the
    // table has none and expects no such interface.
    bar.numeric_value = 67;
    EXPECT_TRUE(interfaces_of(bar).value);
    // Disabled, focused, expanded, busy; an inactive window; a disabled field is read-only.
    AccessNode n = node(5, 0, AccessKind::combo_box);
    n.enabled = false;
    n.focused = true;
    n.expanded = true;
    n.busy = true;
    StateSet s = states_of(n, true);
    EXPECT_FALSE(has_state(s, State::enabled));
    EXPECT_FALSE(has_state(s, State::sensitive));
    for (State st : {State::focused, State::expandable, State::expanded, State::busy}) EXPECT_TRUE(has_state(s, st));
    // False is not the same as unset: a collapsed node is still expandable and only loses
    // expanded.
    n.expanded = false;
    EXPECT_TRUE(has_state(states_of(n, true), State::expandable));
    EXPECT_FALSE(has_state(states_of(n, true), State::expanded));
    EXPECT_FALSE(has_state(states_of(node(1, 0, AccessKind::window), false), State::active));
    AccessNode field = node(6, 0, AccessKind::text_edit);
    field.enabled = false;
    EXPECT_FALSE(has_state(states_of(field, true), State::editable));
    EXPECT_TRUE(has_state(states_of(field, true), State::read_only));
    AccessNode empty = node(7, 0, AccessKind::button);
    // A node with an empty box is not showing, even though it is enabled.
    empty.rect = {};
    EXPECT_FALSE(has_state(states_of(empty, true), State::showing));
}

TEST(AtspiMapping, TextOffsetsCountCharactersNotBytes) {
    // Nine characters in 13 bytes: the flat sign and the last character take three bytes each in
    // UTF-8, the other seven take one.
    const std::string s = "E\u266d bass \u4f4e";
    EXPECT_EQ(char_count(s), 9u);
    EXPECT_EQ(char_slice(s, 0, 2), "E\u266d");
    // An end of -1 means up to the end of the text. An end past the text, as in the next check, is
    // cut to its length.
    EXPECT_EQ(char_slice(s, 8, -1), "\u4f4e");
    EXPECT_EQ(char_slice(s, 3, 100), "bass \u4f4e");
    // A range whose end lies before its start gives an empty string rather than being swapped.
    EXPECT_EQ(char_slice(s, 5, 2), "");
    // Character 2 is the space after the flat sign, so its offset is 1 + 3 = 4 bytes. An index
    // past the end gives the size in bytes.
    EXPECT_EQ(byte_offset(s, 2), 4u);
    EXPECT_EQ(byte_offset(s, 99), s.size());
}

TEST(AtspiPaths, NodePathsComeFromWidgetIdsAndReadBack) {
    // The id is derived from names, so the round trip runs on a value of realistic size and not on
    // a small number.
    const Id id = Id::from_name("gallery").with("Export");
    const std::string p = path_of(id);
    EXPECT_TRUE(p.starts_with("/org/a11y/atspi/accessible/"));
    EXPECT_EQ(id_of_path(p), id);
    // The root path reads back as the empty id, which is a valid answer and differs from the
    // missing result given for the malformed paths below.
    EXPECT_EQ(id_of_path(root_path), Id{});
    // Refused are a prefix with no id, text that is no number, the id 0, paths outside the
    // accessible prefix, and an id followed by a stray character. Zero has to be refused because
    // the empty id already belongs to the root path.
    for (const char* bad : {"/org/a11y/atspi/accessible/", "/org/a11y/atspi/accessible/xyz", "/org/a11y/atspi/accessible/0",
                            "/org/a11y/atspi/cache", "/", "/org/a11y/atspi/accessible/12g"})
        EXPECT_FALSE(id_of_path(bad)) << bad;
}

TEST(AtspiSnapshot, LinksChildrenAndPlacesBoxesOnTheScreen) {
    AccessFrame f;
    // `children` and `index_in_parent` are indexed by position in this list, not by id. Node 5 is
    // at position 4, for instance, and node 6 at position 5.
    f.tree.nodes = {node(1, 0, AccessKind::window, "win"), node(2, 1, AccessKind::button, "A"), node(3, 1, AccessKind::button, "B"),
                    node(4, 99, AccessKind::group), node(5, 6, AccessKind::label), node(6, 5, AccessKind::label),
                    node(2, 1, AccessKind::label, "again")};
    f.origin_x = 100;
    f.origin_y = 40;
    f.scale = 2;
    const Snapshot s = Snapshot::make(std::move(f));
    // The window, a node with an unknown parent and one of a loop of two hang under the root.
    ASSERT_EQ(s.top.size(), 3u);
    // The loop of nodes 5 and 6 is cut at node 5, which moves to the top and keeps node 6 as its
    // child. Both stay reachable and a walk down the tree ends.
    EXPECT_EQ(s.children[4], (std::vector<std::size_t>{5}));
    // The repeated id 2 at position 6 is not linked as a third child.
    EXPECT_EQ(s.children[0], (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(s.index_in_parent[2], 1u);
    EXPECT_EQ(s.find(Id(2))->label, "A");  // the first report of an id wins
    // The box is scaled first and then moved by the window origin: x is 10 * 2 + 100 = 120, y is
    // 20 * 2 + 40 = 80, and the size is 100 * 2 by 30 * 2.
    const Snapshot::Box b = s.screen_box(*s.find(Id(2)));
    EXPECT_EQ(b.x, 120);
    EXPECT_EQ(b.y, 80);
    EXPECT_EQ(b.w, 200);
    EXPECT_EQ(b.h, 60);
    // The window box is scaled but leaves the origin out, hence 10 * 2 = 20.
    EXPECT_EQ(s.window_box(*s.find(Id(2))).x, 20);
}

TEST(AtspiSnapshot, DiffReportsWhatChangedOnce) {
    const auto frame = [](std::vector<AccessNode> nodes, bool active = true) {
        AccessFrame f;
        f.tree.nodes = std::move(nodes);
        f.window_active = active;
        return Snapshot::make(std::move(f));
    };
    AccessNode win = node(1, 0, AccessKind::window, "win");
    AccessNode ok = node(2, 1, AccessKind::button, "OK");
    AccessNode loop = node(3, 1, AccessKind::check_box, "Loop");
    loop.selected = false;
    AccessNode menu = node(4, 1, AccessKind::menu);
    AccessNode row = node(5, 4, AccessKind::menu_item, "Open");
    AccessNode slider = node(6, 1, AccessKind::slider, "Gain");
    slider.numeric_value = 3;
    const Snapshot a = frame({win, ok, loop, slider});
    AccessNode ok2 = ok, loop2 = loop, slider2 = slider;
    ok2.focused = true;
    ok2.label = "Done";
    loop2.selected = true;
    slider2.numeric_value = 4;
    // The menu and its row exist only in this snapshot. The menu comes after the button and the
    // check box among the window's children, which gives it index 2 in the add event.
    const Snapshot b = frame({win, ok2, loop2, menu, row, slider2}, false);
    const auto events = diff_snapshots(a, b);
    std::vector<std::string> seen;
    for (const Event& e : events) {
        // An empty detail leaves two spaces in a row, as in "1 Deactivate  0". Only child
        // references and strings are appended from `any`; a payload of another type does not show
        // in the line.
        std::string line = std::to_string(e.source.value()) + " " + e.member + " " + e.detail + " " + std::to_string(e.detail1);
        if (const auto* r = std::get_if<ChildRef>(&e.any)) line += " child " + std::to_string(r->id.value());
        if (const auto* t = std::get_if<std::string>(&e.any)) line += " '" + *t + "'";
        seen.push_back(line);
    }
    // The order is part of the contract. Gained focus comes last, after the other changes,
    // although node 2 is early in the list.
    const std::vector<std::string> expected = {
        "1 StateChanged active 0",
        "1 Deactivate  0",
        "2 PropertyChange accessible-name 0 'Done'",
        "3 StateChanged checked 1",
        "1 ChildrenChanged add 2 child 4",  // the menu, not its row
        "6 PropertyChange accessible-value 0",
        "2 StateChanged focused 1",
        "2 Focus  0",
    };
    EXPECT_EQ(seen, expected);
    // Back: the menu goes (its row with it), focus leaves, the window is active again.
    const auto back = diff_snapshots(b, a);
    std::vector<std::string> members;
    for (const Event& e : back) members.push_back(e.member + " " + e.detail);
    EXPECT_EQ(members, (std::vector<std::string>{"ChildrenChanged remove", "StateChanged active", "Activate ",
                                                  "PropertyChange accessible-name", "StateChanged focused", "StateChanged checked",
                                                  "PropertyChange accessible-value"}));
    EXPECT_TRUE(diff_snapshots(a, a).empty());
}

// What a screen reader keeps of each state it was told: a toggle button turned off is told
// not pressed as well as not checked (told only one, it went on saying "pressed"), and a
// notification that appears is told as showing, which is when a screen reader speaks one.
TEST(AtspiSnapshot, DiffTellsEachStateAScreenReaderKeeps) {
    const auto frame = [](std::vector<AccessNode> nodes) {
        AccessFrame f;
        f.tree.nodes = std::move(nodes);
        f.window_active = true;
        return Snapshot::make(std::move(f));
    };
    // Leaves out the payload in `any`; these checks need only the source, the member, the detail
    // and the number.
    const auto lines = [](const std::vector<Event>& events) {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(std::to_string(e.source.value()) + " " + e.member + " " + e.detail + " " +
                                                    std::to_string(e.detail1));
        return out;
    };
    AccessNode win = node(1, 0, AccessKind::window, "win");
    AccessNode mute = node(2, 1, AccessKind::toggle_button, "Mute Synth");
    mute.selected = true;
    AccessNode unmuted = mute;
    unmuted.selected = false;
    EXPECT_EQ(lines(diff_snapshots(frame({win, mute}), frame({win, unmuted}))),
              (std::vector<std::string>{"2 StateChanged checked 0", "2 StateChanged pressed 0"}));
    AccessNode loop = node(3, 1, AccessKind::check_box, "Loop");
    loop.selected = false;
    AccessNode looped = loop;
    looped.selected = true;
    EXPECT_EQ(lines(diff_snapshots(frame({win, loop}), frame({win, looped}))),
              (std::vector<std::string>{"3 StateChanged checked 1"})) << "a check box is never pressed";

    AccessNode toast = node(4, 1, AccessKind::notification, "Saved song.murq");
    AccessNode text = node(5, 4, AccessKind::label, "Saved song.murq");
    AccessNode plain = node(6, 1, AccessKind::label, "Ready");
    // The toast's label is not announced on its own, because its parent is new too. The plain
    // label gets only its add event, which shows that the extra showing event belongs to the
    // notification.
    EXPECT_EQ(lines(diff_snapshots(frame({win}), frame({win, toast, text, plain}))),
              (std::vector<std::string>{"1 ChildrenChanged add 0", "4 StateChanged showing 1", "1 ChildrenChanged add 1"}));
    EXPECT_TRUE(diff_snapshots(frame({win, toast, text}), frame({win, toast, text})).empty()) << "told once, when it appears";
    EXPECT_EQ(role_of(toast), 101u);
    EXPECT_EQ(role_name_of(toast), "notification");
}

}  // namespace
}  // namespace ui_toolkit::atspi
