#include "ui-toolkit/system_theme.hpp"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>

namespace ui_toolkit {
namespace {

// Unwraps nested variants down to the basic value.
bool read_u32(DBusMessageIter* it, std::uint32_t& out) {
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

}  // namespace

std::optional<Theme> query_system_theme() {
    // Without a session bus address libdbus would try to launch a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return std::nullopt;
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
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 300, &err);
        if (reply) {
            DBusMessageIter it;
            std::uint32_t scheme = 0;
            if (dbus_message_iter_init(reply, &it) && read_u32(&it, scheme)) {
                if (scheme == 1) out = Theme::dark;
                else if (scheme == 2) out = Theme::light;
            }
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
