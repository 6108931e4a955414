/*
 * Reads the desktop's light or dark preference from the settings portal over D-Bus, either once
 * with a blocking call or over time through signals. The watcher subscribes when opened, and its
 * poll drains whatever has arrived without waiting. Both routes decode the value with the same
 * helpers, so a number means the same theme in either. Signals report only later changes, so the
 * starting value has to come from the query.
 */
#include "ui-toolkit/system_theme.hpp"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ui_toolkit {
namespace {

// Unwraps nested variants down to the basic value.
bool read_u32(DBusMessageIter* it, std::uint32_t& out) {
    // Unwrapping moves the caller's iterator too. A uint32 1 inside two variants takes two rounds
    // and then yields 1; any other type returns false and leaves out untouched.
    while (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(it, &inner);
        *it = inner;
    }
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_UINT32) return false;
    dbus_uint32_t v = 0;
    dbus_message_iter_get_basic(it, &v);
    out = v;
    return true;
}

// 1 gives dark and 2 gives light; any other number, 0 included, counts as no preference.
std::optional<Theme> theme_of_scheme(std::uint32_t scheme) {
    if (scheme == 1) return Theme::dark;
    if (scheme == 2) return Theme::light;
    return std::nullopt;
}

bool have_session_bus() {
    // Without a session bus address libdbus would try to launch a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

constexpr const char* settings_match =
    "type='signal',sender='org.freedesktop.portal.Desktop',interface='org.freedesktop.portal.Settings',"
    "member='SettingChanged',arg0='org.freedesktop.appearance',arg1='color-scheme'";

}  // namespace

std::unique_ptr<SystemThemeWatcher> SystemThemeWatcher::open() {
    if (!have_session_bus()) return nullptr;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    if (!bus) {
        dbus_error_free(&err);
        return nullptr;
    }
    // Connections from dbus_bus_get_private end the process on disconnect by default; this keeps a
    // lost session bus from taking the application down.
    dbus_connection_set_exit_on_disconnect(bus, false);
    // Passing an error makes this wait for the bus to answer, so a rejected rule shows up here and
    // open returns null.
    dbus_bus_add_match(bus, settings_match, &err);
    if (dbus_error_is_set(&err)) {
        dbus_error_free(&err);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return nullptr;
    }
    dbus_connection_flush(bus);
    std::unique_ptr<SystemThemeWatcher> w(new SystemThemeWatcher());
    w->bus_ = bus;
    return w;
}

SystemThemeWatcher::~SystemThemeWatcher() {
    if (auto* bus = static_cast<DBusConnection*>(bus_)) {
        // A private connection has to be closed explicitly before its last reference is dropped.
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
}

std::optional<SystemThemeWatcher::Change> SystemThemeWatcher::poll() {
    auto* bus = static_cast<DBusConnection*>(bus_);
    std::optional<Change> out;
    if (!bus || !dbus_connection_read_write(bus, 0)) return out;
    // Later signals overwrite earlier ones: dark then light in the queue gives one Change holding
    // light. A Change with no theme means the preference was dropped, whereas an empty result
    // means no matching signal came.
    while (DBusMessage* m = dbus_connection_pop_message(bus)) {
        if (dbus_message_is_signal(m, "org.freedesktop.portal.Settings", "SettingChanged")) {
            DBusMessageIter it;
            const char* ns = nullptr;
            const char* key = nullptr;
            if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&it, &ns);
                if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
                    dbus_message_iter_get_basic(&it, &key);
                    std::uint32_t scheme = 0;
                    if (std::string_view(ns) == "org.freedesktop.appearance" && std::string_view(key) == "color-scheme" &&
                        dbus_message_iter_next(&it) && read_u32(&it, scheme))
                        out = Change{theme_of_scheme(scheme)};
                }
            }
        }
        // ns and key point into the message, so it is released only after they are compared.
        dbus_message_unref(m);
    }
    return out;
}

std::optional<Theme> query_system_theme() {
    if (!have_session_bus()) return std::nullopt;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    if (!bus) {
        dbus_error_free(&err);
        return std::nullopt;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    std::optional<Theme> out;
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
    const char* ns = "org.freedesktop.appearance";
    const char* key = "color-scheme";
    if (call && dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
        // Blocks the caller for up to 300 milliseconds; on an error or timeout reply is null and
        // the result stays empty.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 300, &err);
        if (reply) {
            DBusMessageIter it;
            std::uint32_t scheme = 0;
            if (dbus_message_iter_init(reply, &it) && read_u32(&it, scheme)) out = theme_of_scheme(scheme);
            dbus_message_unref(reply);
        }
    }
    if (call) dbus_message_unref(call);
    dbus_error_free(&err);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return out;
}

}  // namespace ui_toolkit
