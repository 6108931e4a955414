#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Starting a gallery program for the GUI tests: a lookup on PATH and a spawn with an argument
// vector (never a shell).
namespace murrel_quindle::views::testing {

extern "C" char** environ;

inline bool on_path(const char* program) {
    std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

inline int spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As spawn, with the given environment instead of the test's.
inline int spawn_with_environment(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The gallery under xvfb-run, tried again when a parallel test took the display first.
inline int run_gallery_program(const std::string& program, const std::string& scene, const std::filesystem::path& script,
                               const std::filesystem::path& out, const std::string& size) {
    for (int attempt = 0;; ++attempt) {
        std::vector<std::string> args = {"xvfb-run", "-a", "-n", std::to_string(100 + (::getpid() * 7 + attempt * 31) % 800),
                                         "-s", "-screen 0 1920x1200x24", program, "--scene", scene, "--script",
                                         script.string(), "--out", out.string(), "--size", size};
        const int rc = spawn(args);
        if (rc != 1 || attempt == 2) return rc;
    }
}

}  // namespace murrel_quindle::views::testing
