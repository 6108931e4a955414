#pragma once

#include <memory>
#include <optional>

#include "ui-toolkit/style.hpp"

namespace ui_toolkit {

// The freedesktop appearance setting ("color-scheme" of org.freedesktop.appearance through
// the desktop portal on the session bus): dark or light, none when there is no session bus
// address, no portal answering within 300 ms, or no preference.
std::optional<Theme> query_system_theme();

// Follows that setting while the program runs: listens for the portal's SettingChanged
// signal of org.freedesktop.appearance color-scheme on a private session bus connection.
// poll() never waits; the shell calls it from its event loop.
class SystemThemeWatcher {
public:
    // None without a session bus.
    static std::unique_ptr<SystemThemeWatcher> open();
    ~SystemThemeWatcher();
    SystemThemeWatcher(const SystemThemeWatcher&) = delete;
    SystemThemeWatcher& operator=(const SystemThemeWatcher&) = delete;

    struct Change {
        std::optional<Theme> theme;  // none: the desktop states no preference now
    };
    // The latest change that arrived since the last call, if any.
    std::optional<Change> poll();

private:
    SystemThemeWatcher() = default;
    void* bus_ = nullptr;  // DBusConnection
};

}  // namespace ui_toolkit
