/*
 * Checks how the display scale is worked out from desktop settings and how the theme watcher
 * reacts to signals on the session bus. The scale test is a table of plain strings and needs no
 * desktop. The watcher test starts a private bus daemon, plays the settings portal on a second
 * connection and polls the watcher until a change arrives. The fixture must have the bus address
 * in place before either side connects.
 */
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "private_bus.hpp"
#include "ui-toolkit/display_scale.hpp"
#include "ui-toolkit/system_theme.hpp"

namespace ui_toolkit {
namespace {

TEST(DesktopScale, FromGdkSettingsThenXftDpiElseOne) {
    const std::string xrdb = "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n";
    struct Case {
        // An empty optional means the source has no setting at all, which is different from one
        // that holds unusable text.
        std::optional<std::string> gdk, gdk_dpi, resources;
        float scale;
    };
    // Xft.dpi is divided by 96, so 144 gives 1.5, and the two GDK values are multiplied, so 2 *
    // 0.75 gives 1.5. Values far out of range, such as 40 or 9999, fall back to 1. The result is
    // rounded to eighths: 110 / 96 is about 1.146, and the nearest eighth is 1.125.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1},
        {std::nullopt, std::nullopt, xrdb, 1.5f},
        {std::nullopt, std::nullopt, std::string("Xft.dpi: 192"), 2},
        {std::nullopt, std::nullopt, std::string("Xft.dpi: 96\n"), 1},
        {std::nullopt, std::nullopt, std::string("Xft.dpi: 120\n"), 1.25f},
        {std::nullopt, std::nullopt, std::string("Xft.dpix: 192\nXcursor.size: 24\n"), 1},
        {std::string("2"), std::nullopt, xrdb, 2},      // the GDK setting wins over Xft.dpi
        {std::string("1"), std::string("1.5"), std::nullopt, 1.5f},
        {std::string("2"), std::string("0.75"), std::nullopt, 1.5f},
        {std::string("abc"), std::nullopt, xrdb, 1.5f},  // not a number: ignored
        {std::string("40"), std::nullopt, std::nullopt, 1},
        {std::nullopt, std::nullopt, std::string("Xft.dpi: 9999\n"), 1},
        {std::nullopt, std::nullopt, std::string("Xft.dpi: 110\n"), 1.125f},  // to an eighth
    };
    for (const Case& c : cases) {
        DesktopScaleSettings s;
        s.gdk_scale = c.gdk;
        s.gdk_dpi_scale = c.gdk_dpi;
        s.x_resources = c.resources;
        EXPECT_FLOAT_EQ(desktop_scale(s), c.scale) << c.gdk.value_or("-") << " " << c.gdk_dpi.value_or("-") << " "
                                                   << c.resources.value_or("-");
    }
    EXPECT_EQ(xft_dpi(xrdb), 144.0f);
    // Without the colon the line is not an Xft.dpi entry, so there is no value.
    EXPECT_FALSE(xft_dpi("Xft.dpi 144\n"));
}

// A private session bus: the watcher must see the portal's SettingChanged signal and nothing
// else.
class PrivateBus : public ::testing::Test {
protected:
    testing::PrivateDaemon daemon;
    // Filled only once the daemon is known to run. Declared after the daemon, it is also destroyed
    // before it.
    std::optional<testing::SessionBusAddress> address;
    void SetUp() override {
        if (!daemon.ok()) GTEST_SKIP() << "dbus-daemon is needed";
        address.emplace(daemon.address);
    }
    // Sends SettingChanged(namespace, key, <uint32 value>) as the portal would.
    static void emit(DBusConnection* c, const char* ns, const char* key, std::uint32_t value) {
        DBusMessage* m = dbus_message_new_signal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                                 "SettingChanged");
        DBusMessageIter it, var;
        dbus_message_iter_init_append(m, &it);
        // For strings libdbus wants the address of the pointer, not the pointer itself.
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
        // The portal wraps the value in a variant, so the number goes into a container whose
        // signature "u" must match the type appended to it.
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &var);
        dbus_message_iter_append_basic(&var, DBUS_TYPE_UINT32, &value);
        dbus_message_iter_close_container(&it, &var);
        dbus_connection_send(c, m, nullptr);
        // Sending only queues the message; the flush writes it out, so the watcher can receive it
        // while this thread goes on to poll.
        dbus_connection_flush(c);
        dbus_message_unref(m);
    }
};

TEST_F(PrivateBus, TheWatcherFollowsTheAppearanceSetting) {
    auto watcher = SystemThemeWatcher::open();
    ASSERT_TRUE(watcher);
    EXPECT_FALSE(watcher->poll());
    DBusError err;
    dbus_error_init(&err);
    // A private connection can be closed by this test without touching a shared one that the
    // watcher might use.
    DBusConnection* portal = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    ASSERT_TRUE(portal);
    // libdbus by default ends the process when a bus connection drops, which would take the whole
    // test run with it.
    dbus_connection_set_exit_on_disconnect(portal, false);
    ASSERT_EQ(dbus_bus_request_name(portal, "org.freedesktop.portal.Desktop", 0, &err), DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
    // Delivery through the daemon takes time, so this polls up to 100 times, 10 ms apart, and
    // gives up after about a second.
    const auto next_change = [&]() -> std::optional<SystemThemeWatcher::Change> {
        for (int i = 0; i < 100; ++i) {
            if (auto c = watcher->poll()) return c;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    };
    emit(portal, "org.freedesktop.appearance", "color-scheme", 1);
    auto c = next_change();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->theme, Theme::dark);
    emit(portal, "org.freedesktop.appearance", "accent-color", 2);  // another key: nothing
    emit(portal, "org.gnome.desktop.interface", "color-scheme", 2);
    // Messages from one connection arrive in order, so a wrongly reported signal from the two
    // lines above would be returned before this one and upset the checks that follow.
    emit(portal, "org.freedesktop.appearance", "color-scheme", 2);
    c = next_change();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->theme, Theme::light);
    emit(portal, "org.freedesktop.appearance", "color-scheme", 0);
    c = next_change();
    ASSERT_TRUE(c);
    // The change itself is present while its theme is empty, so "no preference" can be told apart
    // from "nothing happened".
    EXPECT_FALSE(c->theme);  // no preference
    EXPECT_FALSE(watcher->poll());
    // A private connection must be closed before its last reference is dropped.
    dbus_connection_close(portal);
    dbus_connection_unref(portal);
    dbus_error_free(&err);
}

}  // namespace
}  // namespace ui_toolkit
