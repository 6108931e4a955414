#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test-support/tied_child.hpp"

namespace ui_toolkit::testing {

// A dbus-daemon of the test's own (session configuration), stopped with the object.
struct PrivateDaemon {
    pid_t pid = 0;
    std::string address;

    PrivateDaemon() {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // Tied to the test: a test that crashes leaves no daemon behind holding its runner's pipe.
        pid = test_support::process::spawn_tied_child(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, fds[1]);
        ::close(fds[1]);
        if (pid < 0) pid = 0;
        char ch = 0;
        while (pid > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') address.push_back(ch);
        ::close(fds[0]);
    }
    ~PrivateDaemon() { test_support::process::stop_tied_child(pid); }
    PrivateDaemon(const PrivateDaemon&) = delete;
    PrivateDaemon& operator=(const PrivateDaemon&) = delete;
    bool ok() const { return pid > 0 && !address.empty(); }
};

// DBUS_SESSION_BUS_ADDRESS pointed at a bus for the object's life, then put back.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const std::string& address) {
        if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = v;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SessionBusAddress() {
        if (old_) ::setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    SessionBusAddress(const SessionBusAddress&) = delete;
    SessionBusAddress& operator=(const SessionBusAddress&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace ui_toolkit::testing
