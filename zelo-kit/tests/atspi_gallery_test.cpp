#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The kit's access scene as a real assistive client sees it: on a session bus of its own
// with the AT-SPI bus launcher and registry (at-spi2-core), a pyatspi client finds the
// window on the desktop, walks it and acts on it (tests/atspi_client.py), and the scene's
// log and screenshots show the actions took effect.
namespace {

namespace fs = std::filesystem;
extern "C" char** environ;

bool on_path(const char* program) {
    std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs the program with its arguments (no shell) and this process's environment plus
// `extra_env`, output into the file; the exit code.
int run(std::vector<std::string> args, const fs::path& output, std::vector<std::string> extra_env = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (auto& e : extra_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int status = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AtspiGallery, APyatspiClientWalksAndOperatesTheKitControls) {
    const std::string python = "/usr/bin/python3";
    for (const char* p : {"dbus-run-session", "xvfb-run"})
        if (!on_path(p)) GTEST_SKIP() << "needs " << p << " (Debian packages dbus-daemon, xvfb)";
    if (::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) GTEST_SKIP() << "needs at-spi2-core";
    const fs::path out = fs::temp_directory_path() / ("zelo-atspi-" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    if (run({python, "-c", "import pyatspi, dbus"}, out / "probe.txt") != 0) GTEST_SKIP() << "needs python3-pyatspi and python3-dbus";
    std::ofstream(out / "script.txt") << "frames 3\nshot before\nidle 300\nshot after\n";
    const fs::path client = fs::path(MQ_TEST_SOURCE_DIR) / "tests" / "atspi_client.py";
    // Started again when the gallery ended before it reached the desktop (the client's exit code
    // 3): a display server that lost its display number to another test's fails so.
    // A runtime folder of its own: the accessibility bus launcher puts its socket there (else in
    // ~/.cache/at-spi, where a launcher of a test run beside this one replaces it).
    const fs::path runtime = out / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    int rc = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string display = std::to_string(100 + (::getpid() * 11 + attempt * 37) % 800);
        rc = run({"dbus-run-session", "--", python, client.string(), "gallery: access", (out / "tree.txt").string(), "--",
                  "xvfb-run", "-a", "-n", display, "-s", "-screen 0 1280x900x24", ZELO_KIT_SURFACE_GALLERY, "--scene",
                  "access", "--script", (out / "script.txt").string(), "--out", out.string(), "--size", "700x600"},
                 out / "client.txt", {"XDG_RUNTIME_DIR=" + runtime.string()});
        if (rc != 3) break;
    }
    const std::string said = text(out / "client.txt");
    EXPECT_EQ(rc, 0) << said;
    EXPECT_EQ(said.find("FAIL"), std::string::npos) << said;
    EXPECT_NE(said.find("ok the program ended well after Quit"), std::string::npos) << said;
    // What the client did reached the scene as input.
    const std::string log = text(out / "log.txt");
    for (const char* line : {"clicked Count\n", "toggle Loop on\n", "gain 75\n", "menu Export tab\n", "quit\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    // And the window shows it: the fader's thumb moved down between the shots (75 of 150
    // instead of 100), found as the accent-filled track's top.
    const auto track_top = [&](const char* shot) {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load((out / shot).c_str(), &w, &h, &n, 4);
        if (!px) return -1;
        int top = -1;
        const int x = 48;  // the track's column inside the strip
        for (int y = 200; y < 400 && top < 0; ++y) {
            const unsigned char* p = px + (std::size_t(y) * w + x) * 4;
            if (p[2] > 200 && p[0] < 120) top = y;
        }
        stbi_image_free(px);
        return top;
    };
    const int before = track_top("before.png"), after = track_top("after.png");
    EXPECT_GT(before, 0);
    EXPECT_GT(after, before + 10) << "the fader did not move down";
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
