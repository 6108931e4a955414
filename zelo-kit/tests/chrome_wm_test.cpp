// The kit's title bar under a real window manager: a window without decorations is dragged
// by its title bar, resized from its corner, maximized by a double-click on the title bar and
// restored by a second one, all through input sent to the X server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test-support/tied_child.hpp"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

struct Child {
    pid_t pid = -1;
    ~Child() { stop(); }
    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // A child stuck on a frozen display never ends of itself: the test must not hang on it.
            if (!exited_within(10.0)) {
                ::kill(pid, SIGKILL);
                int st = 0;
                ::waitpid(pid, &st, 0);
            }
            pid = -1;
        }
    }
    bool exited_within(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// The X server, window manager and demo end with the test, even when it crashes.
pid_t start(std::vector<std::string> args, const std::vector<std::string>& env_extra) {
    return test_support::process::spawn_tied_child(args, env_extra);
}

// Runs a program to its end and returns what it printed.
std::string output_of(std::vector<std::string> args, const std::string& display) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    auto argv = argv_of(args);
    auto envp = argv_of(env);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string out;
    char buf[512];
    // Bounded: an xdotool waiting on a server grab that never ends is killed, and reads as no answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (rc == 0) ::kill(pid, SIGKILL);
            out.clear();
            break;
        }
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    if (rc == 0) {
        int st = 0;
        ::waitpid(pid, &st, 0);
    }
    return out;
}

// Reads up to a newline from `fd`, giving up after `limit`: empty when nothing came.
std::string read_line_within(int fd, std::chrono::steady_clock::duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return {};
        if (c == '\n') return line;
        line += c;
    }
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

class WindowManager : public ::testing::Test {
protected:
    std::string display;
    Child server, wm, app;
    std::string window;
    fs::path frames_file;

    void TearDown() override {
        if (!frames_file.empty()) fs::remove(frames_file);
    }

    long frames_drawn() const {
        std::ifstream in(frames_file);
        long n = 0;
        return in >> n ? n : 0;
    }
    // Waits until the window has begun a frame after a press was sent: it reads its input before
    // it counts the frame. (A pointer merely moving draws none.)
    void settle() {
        const long now = frames_drawn();
        until([&] { return frames_drawn() > now; });
    }

    void SetUp() override {
        for (const char* p : {"Xvfb", "openbox", "xdotool"})
            if (!on_path(p)) GTEST_SKIP() << "needs " << p << " (Debian packages xvfb, openbox, xdotool)";
        // The server picks a free display itself and names it once it listens: tests run side by
        // side never share one (a display chosen here could be taken by another's server meanwhile,
        // and then two tests drove one window).
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        server.pid = test_support::process::spawn_tied_child(
            {"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, fds[1]);
        ::close(fds[1]);
        const std::string number = read_line_within(fds[0], std::chrono::seconds(60));
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "the X server did not start";
        display = ":" + number;
        ASSERT_GT(server.pid, 0);
        wm.pid = start({"openbox"}, {"DISPLAY=" + display});
        // The window manager is there once it answers for the desktops it manages.
        ASSERT_TRUE(until([&] { return !output_of({"xdotool", "get_desktop"}, display).empty(); }))
            << "the window manager did not start";
        frames_file = fs::temp_directory_path() / ("chrome-demo-frames-" + std::to_string(::getpid()));
        fs::remove(frames_file);
        app.pid = start({ZELO_KIT_CHROME_DEMO}, {"DISPLAY=" + display, "ZELO_KIT_CHROME_DEMO_FRAMES=" + frames_file.string()});
        // Mapped, so placed by the window manager; then its geometry holds still.
        until([&] {
            std::istringstream ids(output_of({"xdotool", "search", "--onlyvisible", "--name", "chrome demo"}, display));
            ids >> window;
            return !window.empty();
        });
        ASSERT_FALSE(window.empty()) << "the demo window did not appear"
                                     << (app.exited_within(0.1) ? " (the demo ended)" : " (the demo still runs)");
        // Its first frame is on screen: a loaded machine can take seconds to draw it, and a
        // press, drag and release sent before are read in one frame, as no drag.
        ASSERT_TRUE(until([&] { return frames_drawn() >= 2; })) << "the demo window never drew";
        Geometry last = geometry();
        until([&] {
            pause(100);
            const Geometry now = geometry();
            return std::exchange(last, now) == now && now.w > 0;
        });
    }

    // Waits for a state, up to a minute: the bound only ends a test that broke.
    template <class F>
    static bool until(F&& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        output_of(args, display);
    }
    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    Geometry geometry() {
        const std::string out = output_of({"xdotool", "getwindowgeometry", "--shell", window}, display);
        Geometry g;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("X=")) g.x = std::stoi(line.substr(2));
            if (line.starts_with("Y=")) g.y = std::stoi(line.substr(2));
            if (line.starts_with("WIDTH=")) g.w = std::stoi(line.substr(6));
            if (line.starts_with("HEIGHT=")) g.h = std::stoi(line.substr(7));
        }
        return g;
    }
    // Waits for the geometry to satisfy the test, up to 10 seconds (a loaded machine is slow).
    template <class F>
    Geometry wait_for(F&& ok) {
        Geometry g = geometry();
        for (int i = 0; i < 100 && !ok(g); ++i) {
            pause(100);
            g = geometry();
        }
        return g;
    }
    void press_drag(int x, int y, int dx, int dy) {
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
        pause(300);
        xdo({"mousedown", "1"});
        // Held until the window has seen the press while the button is still down and handed
        // the move to the window manager.
        settle();
        pause(200);
        for (int i = 0; i < 6; ++i) {
            xdo({"mousemove_relative", "--", std::to_string(dx / 6), std::to_string(dy / 6)});
            pause(50);
        }
        xdo({"mouseup", "1"});
        pause(400);
    }
    // One xdotool run for both clicks: starting a program per step takes longer than the
    // double-click time on a loaded machine.
    void double_click(int x, int y) {
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
        pause(300);
        xdo({"mousedown", "1", "sleep", "0.05", "mouseup", "1", "sleep", "0.04", "mousemove_relative", "1", "0",
             "mousedown", "1", "sleep", "0.04", "mouseup", "1"});
    }
    void click(int x, int y) {
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
        pause(300);
        xdo({"mousedown", "1"});
        pause(80);
        xdo({"mouseup", "1"});
    }
};

TEST_F(WindowManager, TitleBarMovesResizesAndMaximizes) {
    const Geometry start = geometry();
    ASSERT_EQ(start.w, 640);
    ASSERT_EQ(start.h, 400);

    // Drag by the title bar (right of the lights): the window follows the pointer.
    // A drag a slow frame read as a click leaves the window where it was: then the user drags again.
    const auto drag_until = [&](int x, int y, int dx, int dy, auto&& done) {
        press_drag(x, y, dx, dy);
        Geometry g = wait_for(done);
        if (!done(g)) {
            press_drag(x, y, dx, dy);
            g = wait_for(done);
        }
        return g;
    };
    const Geometry moved =
        drag_until(start.x + 300, start.y + 15, -60, -48, [&](const Geometry& g) { return g.x != start.x; });
    EXPECT_NEAR(moved.x - start.x, -60, 4);
    EXPECT_NEAR(moved.y - start.y, -48, 4);
    EXPECT_EQ(moved.w, 640);

    // The bottom-right resize zone resizes the window; its position stays.
    const Geometry resized = drag_until(moved.x + moved.w - 4, moved.y + moved.h - 4, -120, -60,
                                        [&](const Geometry& g) { return g.w != moved.w; });
    EXPECT_NEAR(resized.w, 520, 4);
    EXPECT_NEAR(resized.h, 340, 4);
    EXPECT_EQ(resized.x, moved.x);

    // A double-click on the title bar maximizes. A slow frame on a loaded machine can see the
    // two clicks further apart than the double-click time, as a user's slow second click
    // would be: then the user clicks twice again.
    const auto double_click_until = [&](int x, int y, auto&& done) {
        double_click(x, y);
        Geometry g = wait_for(done);
        if (!done(g)) {
            pause(600);
            double_click(x, y);
            g = wait_for(done);
        }
        return g;
    };
    const Geometry maxed = double_click_until(resized.x + 250, resized.y + 15, [](const Geometry& g) { return g.w == 800; });
    EXPECT_EQ(maxed.w, 800);
    EXPECT_EQ(maxed.h, 600);

    // A second double-click restores the size and place it had before.
    pause(600);  // well past the double-click time, so the clicks don't run together
    const Geometry restored =
        double_click_until(maxed.x + 250, maxed.y + 15, [&](const Geometry& g) { return g.w == resized.w; });
    EXPECT_NEAR(restored.w, resized.w, 2);
    EXPECT_NEAR(restored.h, resized.h, 2);
    EXPECT_NEAR(restored.x, resized.x, 2);
}

}  // namespace
