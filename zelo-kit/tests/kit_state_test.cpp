/*
 * Checks the small records that menus, the menu bar and dialogs keep in a Context's memory from
 * one pass to the next. Each test builds its own Context and calls the store, load, take and clear
 * functions directly, without running a frame. State is reached through Ids alone: a key function
 * turns a menu's Id into the Id of its record, and rows or widths are collected only where a
 * record for the same pass was put first. Many checks compare whole structs, so a setter that
 * touches one field too many fails.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "zelo-kit/state/kit_state.hpp"

namespace zelo_kit::state {
namespace {

using namespace zelo_kit::testing;

// This is the menu's own Id, while its record lies under menu_navigation_key(menu). Mind which of
// the two a function takes: mark_menu_pointer_mode and load_menu_root_heading take the menu,
// register_menu_row and set_menu_keyboard_mode take the key.
const Id menu = Id::from_name("file-menu");

// Stands in for a drawn row. Only the Id and the enabled flag are set, the two values that end up
// in a MenuRowEntry.
Response row(const char* name, bool enabled) {
    Response r;
    r.id = Id::from_name(name);
    r.enabled = enabled;
    return r;
}

// Puts a reset record for the pass, as a menu does before drawing its rows.
void reset_for_pass(Context& ctx, std::uint64_t pass) {
    // The initialiser goes by position: the pass number comes second, and the two flags near the
    // end are keyboard, then pointer.
    ctx.memory_put(menu_navigation_key(menu), MenuNavigationState{{}, pass, 0, 0, 0, false, false, no_pending_move});
}

// The pass number stored in the record is the gate: a row counts only if its caller names the same
// pass.
TEST(MenuNavigation, RowsAreCollectedOnlyInThePassThatResetTheRecord) {
    Context ctx(bare());
    const Id key = menu_navigation_key(menu);
    reset_for_pass(ctx, 4);
    register_menu_row(ctx, key, 5, row("open", true));  // a later pass: nothing
    EXPECT_TRUE(load_menu_navigation(ctx, key)->rows.empty());
    register_menu_row(ctx, key, 4, row("open", true));
    register_menu_row(ctx, key, 4, row("save", true));
    // A repeated Id updates its entry in place, so "open" stays at index 0 before "save" and only
    // its flag turns false. Keyboard order is thus the order of first registration.
    register_menu_row(ctx, key, 4, row("open", false));  // again: one entry, last flag
    const auto rec = load_menu_navigation(ctx, key);
    ASSERT_EQ(rec->rows.size(), 2u);
    EXPECT_EQ(rec->rows[0], (MenuRowEntry{Id::from_name("open").value(), false}));
    EXPECT_EQ(rec->rows[1].row, Id::from_name("save").value());
    // Registering does not create a record, unlike mark_menu_pointer_mode, which does.
    register_menu_row(ctx, menu_navigation_key(Id::from_name("other")), 4, row("x", true));  // no record: nothing
    EXPECT_FALSE(load_menu_navigation(ctx, menu_navigation_key(Id::from_name("other"))));
}

// Two widths are involved: pass_width gathers the maximum during a pass, and width is what the
// popup is given, with 232 as the floor.
TEST(MenuNavigation, WidestRowSetsThePopupWidthOfAtLeast232) {
    Context ctx(bare());
    const Id key = menu_navigation_key(menu);
    EXPECT_EQ(menu_popup_width(ctx, key), 232);
    reset_for_pass(ctx, 1);
    // The largest value wins and not the latest: after 180, 250 and 200 the record holds 250.
    for (float w : {180.0f, 250.0f, 200.0f}) note_menu_row_width(ctx, key, 1, w);
    EXPECT_EQ(load_menu_navigation(ctx, key)->pass_width, 250);
    ctx.memory_write([&](Memory& m) { m.find<MenuNavigationState>(key)->width = 250; });
    EXPECT_EQ(menu_popup_width(ctx, key), 250);
    ctx.memory_write([&](Memory& m) { m.find<MenuNavigationState>(key)->width = 200; });
    EXPECT_EQ(menu_popup_width(ctx, key), 232);
    // A comparison with NaN is false, so a plain "is it wider" test would keep the NaN for good.
    ctx.memory_write([&](Memory& m) { m.find<MenuNavigationState>(key)->pass_width = std::nanf(""); });
    note_menu_row_width(ctx, key, 1, 90);
    EXPECT_EQ(load_menu_navigation(ctx, key)->pass_width, 90);  // NaN is replaced
}

TEST(MenuNavigation, ModeChangesKeepEveryOtherField) {
    Context ctx(bare());
    mark_menu_pointer_mode(ctx, menu);
    EXPECT_EQ(*load_menu_navigation(ctx, menu_navigation_key(menu)),
              (MenuNavigationState{{}, 0, 0, 0, 0, false, true, no_pending_move}));
    const Id key = menu_navigation_key(menu);
    // Rows, pass and widths get distinct values that are not the defaults, so a setter that
    // rebuilt the record instead of changing it would be noticed.
    const MenuNavigationState full{{{7, true}}, 9, 3, 120, 240, false, true, no_pending_move};
    ctx.memory_put(key, full);
    // The move is stored as its number, and MenuMove::last is 1, as the expected record shows.
    set_menu_keyboard_mode(ctx, key, static_cast<std::uint8_t>(MenuMove::last));
    MenuNavigationState expected = full;
    expected.keyboard = true;
    expected.pointer = false;
    expected.pending_move = 1;
    EXPECT_EQ(*load_menu_navigation(ctx, key), expected);
    mark_menu_pointer_mode(ctx, menu);
    expected.keyboard = false;
    expected.pointer = true;  // pending move stays
    EXPECT_EQ(*load_menu_navigation(ctx, key), expected);
}

TEST(MenuBar, StoreSetsOnlyOpenNextAndCompleteListAndRootHeadingRead) {
    Context ctx(bare());
    const Id key = menu_bar_navigation_key(Id::from_name("bar"));
    store_menu_bar_navigation(ctx, key, 42);
    EXPECT_EQ(*load_menu_bar_navigation(ctx, key), (MenuBarNavigationState{{}, std::nullopt, 0, 42, std::nullopt, std::nullopt}));
    // Each field but open_next is filled, so the comparison after the second store proves that
    // only open_next went from 0 to 7.
    MenuBarNavigationState s{{{1, true}}, PendingMenuSwitch{2, true}, 5, 0, LeftMenuSwitch{1, 9}, Vec2{3, 4}};
    ctx.memory_put(key, s);
    store_menu_bar_navigation(ctx, key, 7);
    s.open_next = 7;
    EXPECT_EQ(*load_menu_bar_navigation(ctx, key), s);
    EXPECT_FALSE(load_menu_bar_complete(ctx, key));
    // The complete list is a record of its own under a derived key, which is why storing the
    // navigation record above did not bring it into being.
    ctx.memory_put(key.with("complete"), MenuBarComplete{{{1, true}, {2, false}}});
    EXPECT_EQ(load_menu_bar_complete(ctx, key)->size(), 2u);
    EXPECT_FALSE(load_menu_root_heading(ctx, menu));
    ctx.memory_put(menu_navigation_key(menu).with("root-heading"), MenuRootHeading{0});
    EXPECT_FALSE(load_menu_root_heading(ctx, menu));  // 0 means none
    ctx.memory_put(menu_navigation_key(menu).with("root-heading"), MenuRootHeading{11});
    EXPECT_EQ(load_menu_root_heading(ctx, menu), 11u);
}

// Memory tells records apart by type as well as by Id, so a number and a flag can share one key
// without disturbing each other.
TEST(Records, FlagsAndNumbersUnderOneIdAreIndependent) {
    Context ctx(bare());
    const Id key = Id::from_name("modal").with("footer-height");
    store_f32(ctx, key, 48);
    EXPECT_FALSE(load_flag(ctx, key));
    EXPECT_FALSE(load_flag_or(ctx, key));
    store_flag(ctx, key, true);
    EXPECT_EQ(load_flag_or(ctx, key), true);
    EXPECT_EQ(load_f32(ctx, key), 48);
    clear_flag(ctx, key);
    EXPECT_EQ(load_flag_or(ctx, key), false);  // cleared is a stored false
    // The first take still finds the stored false and removes it, the second finds nothing.
    EXPECT_EQ(take_flag(ctx, key), false);
    EXPECT_FALSE(take_flag(ctx, key));
}

TEST(Records, PendingOutcomesAreTakenOnce) {
    Context ctx(bare());
    const Id key = Id::from_name("dialog").with("decision");
    // With nothing stored, a take answers with the "no" constant, the same value it gives once the
    // outcome has been used up.
    EXPECT_EQ(take_pending_decision(ctx, key), no_decision);
    store_pending_decision(ctx, key, 2);
    store_pending_unsaved_choice(ctx, key, 1);  // same key, other type
    EXPECT_EQ(take_pending_decision(ctx, key), 2);
    EXPECT_EQ(take_pending_decision(ctx, key), no_decision);
    EXPECT_EQ(take_pending_unsaved_choice(ctx, key), 1);
    EXPECT_EQ(take_pending_unsaved_choice(ctx, key), no_unsaved_choice);
}

// The category is an optional inside an optional: an empty outer one means no record, an empty
// inner one means a record that selects all groups.
TEST(Records, ShortcutFilterDistinguishesNoRecordFromAllGroups) {
    Context ctx(bare());
    const Id dialog = Id::from_name("shortcuts");
    clear_shortcut_filter(ctx, dialog);  // nothing there: nothing happens
    EXPECT_FALSE(load_shortcut_category(ctx, dialog));
    store_shortcut_filter(ctx, dialog, "save", std::nullopt);
    EXPECT_EQ(load_shortcut_query(ctx, dialog), "save");
    // This has to be an ASSERT, because the next line dereferences the outer optional.
    ASSERT_TRUE(load_shortcut_category(ctx, dialog));
    EXPECT_FALSE(*load_shortcut_category(ctx, dialog));
    store_shortcut_filter(ctx, dialog, "", 3);
    EXPECT_EQ(**load_shortcut_category(ctx, dialog), 3u);
    clear_shortcut_filter(ctx, dialog);
    EXPECT_FALSE(load_shortcut_query(ctx, dialog));
    EXPECT_FALSE(load_shortcut_category(ctx, dialog));
}

TEST(Records, AnchorsTimesAndTheWindowControlsRect) {
    Context ctx(bare());
    const Id pane = Id::from_name("pane").with("resize");
    store_split_drag_anchor(ctx, pane, 120, 0.4f);
    EXPECT_EQ(load_split_drag_anchor(ctx, pane), (SplitDragAnchor{120, 0.4f}));
    clear_split_drag_anchor(ctx, pane);
    EXPECT_FALSE(load_split_drag_anchor(ctx, pane));
    const Id button = Id::from_name("copy");
    EXPECT_FALSE(load_copy_feedback_start(ctx, button));
    store_copy_feedback_start(ctx, button, 12.5);
    EXPECT_EQ(load_copy_feedback_start(ctx, button), 12.5);
    EXPECT_FALSE(load_shake_start(ctx, Id::from_name("dialog")));  // nothing writes it
    // The load takes no Id: a Context has one such record, under a fixed key.
    store_window_controls_rect(ctx, 8, {{1, 2}, {3, 4}});
    EXPECT_EQ(load_window_controls_rect(ctx), (WindowControlsRect{8, {{1, 2}, {3, 4}}}));
    // Pins the exact name, as another string would give another Id and so another place in memory.
    EXPECT_EQ(window_controls_key(), Id::from_name("corvane-window-controls-rect"));
}

}  // namespace
}  // namespace zelo_kit::state
