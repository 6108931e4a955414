/*
 * Starts child processes for tests and waits for each to end, so a call returns only once the
 * child's exit status is known. A test builds an environment with `clean_environment`, passes it
 * to `run_program` and gets back the exit code and both captured streams. `run_tool` is the
 * lighter path for helper commands: it keeps the test's own environment and returns just the code.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../onnx-core/tests/test_support.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace mq_program_test {

namespace fs = std::filesystem;

using onnx_core::testing::read_file;
using onnx_core::testing::TempDir;

// `exit_code` stays -1 with both strings empty when the program could not be started.
struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The test's environment without the model and runtime variables, plus `extra`.
inline std::vector<std::string> clean_environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The first two prefixes drop whole families of variables; the third ends in `=`, so it
        // drops just that one name.
        if (entry.starts_with("MURREL_QUINDLE_") || entry.starts_with("CORVANE_SOFTWARE_") ||
            entry.starts_with("ORT_DYLIB_PATH=")) {
            continue;
        }
        env.push_back(entry);
    }
    // Added after the filter, so `extra` can set a variable that was just dropped.
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

// Runs the program with these arguments and environment; both streams go through files.
inline ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env) {
    TempDir streams;
    const std::string out_path = (streams / "out").string();
    const std::string err_path = (streams / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With files instead of pipes, the child cannot block on a full pipe while the parent sits in
    // `waitpid`.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // These pointers borrow the strings' storage, so `program`, `args` and `env` must stay
    // unchanged until the spawn returns.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    ProcessResult result;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 3 gives 3; death by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// Runs a tool found on PATH; its output is dropped.
inline int run_tool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Covers descriptor 1; stderr is still the test's own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // `argv` must hold at least the tool's name, since `args[0]` is what gets looked up.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mq_program_test
