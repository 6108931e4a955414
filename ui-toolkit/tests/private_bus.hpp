#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <optional>
#include <string>

#include "test-support/tied_child.hpp"

namespace ui_toolkit::testing {

// A dbus-daemon of the test's own, stopped with the object. Like a session bus, but it starts
// no services: the system's session configuration would start the real accessibility bus
// launcher for a question to a name the test's fake has not claimed yet, and that launcher
// then answers in the fake's place.
struct PrivateDaemon {
    pid_t pid = 0;
    std::string address;

    PrivateDaemon() {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        char folder[] = "/tmp/mq-bus-XXXXXX";
        if (!::mkdtemp(folder)) return;
        config_ = std::string(folder) + "/bus.conf";
        {
            std::ofstream out(config_);
            out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // Tied to the test: a test that crashes leaves no daemon behind holding its runner's pipe.
        pid = test_support::process::spawn_tied_child(
            {"/usr/bin/dbus-daemon", "--config-file=" + config_, "--nofork", "--print-address=1"}, {}, fds[1]);
        ::close(fds[1]);
        if (pid < 0) pid = 0;
        char ch = 0;
        while (pid > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') address.push_back(ch);
        ::close(fds[0]);
    }
    ~PrivateDaemon() {
        test_support::process::stop_tied_child(pid);
        if (config_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(config_).parent_path(), ec);
    }
    PrivateDaemon(const PrivateDaemon&) = delete;
    PrivateDaemon& operator=(const PrivateDaemon&) = delete;
    bool ok() const { return pid > 0 && !address.empty(); }

private:
    std::string config_;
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
