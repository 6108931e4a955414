#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" char** environ;

namespace test_support::process {

// Starts a helper program of a test (a bus daemon, a display server, a test server) so that it
// ends with the test: should the test process die before it stops the child (a crash, an
// abort), the kernel sends the child SIGTERM, and the child holds none of the test's
// descriptors, so it cannot keep the test runner's pipes open. Standard input and error go to
// /dev/null, standard output to `stdout_fd` when given. The program is looked up on PATH; the
// environment is this process's plus `extra_env`. Start it from the thread that lives as long
// as the child should (the signal follows the starting thread). Returns the pid, or -1.
inline pid_t spawn_tied_child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
                              int stdout_fd = -1) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) envp.push_back(*e);
    for (const std::string& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
        if (::dup2(null_fd, 0) < 0 || ::dup2(stdout_fd >= 0 ? stdout_fd : null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0) {
            ::_exit(127);
        }
        ::close_range(3, ~0U, 0);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(null_fd);
    return pid;
}

// Stops a child started above and reaps it.
inline void stop_tied_child(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace test_support::process
