#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

extern "C" char** environ;

namespace ui_toolkit::testing {

// A dbus-daemon of the test's own (session configuration), stopped with the object.
struct PrivateDaemon {
    pid_t pid = 0;
    std::string address;

    PrivateDaemon() {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::string a0 = "dbus-daemon", a1 = "--session", a2 = "--nofork", a3 = "--print-address=1";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        const int rc = posix_spawn(&pid, "/usr/bin/dbus-daemon", &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        if (rc != 0) pid = 0;
        char ch = 0;
        while (pid > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') address.push_back(ch);
        ::close(fds[0]);
    }
    ~PrivateDaemon() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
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
