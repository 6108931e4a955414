#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "murrel-quindle/state/app.hpp"
#include "murrel-quindle/state/flows/flows.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "app_window.hpp"
#include "shell_fixture.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/menu/behavior_state.hpp"

// The window's title bar driven headless through the application's own pass: its menus open
// the kit's menus with the application's rows, chosen rows reach the dispatcher, and the
// window controls and the drag area ask the window for what a user expects.
namespace {

using namespace ui_toolkit;
using murrel_quindle::state::app_text;
using murrel_quindle::state::Locale;

Event key(Key k) { return Event(std::in_place_type<KeyEvent>, k, true, false, Modifiers{}); }

class Window : public mq_shell_test::AppWindow {
public:
    Window() { settle(); }
    const AccessNode* item(std::string_view key) const { return node(app_text(locale(), key), AccessKind::menu_item); }
    void click(Vec2 p, int clicks = 1) {
        frame({PointerMovedEvent{p}});
        std::vector<Event> e;
        for (int i = 0; i < clicks; ++i) {
            e.push_back(PointerButtonEvent{p, PointerButton::primary, true, {}});
            e.push_back(PointerButtonEvent{p, PointerButton::primary, false, {}});
        }
        frame(std::move(e));
        settle();
    }
    bool click_item(std::string_view key) {
        const AccessNode* n = item(key);
        if (!n) return false;
        click(n->rect.center());
        return true;
    }
    void press(Key k) {
        frame({key(k)});
        settle();
    }
    bool menu_open() { return zelo_kit::menu::open_popup(ctx()).has_value(); }
    Locale locale() const { return shell.state.settings.locale; }
    // The region the window's hit test finds at the point (the last one published wins).
    WindowRegion region_at(Vec2 p) const {
        for (auto it = out.window_regions.rbegin(); it != out.window_regions.rend(); ++it)
            if (it->rect.contains(p)) return it->region;
        return WindowRegion::normal;
    }
    std::vector<bool> maximize_requests() const {
        std::vector<bool> v;
        for (const auto& c : commands)
            if (const auto* m = std::get_if<viewport_command::Maximize>(&c)) v.push_back(m->maximized);
        return v;
    }
};

TEST(TitleBar, MenusOpenWithTheApplicationsRowsAndRowsReachTheDispatcher) {
    Window w;
    for (std::string_view k : {"menu.file", "menu.edit", "menu.playback", "menu.analysis", "menu.view", "menu.help"})
        ASSERT_TRUE(w.item(k)) << k << " stands on the title bar";

    // An empty session: Save is shown but disabled; the demo row loads the demo groove.
    ASSERT_TRUE(w.click_item("menu.file"));
    ASSERT_TRUE(w.menu_open());
    ASSERT_TRUE(w.item("menu.save_project"));
    EXPECT_FALSE(w.item("menu.save_project")->enabled);
    ASSERT_TRUE(w.click_item("menu.demo_groove"));
    EXPECT_FALSE(w.menu_open()) << "a chosen row closes its menu";
    ASSERT_TRUE(w.shell.last_job<mq_shell_test::worker::LoadDemoGroove>()) << "the dispatcher applied LoadDemo";
    // The worker's answer, as the frame logic would fold it in.
    w.shell.state.current_job.reset();
    murrel_quindle::state::flows::load_demo_now(w.shell.state);
    w.settle();
    const std::size_t notes = w.shell.state.session.notes.size();

    // Now the session has content: Save is enabled; Edit's Cut waits for a selection.
    ASSERT_TRUE(w.click_item("menu.file"));
    EXPECT_TRUE(w.item("menu.save_project")->enabled);
    w.press(Key::escape);
    EXPECT_FALSE(w.menu_open()) << "Escape closes the top-level menu";
    ASSERT_TRUE(w.click_item("menu.edit"));
    ASSERT_TRUE(w.item("menu.cut"));
    EXPECT_FALSE(w.item("menu.cut")->enabled);
    ASSERT_TRUE(w.click_item("menu.select_all"));
    EXPECT_EQ(w.shell.state.selection.size(), notes);
    ASSERT_TRUE(w.click_item("menu.edit"));
    EXPECT_TRUE(w.item("menu.cut")->enabled) << "enabled states follow the state of this pass";

    // Keys: Right moves along the bar with the menu open; Down and Enter pick a row.
    w.press(Key::right);
    ASSERT_TRUE(w.menu_open());
    ASSERT_TRUE(w.item("menu.play_pause")) << "Right opened Playback";
    EXPECT_FALSE(w.item("menu.cut")) << "and closed Edit";
    w.press(Key::escape);
    EXPECT_FALSE(w.menu_open());

    // Help › Settings raises the dialog in the same pass and the dispatcher keeps it open.
    ASSERT_TRUE(w.click_item("menu.help"));
    ASSERT_TRUE(w.click_item("menu.settings"));
    EXPECT_EQ(w.shell.state.committed_ui.settings_open, 1);
}

TEST(TitleBar, ControlsGlyphAndDragAreaActOnTheWindow) {
    Window w;
    const AccessNode* file = w.item("menu.file");
    ASSERT_TRUE(file);
    // Presses on the menus stay the application's; the bar's empty space moves the window.
    EXPECT_EQ(w.region_at(file->rect.center()), WindowRegion::normal);
    const Vec2 empty{900, 22};
    EXPECT_EQ(w.region_at(empty), WindowRegion::drag);
    // Named for what it does: it was "Murrel Quindle", a name that tells nothing to press for.
    const AccessNode* glyph = w.node("About Murrel Quindle", AccessKind::button);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(w.region_at(glyph->rect.center()), WindowRegion::normal);

    // The glyph opens About.
    w.click(glyph->rect.center());
    EXPECT_EQ(w.shell.state.committed_ui.about_open, 1);
    w.press(Key::escape);
    EXPECT_EQ(w.shell.state.committed_ui.about_open, 0);

    // Maximize and restore by the green light, then by double-clicks on the drag area.
    const AccessNode* maximize = w.node("Maximize", AccessKind::button);
    ASSERT_TRUE(maximize);
    w.click(maximize->rect.center());
    w.maximized = true;
    w.settle();
    const AccessNode* restore = w.node("Restore", AccessKind::button);
    ASSERT_TRUE(restore) << "a maximized window offers Restore";
    w.click(restore->rect.center());
    w.maximized = false;
    w.settle();
    w.click(empty, 2);
    w.maximized = true;
    w.settle();
    w.click(empty, 2);
    EXPECT_EQ(w.maximize_requests(), (std::vector<bool>{true, false, true, false}));

    // The close light asks to quit; with nothing unsaved the window closes.
    const AccessNode* close = w.node("Close", AccessKind::button);
    ASSERT_TRUE(close);
    w.click(close->rect.center());
    EXPECT_TRUE(w.shell.state.quit);
}

TEST(TitleBar, MenuTitlesFollowTheLanguageSetting) {
    Window w;
    w.shell.state.settings.locale = Locale::ZhHans;
    w.settle();
    const AccessNode* file = w.item("menu.file");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->label, app_text(Locale::ZhHans, "menu.file"));
    EXPECT_TRUE(w.node(app_text(Locale::ZhHans, "menu.view"), AccessKind::menu_item));
}

// Right walks the whole bar by keys, also through submenus whose rows are all disabled (an
// empty session's A/B Loop); Left goes back.
TEST(TitleBar, ArrowsWalkTheBarThroughSubmenus) {
    Window w;
    const auto focused = [&]() -> std::string {
        for (const auto& n : w.out.access.nodes)
            if (n.focused) return n.label.value_or("");
        return "";
    };
    const auto t = [&](std::string_view key) { return std::string(app_text(Locale::En, key)); };
    ASSERT_TRUE(w.click_item("menu.file"));
    struct Step {
        Key key;
        std::string focused;      // the row or button that holds the focus after the key
        std::string shown, gone;  // a row of the menu that must be open, one that must not
    };
    const std::vector<Step> steps = {
        {Key::right, t("menu.edit"), t("menu.undo"), t("menu.open_audio")},  // no enabled row: the button keeps the focus
        {Key::right, t("menu.loop_sub"), t("menu.play_pause"), t("menu.undo")},
        {Key::right, t("menu.loop_sub"), t("menu.loop_toggle"), ""},         // the submenu opens; its rows are disabled
        {Key::right, t("menu.tuning_sub"), t("menu.transcribe"), t("menu.loop_toggle")},
        {Key::right, "E A D G", "E A D G", ""},
        {Key::right, t("menu.theme_sub"), t("menu.follow_playhead"), "E A D G"},
        {Key::left, t("menu.tuning_sub"), t("menu.transcribe"), t("menu.follow_playhead")},
    };
    for (const Step& s : steps) {
        w.press(s.key);
        EXPECT_EQ(focused(), s.focused) << s.shown;
        EXPECT_TRUE(w.node(s.shown, AccessKind::menu_item)) << s.shown;
        if (!s.gone.empty()) {
            EXPECT_FALSE(w.node(s.gone, AccessKind::menu_item)) << s.gone;
        }
    }
    w.press(Key::escape);
    EXPECT_FALSE(w.menu_open());
}

}  // namespace
