#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <memory>
#include <string>

#include "atspi/snapshot.hpp"

namespace ui_toolkit::atspi {

inline constexpr const char* root_path = "/org/a11y/atspi/accessible/root";
inline constexpr const char* null_path = "/org/a11y/atspi/null";
// The object path of a node: stable across frames, from the widget id.
std::string path_of(Id id);
// The node a path names: null id for the application root; none for a path not ours.
std::optional<Id> id_of_path(std::string_view path);

// Answers AT-SPI method calls on the accessibility bus from the current snapshot, and sends
// events. Runs on the bridge's bus thread only.
class Server {
public:
    using RequestSink = std::function<void(AccessRequest)>;
    Server(DBusConnection* bus, std::string app_name, std::string toolkit, RequestSink sink);

    void set_desktop(std::string bus_name, std::string path);
    void set_snapshot(std::shared_ptr<const Snapshot> snapshot) { snap_ = std::move(snapshot); }
    const Snapshot& snapshot() const { return *snap_; }
    // Replies to one method call (an error for what is not served).
    void handle(DBusMessage* call);
    void emit(const Event& event);

private:
    struct Target;
    DBusMessage* accessible(DBusMessage* call, const Target& t, std::string_view member);
    DBusMessage* component(DBusMessage* call, const Target& t, std::string_view member);
    DBusMessage* action(DBusMessage* call, const Target& t, std::string_view member);
    DBusMessage* text(DBusMessage* call, const Target& t, std::string_view member);
    DBusMessage* properties(DBusMessage* call, const Target& t, std::string_view member);
    DBusMessage* introspect(DBusMessage* call, const Target& t);
    bool append_property(DBusMessageIter* it, const Target& t, std::string_view iface, std::string_view name);
    void append_ref(DBusMessageIter* it, Id id) const;
    void append_ref_of_index(DBusMessageIter* it, std::size_t index) const;
    std::vector<std::string> interfaces(const Target& t) const;

    DBusConnection* bus_;
    std::string unique_name_;
    std::string app_name_, toolkit_;
    std::string desktop_bus_, desktop_path_ = null_path;
    std::int32_t app_id_ = 0;
    RequestSink sink_;
    std::shared_ptr<const Snapshot> snap_;
};

}  // namespace ui_toolkit::atspi
