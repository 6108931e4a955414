/*
 * Tests menu behaviour in two ways: target picking, records, placement and colours are called
 * directly, while a demo bar is played frame by frame through Context::run. In the second way the
 * fixture feeds in events, the demo draws the bar and notes the Id and rectangle of what it drew,
 * and later steps aim the pointer by those rectangles. A button or row must therefore have been
 * drawn once before it can be pointed at. Results are read back as names: which menu is open, what
 * has the focus and which submenu of File is open.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/menu_state.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/menu/behavior_bar.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"
#include "zelo-kit/menu/behavior_menu.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace {

using namespace zelo_kit::testing;
using namespace zelo_kit::menu;
namespace theme = zelo_kit::theme;

std::vector<MenuRowEntry> rows(std::initializer_list<std::pair<std::uint64_t, bool>> list) {
    std::vector<MenuRowEntry> out;
    for (auto [id, en] : list) out.push_back({id, en});
    return out;
}

TEST(MenuTarget, PicksAmongEnabledEntriesWithWrapAround) {
    // An empty current means that no row is current, an empty want that there is nothing to move
    // to.
    struct Case {
        const char* what;
        std::vector<MenuRowEntry> list;
        std::optional<std::uint64_t> current;
        MenuMove move;
        bool backwards;
        std::optional<std::uint64_t> want;
    };
    // Row 2 is disabled, so moves see 1, 3, 4: down from 1 gives 3, down from 4 wraps to 1 and up
    // from 1 wraps to 4. A current row that is not among these, such as 2 or 99, counts as none:
    // down then gives 1 and not 3, up gives 4.
    const auto abc = rows({{1, true}, {2, false}, {3, true}, {4, true}});
    const std::vector<Case> cases = {
        {"nothing enabled", rows({{1, false}, {2, false}}), std::nullopt, MenuMove::first, false, std::nullopt},
        {"nothing enabled, last", rows({{1, false}}), 1, MenuMove::last, false, std::nullopt},
        {"nothing enabled, step", rows({{1, false}}), 1, MenuMove::step, true, std::nullopt},
        {"first skips nothing", abc, std::nullopt, MenuMove::first, false, 1},
        {"last", abc, std::nullopt, MenuMove::last, false, 4},
        {"down skips the disabled", abc, 1, MenuMove::step, false, 3},
        {"down from the last wraps", abc, 4, MenuMove::step, false, 1},
        {"up from the first wraps", abc, 1, MenuMove::step, true, 4},
        {"down with no current", abc, std::nullopt, MenuMove::step, false, 1},
        {"up with no current", abc, std::nullopt, MenuMove::step, true, 4},
        {"down from a disabled current", abc, 2, MenuMove::step, false, 1},
        {"up from a foreign current", abc, 99, MenuMove::step, true, 4},
        {"single row, step", rows({{7, true}, {8, false}}), 7, MenuMove::step, false, 7},
        {"single row, back", rows({{7, true}}), 7, MenuMove::step, true, 7},
        {"single row, last", rows({{7, true}}), std::nullopt, MenuMove::last, false, 7},
    };
    for (const Case& c : cases) {
        // Ids are turned back into raw numbers so that an empty result and a found one can be
        // compared with the table in one expression.
        const auto got = pick_menu_target(c.list, c.current ? std::optional<Id>(Id(*c.current)) : std::nullopt, c.move, c.backwards);
        EXPECT_EQ(got ? std::optional<std::uint64_t>(got->value()) : std::nullopt, c.want) << c.what;
    }
}

// The record belongs to pass 5, and rows or widths reported with pass 4 must leave no trace.
TEST(MenuRecords, RowsAndWidthsOnlyCountInTheirOwnPass) {
    Context ctx(bare());
    const Id nav = navigation_id(Id::from_name("m").with("popup"));
    MenuNavigationState rec;
    rec.pass = 5;
    store_menu_navigation_by_id(ctx, nav, rec);
    Response a;
    a.id = Id(11);
    a.enabled = true;
    register_menu_row(ctx, nav, 5, a);
    a.enabled = false;
    register_menu_row(ctx, nav, 5, a);  // drawn twice: one entry, the last flag
    register_menu_row(ctx, nav, 4, a);  // another pass: ignored
    // Despite its name this call reports a row's width. The record keeps the maximum, so 240 after
    // 250 changes nothing.
    set_menu_highlight(ctx, nav, 5, 250);
    set_menu_highlight(ctx, nav, 5, 240);
    set_menu_highlight(ctx, nav, 4, 400);  // an older pass: ignored
    const auto got = load_menu_navigation_by_id(ctx, nav);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->rows, rows({{11, false}}));
    EXPECT_FLOAT_EQ(got->pass_width, 250);
    EXPECT_EQ(clone_menu_navigation(got), got);
    EXPECT_FALSE(clone_menu_navigation(std::nullopt));

    // Setters on a missing record write the default with one field changed.
    const Id other = navigation_id(Id(77));
    // This writes width, the settled value, and not pass_width, which set_menu_highlight gathers
    // above.
    set_menu_row_width(ctx, other, 300);
    const auto fresh = load_menu_navigation_by_id(ctx, other);
    ASSERT_TRUE(fresh);
    EXPECT_FLOAT_EQ(fresh->width, 300);
    EXPECT_EQ(fresh->pending_move, 2);
    EXPECT_TRUE(fresh->rows.empty());
}

// The third argument tells whether the asking menu is a submenu, the fourth is the menu that asks.
TEST(MenuRecords, OpenRequestIsTakenOnceAndNeverBySubmenus) {
    Context ctx(bare());
    const Id bar = Id::from_name("bar");
    store_menu_bar_navigation(ctx, bar_navigation_id(bar), Id(42));
    // A refused take must not use the request up: the submenu and menu 41 are both turned away,
    // and menu 42 still gets its request afterwards. Only that successful take clears it.
    EXPECT_FALSE(take_menu_bar_open_request(ctx, bar, true, Id(42)));
    EXPECT_FALSE(take_menu_bar_open_request(ctx, bar, false, Id(41)));
    EXPECT_TRUE(take_menu_bar_open_request(ctx, bar, false, Id(42)));
    EXPECT_FALSE(take_menu_bar_open_request(ctx, bar, false, Id(42)));
}

// The open items form the ring 1, 2, 3, 1. A walk that did not remember where it had been would
// never end, so a mistake here shows as a hanging test and not as a failed check.
TEST(MenuRecords, KeepingAChainOpenStopsAtARepeatedMenu) {
    Context ctx(bare());
    in_pass(ctx, 0, {}, [&](Context& c) {
        ui_toolkit::set_menu_open_item(c, Id(1), Id(2));
        ui_toolkit::set_menu_open_item(c, Id(2), Id(3));
        ui_toolkit::set_menu_open_item(c, Id(3), Id(1));  // loops back
        keep_menu_chain_open(c, Id(1));                   // must return
        // The walk must also leave the links as they were, including the one that closes the ring.
        EXPECT_EQ(open_item_of(c, Id(3)), Id(1));
    });
}

TEST(MenuPlacement, PopupsStayInsideTheWindow) {
    const Rect screen{{0, 0}, {800, 600}};
    struct Case {
        const char* what;
        // The parent is the rectangle of the menu that holds a submenu's row. Menus of the bar
        // leave it empty.
        Rect anchor, parent;
        Vec2 size;
        bool submenu;
        Vec2 want;
    };
    // A bar menu opens 2 below its button: 26 + 2 = 28. Near the right edge 700 + 232 passes 800,
    // so x becomes 800 - 232 = 568. A height of 700 cannot fit into 600, so y stops at 0. A
    // submenu starts 2 beside its parent and 4 above its row, at 250 + 2 = 252 and 100 - 4 = 96.
    // Flipped, it ends 2 left of the parent: 510 - 2 - 232 = 276. Near the bottom y is 600 - 100 =
    // 500.
    const std::vector<Case> cases = {
        {"below its bar button", {{10, 0}, {60, 26}}, {}, {232, 200}, false, {10, 28}},
        {"bar button near the right edge shifts left", {{700, 0}, {750, 26}}, {}, {232, 200}, false, {568, 28}},
        {"tall menu shifts up", {{10, 0}, {60, 26}}, {}, {232, 700}, false, {10, 0}},
        {"submenu to the right of its menu", {{14, 100}, {246, 128}}, {{10, 90}, {250, 300}}, {232, 100}, true, {252, 96}},
        {"submenu near the right edge flips left", {{514, 100}, {746, 128}}, {{510, 90}, {750, 300}}, {232, 100}, true, {276, 96}},
        {"submenu near the bottom shifts up", {{14, 560}, {246, 588}}, {{10, 90}, {250, 600}}, {232, 100}, true, {252, 500}},
    };
    for (const Case& c : cases) {
        const Vec2 got = place_menu_popup(c.anchor, c.parent, c.size, screen, c.submenu);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_LE(got.x + c.size.x, screen.max.x + (c.size.y > 600 ? 0 : 0)) << c.what;
    }
}

TEST(MenuRows, ColoursFollowThePalette) {
    const theme::Palette light = theme::default_light_palette();
    const theme::Palette dark = theme::default_dark_palette();
    EXPECT_EQ(row_label_color(light, true, false, false), light.text);
    // The danger colour wins when both flags are set. The last flag alone gives an orange that
    // differs between the light and the dark palette.
    EXPECT_EQ(row_label_color(light, true, true, true), light.danger);
    EXPECT_EQ(row_label_color(light, true, false, true), Color32::rgb(194, 65, 12));
    EXPECT_EQ(row_label_color(dark, true, false, true), Color32::rgb(251, 146, 60));
    const Color32 m = light.text_muted;
    // A disabled row ignores the danger flag and takes the muted colour at half strength. The
    // colour is premultiplied, so all four channels are halved together.
    EXPECT_EQ(row_label_color(light, false, true, false), Color32::premultiplied(m.r / 2, m.g / 2, m.b / 2, m.a / 2));
    EXPECT_EQ(row_shortcut_color(light, true), light.text_muted);
    // The last argument scales the danger fill's alpha: 34 at full strength, 17 at one half.
    EXPECT_EQ(row_hover_fill(light, true, 1.0f).a, 34);
    EXPECT_EQ(row_hover_fill(light, true, 0.5f).a, 17);
    EXPECT_EQ(row_hover_fill(light, false, 1.0f), light.accent_soft);
    EXPECT_EQ(row_hover_fill(light, false, 0.0f), Color32::transparent());
    // The floor is 200. Above it the width is both parts plus 64: 100 + 40 + 64 = 204, while 100 +
    // 36 + 64 meets the floor exactly.
    EXPECT_FLOAT_EQ(row_desired_width(0, 0), 200);
    EXPECT_FLOAT_EQ(row_desired_width(100, 40), 204);
    EXPECT_FLOAT_EQ(row_desired_width(100, 36), 200);
}

// A small bar driven frame by frame: File (Open, Save disabled, Close, More ▸ {Alpha,
// Beta}), Edit (Undo, Redo) and Help (About), with Edit disabled on demand.
struct Demo {
    // Filled while drawing and not emptied, so a closed menu's rows keep their last Id and
    // rectangle. Buttons and rows share these maps, hence each name may occur only once in the
    // bar.
    std::map<std::string, Id> ids;
    std::map<std::string, Rect> rects;
    std::vector<std::string> chosen;
    bool edit_enabled = true;
    std::string long_row;  // an extra wide row in File when set

    // Draws one row and notes where it landed. When the row is chosen, its name is recorded and
    // every popup is closed, so a test sees the choice and the shut menu together.
    void row(Ui& ui, const std::string& name, bool enabled = true) {
        MenuItem item = menu_label(name);
        item.enabled = enabled;
        // This shortcut is what the accessibility test later reads as "Ctrl+O".
        if (name == "Open") item.shortcut = Shortcut{ui_toolkit::Modifiers::command_key(), ui_toolkit::Key::o};
        const RowResponse r = menu_item(ui, item);
        ids[name] = r.id;
        rects[name] = r.rect;
        if (r.chosen()) {
            chosen.push_back(name);
            close_all_popups(ui.ctx());
        }
    }
    // Draws a button of the bar with its menu. The body runs through run_menu_list with the scope
    // handed in by the button, which ties the rows to this menu's keyboard handling.
    void top(Ui& bar, const std::string& name, const std::function<void(Ui&)>& body) {
        const auto out = menu_popup_button(bar, name, [&](Ui& m, const MenuScope& s) { run_menu_list(m, s, body); });
        ids[name] = out.response.id;
        rects[name] = out.response.rect;
    }
    void ui(Context& ctx) {
        show_root(ctx, [&](Ui& root) {
            const theme::Palette pal = theme::default_light_palette();
            run_menu_bar(root, compact_row_style_modifier(pal), menu_style_modifier(pal), [&](Ui& bar) {
                top(bar, "File", [&](Ui& m) {
                    row(m, "Open");
                    row(m, "Save", false);
                    menu_separator(m);
                    row(m, "Close");
                    if (!long_row.empty()) row(m, long_row);
                    // A submenu is made by the same call as a menu of the bar, only from within a
                    // menu's Ui.
                    const auto sub = menu_popup_button(m, "More", [&](Ui& sm, const MenuScope& s) {
                        run_menu_list(sm, s, [&](Ui& r) {
                            row(r, "Alpha");
                            row(r, "Beta");
                        });
                    });
                    ids["More"] = sub.response.id;
                    rects["More"] = sub.response.rect;
                });
                if (edit_enabled) {
                    top(bar, "Edit", [&](Ui& m) {
                        row(m, "Undo");
                        row(m, "Redo");
                    });
                } else {
                    // The scope keeps disable() to Edit alone. Called on the bar itself, it would
                    // also switch off Help, which is drawn after it.
                    bar.scope([&](Ui& off) {
                        off.disable();
                        top(off, "Edit", [&](Ui& m) { row(m, "Undo"); });
                    });
                }
                top(bar, "Help", [&](Ui& m) { row(m, "About"); });
            });
        });
    }
    // Turns an Id into the name used in the expectations: "-" for the null Id, "?" for one that is
    // not known. A menu's popup has an Id derived from its button's, so both the button and its
    // popup read as "File".
    std::string name_of(Id id) const {
        if (id.is_null()) return "-";
        for (const auto& [n, i] : ids)
            if (i == id) return n;
        // Popup Ids are not stored in the map, so they are derived again from each noted button
        // and compared.
        for (const auto& [n, i] : ids)
            if (top_level_popup_id(i) == id) return n;
        for (const auto& [n, i] : ids)
            if (submenu_popup_id(i) == id) return n;
        return "?";
    }
};

// Holds one Context and one Demo for a whole test, so open menus, focus and pointer position carry
// over from step to step. Use step for settled results and frame where the outcome of a single
// frame matters.
class MenuWalk : public ::testing::Test {
protected:
    Context ctx{bare()};
    Demo demo;
    double t = 0;
    FrameOutput last;
    std::vector<std::string> reasons;  // discard reasons of the last step's frames

    // Fonts come first because drawing measures text. The two quiet frames then give the bar's
    // buttons their rectangles, without which the first click would have no target.
    void SetUp() override {
        zelo_kit::fonts::install_fonts(ctx);
        frame({});
        frame({});
    }
    void frame(std::vector<Event> events) {
        RawInput raw;
        // Time moves on by 0.05 with each frame and never goes back.
        raw.time = t += 0.05;
        raw.screen_rect = {{0, 0}, {800, 600}};
        raw.events = std::move(events);
        last = ctx.run(std::move(raw), [&](Context& c) { demo.ui(c); });
        // Reasons pile up over frames, and step alone clears them. A test that calls frame
        // directly has to clear them itself.
        for (const auto& r : last.discard_reasons) reasons.push_back(r);
    }
    // The step's input, then quiet frames for the moves that land a pass later.
    void step(std::vector<Event> events) {
        // Cleared before the input and not after it, so that the reasons of all three frames
        // remain for the checks.
        reasons.clear();
        frame(std::move(events));
        frame({});
        frame({});
    }
    static Event key(Key k) { return press(k); }
    Vec2 centre(const std::string& name) { return demo.rects.at(name).center(); }
    // Move, press and release arrive in one frame at the middle of the last noted rectangle. A
    // name that was never drawn makes at() throw.
    std::vector<Event> click(const std::string& name) {
        const Vec2 p = centre(name);
        return {PointerMovedEvent{p}, PointerButtonEvent{p, PointerButton::primary, true, {}},
                PointerButtonEvent{p, PointerButton::primary, false, {}}};
    }
    std::string open() const { return demo.name_of(zelo_kit::menu::open_popup(ctx).value_or(Id{})); }
    std::string focus() const { return demo.name_of(ctx.focused()); }
    // Looks only beneath File, the one menu of the demo that has a submenu.
    std::string submenu() const {
        const auto item = open_item_of(ctx, top_level_popup_id(demo.ids.at("File")));
        return demo.name_of(item.value_or(Id{}));
    }
    std::string snapshot() const { return open() + " | " + focus() + " | " + submenu(); }
};

// One continuous walk: each step starts from the state the previous one left, so steps cannot be
// reordered or removed on their own.
TEST_F(MenuWalk, KeysAndPointerThroughTheBar) {
    struct Step {
        const char* what;
        // A function and not a ready list, because click() needs the rectangles as they are when
        // the step runs.
        std::function<std::vector<Event>()> input;
        const char* want;  // open menu | focused | open submenu of File
    };
    // The rows that can be reached in File are Open, Close and More. Right on More opens its
    // submenu, on a plain row it goes to the next menu of the bar. With a menu open, Left and
    // Right land on the first row of the neighbouring menu; with none open they move only the
    // focus between buttons.
    const std::vector<Step> steps = {
        {"click File opens it", [&] { return click("File"); }, "File | File | -"},
        {"Down focuses the first row", [&] { return std::vector<Event>{key(Key::down)}; }, "File | Open | -"},
        {"Down skips the disabled row and the separator", [&] { return std::vector<Event>{key(Key::down)}; }, "File | Close | -"},
        {"Down reaches the submenu row", [&] { return std::vector<Event>{key(Key::down)}; }, "File | More | -"},
        {"Down wraps to the first row", [&] { return std::vector<Event>{key(Key::down)}; }, "File | Open | -"},
        {"Up wraps to the last row", [&] { return std::vector<Event>{key(Key::up)}; }, "File | More | -"},
        {"Right opens the submenu on its first row", [&] { return std::vector<Event>{key(Key::right)}; }, "File | Alpha | More"},
        {"Escape closes only the submenu", [&] { return std::vector<Event>{key(Key::escape)}; }, "File | More | -"},
        {"Enter opens the submenu too", [&] { return std::vector<Event>{key(Key::enter)}; }, "File | Alpha | More"},
        {"Left closes the submenu back to its row", [&] { return std::vector<Event>{key(Key::left)}; }, "File | More | -"},
        {"Home and End", [&] { return std::vector<Event>{key(Key::home)}; }, "File | Open | -"},
        {"Right moves along the bar to Edit", [&] { return std::vector<Event>{key(Key::right)}; }, "Edit | Undo | -"},
        {"Right again to Help", [&] { return std::vector<Event>{key(Key::right)}; }, "Help | About | -"},
        {"Right wraps to File", [&] { return std::vector<Event>{key(Key::right)}; }, "File | Open | -"},
        {"Left wraps to Help", [&] { return std::vector<Event>{key(Key::left)}; }, "Help | About | -"},
        {"Escape closes the menu and focuses its button", [&] { return std::vector<Event>{key(Key::escape)}; }, "- | Help | -"},
        {"Left on a closed button only moves the focus", [&] { return std::vector<Event>{key(Key::left)}; }, "- | Edit | -"},
        {"Up opens the menu on its last row", [&] { return std::vector<Event>{key(Key::up)}; }, "Edit | Redo | -"},
        // The row goes with its menu: the keyboard goes on from the menu's button, not from nowhere.
        {"Enter chooses the row, closes the menu and focuses its button", [&] { return std::vector<Event>{key(Key::enter)}; },
         "- | Edit | -"},
    };
    for (const Step& s : steps) {
        step(s.input());
        EXPECT_EQ(snapshot(), s.want) << s.what;
    }
    // Enter was pressed twice, but on More it opened the submenu and chose nothing, so Redo stands
    // alone.
    EXPECT_EQ(demo.chosen, std::vector<std::string>{"Redo"});
}

TEST_F(MenuWalk, F10OpensTheFirstMenuAndShutsItAgain) {
    // A full keystroke, press and release in the same frame. The fields after the key are pressed,
    // repeat and modifiers.
    const auto f10 = [](ui_toolkit::Modifiers m) {
        return std::vector<Event>{KeyEvent{Key::f10, true, false, m}, KeyEvent{Key::f10, false, false, m}};
    };
    ui_toolkit::Modifiers shift;
    shift.shift = true;
    step(f10(shift));  // Shift+F10 is the note menu's key, not the bar's
    EXPECT_EQ(snapshot(), "- | - | -");
    step(f10({}));
    EXPECT_EQ(snapshot(), "File | Open | -") << "the first menu, on its first row";
    // The second true marks a repeat. If repeats counted as presses, holding the key would shut
    // the menu it had just opened.
    step({KeyEvent{Key::f10, true, true, {}}});
    EXPECT_EQ(snapshot(), "File | Open | -") << "a held F10's repeats change nothing";
    step({key(Key::right)});
    EXPECT_EQ(snapshot(), "Edit | Undo | -");
    step(f10({}));
    EXPECT_EQ(snapshot(), "- | Edit | -") << "shut, the focus on the menu that was open";
    // The focus is on Edit at this point, yet F10 opens File: it goes to the first menu and not to
    // the focused one.
    step(f10({}));
    EXPECT_EQ(snapshot(), "File | Open | -");
    step({key(Key::escape)});
    EXPECT_EQ(snapshot(), "- | File | -");
    EXPECT_TRUE(demo.chosen.empty());
}

TEST_F(MenuWalk, HoverSwitchesOpenMenusOnlyWhileOneIsOpen) {
    // Nothing open: hovering the buttons opens nothing.
    step({PointerMovedEvent{centre("Edit")}});
    EXPECT_EQ(open(), "-");
    step(click("File"));
    ASSERT_EQ(open(), "File");
    // The move onto Edit switches within its own frame, measuring Edit in a repeated pass.
    reasons.clear();
    // A single frame is used here, since step would hide a switch that came a frame late.
    frame({PointerMovedEvent{centre("Edit")}});
    EXPECT_EQ(open(), "Edit");
    EXPECT_EQ(focus(), "Edit");
    EXPECT_NE(std::ranges::find(reasons, "measure the newly hovered menu"), reasons.end());
    // Two passes: the first is discarded once the new menu is noticed, the second draws it with
    // its size known.
    EXPECT_EQ(last.passes, 2);
    // A move that comes with a key press switches nothing.
    frame({PointerMovedEvent{centre("Help")}, press(Key::a)});
    EXPECT_EQ(open(), "Edit");
    // The pointer already rests on Help after the previous frame, so one more unit of movement,
    // this time without a key, is what makes the switch.
    frame({PointerMovedEvent{centre("Help") + Vec2{1, 0}}});
    EXPECT_EQ(open(), "Help");
    // A click outside every menu closes it.
    step({PointerMovedEvent{{400, 400}}, PointerButtonEvent{{400, 400}, PointerButton::primary, true, {}},
          PointerButtonEvent{{400, 400}, PointerButton::primary, false, {}}});
    EXPECT_EQ(open(), "-");
}

TEST_F(MenuWalk, DisabledTopLevelMenusAreSkipped) {
    // Edit is still drawn when disabled and so keeps a rectangle, which the hover further down
    // needs.
    demo.edit_enabled = false;
    frame({});
    frame({});
    // Opening File and leaving it with Escape puts the keyboard focus on its button with no menu
    // open.
    step(click("File"));
    step({key(Key::escape)});
    EXPECT_EQ(snapshot(), "- | File | -");
    step({key(Key::right)});
    EXPECT_EQ(focus(), "Help") << "Edit is disabled";
    step({PointerMovedEvent{centre("Edit")}});
    step(click("Help"));
    frame({PointerMovedEvent{centre("Edit")}});
    EXPECT_EQ(open(), "Help") << "hovering a disabled button does not switch";
}

TEST_F(MenuWalk, RowsShareTheWidestRowsWidth) {
    step(click("File"));
    const float narrow = demo.rects.at("Open").width();
    // The short labels need less than the minimum, so the rows get the popup's floor of 232.
    EXPECT_FLOAT_EQ(narrow, 232);
    EXPECT_FLOAT_EQ(demo.rects.at("Close").width(), 232);
    step({key(Key::escape)});
    // Set while the menu is shut, so the new row is first measured at the next opening.
    demo.long_row = "A rather long row label that needs much more room than the rest";
    reasons.clear();
    step(click("File"));
    const float wide = demo.rects.at(demo.long_row).width();
    // The exact width depends on the font, so only a lower bound is tested here. The rows below
    // must match it whatever it is.
    EXPECT_GT(wide, 300);
    EXPECT_FLOAT_EQ(demo.rects.at("Open").width(), wide);
    EXPECT_FLOAT_EQ(demo.rects.at("More").width(), wide);
    // The reason shows how the widths came to agree: a pass was discarded and drawn again with the
    // widest row known.
    EXPECT_NE(std::ranges::find(reasons, "align menu row widths"), reasons.end());
}

TEST_F(MenuWalk, AccessibilityTreeNamesBarMenusAndItems) {
    // Has to be on before the steps, because the tree read below comes from their last frame.
    ctx.set_accessibility(true);
    step(click("File"));
    step({key(Key::down)});
    // A reference into last, valid for these checks only as long as no further frame replaces it.
    const auto& tree = last.access;
    const auto* file = tree.find(demo.ids.at("File"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, AccessKind::menu_item);
    // The bar has no noted Id, so it is reached as the parent of File's node.
    const auto* bar = tree.find(file->parent);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->kind, AccessKind::menu_bar);
    // The open menu is a node of its own under the popup's Id and takes its label from the button.
    const auto* menu = tree.find(top_level_popup_id(demo.ids.at("File")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->kind, AccessKind::menu);
    EXPECT_EQ(menu->label, "File");
    const auto* open = tree.find(demo.ids.at("Open"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->label, "Open");
    EXPECT_EQ(open->description, "Ctrl+O");
    EXPECT_TRUE(open->focused);
    // A disabled row stays in the tree and is marked as not enabled, although the arrow keys skip
    // it.
    const auto* save = tree.find(demo.ids.at("Save"));
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->enabled);
}

}  // namespace
