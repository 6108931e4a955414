#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/render.hpp"

namespace ui_toolkit {

// The application object the shell drives: logic once per frame, ui once per pass.
class App {
public:
    virtual ~App() = default;
    virtual void logic(Context&) {}
    virtual void ui(Context& ctx) = 0;
    // The window's close button or a Close command: true lets the window close.
    virtual bool close_requested(Context&) { return true; }
};

struct ShellOptions {
    std::string title = "ui-toolkit";
    int width = 1024;
    int height = 720;
    int min_width = 0;            // smallest inner size the window may be resized to (0: any)
    int min_height = 0;
    std::string app_id;           // the desktop's application id (X11 WM_CLASS, Wayland app id)
    // The window icon: RGBA rows, top first; none keeps the system's.
    struct Icon {
        std::vector<std::uint8_t> rgba;
        int width = 0;
        int height = 0;
    };
    std::optional<Icon> icon;
    bool frameless = false;       // the application draws its own title bar
    bool query_system_theme = true;
    // Offers the window to assistive clients over AT-SPI when the session bus has one
    // listening; the tree is built only while one does.
    bool accessibility_bridge = true;
    // SIGTERM and SIGINT end the loop at once, without asking the application (a session
    // logging out, a terminal's Ctrl+C): the shell blocks both in the calling thread (and so in
    // every thread started after it) and takes them between frames.
    bool end_on_signals = false;
    ContextOptions context{};
};

struct ShellError {
    std::string message;
    const std::string& describe() const { return message; }
};

// Timing of one frame, in milliseconds of CPU time.
struct FrameStats {
    double passes_ms = 0;
    double tessellate_render_ms = 0;
    int passes = 0;
    TessellationStats geometry{};
    std::optional<double> repaint_after;
};

// The SDL2 window with its OpenGL 3.3 context and the event loop. With nothing to show the
// loop sleeps on SDL events until the earliest repaint deadline, so an idle window draws
// no frames at all.
class Shell {
public:
    static std::expected<std::unique_ptr<Shell>, ShellError> open(const ShellOptions& options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    Context& context();
    // Runs until the window closes.
    void run(App& app);
    // Runs the loop for a while (sleeping when idle); the number of frames drawn.
    std::uint64_t run_for(App& app, double seconds);
    // One frame now, with what SDL queued plus the given events.
    FrameStats frame(App& app, std::vector<Event> injected = {});
    // The last frame drawn again, read back as RGBA rows (top first).
    std::vector<std::uint8_t> capture(int& width, int& height);
    const FrameOutput& last_output() const;
    std::uint64_t frames_drawn() const;
    bool close_requested() const;
    // A termination signal ended the loop (see ShellOptions::end_on_signals).
    bool ended_by_signal() const;
    // As if the window's close button was pressed: the next frame asks the app.
    void push_close_request();
    // Asks for a new inner size and waits (up to `timeout` seconds) until the window has it;
    // false when it did not get there.
    bool set_window_size(int width, int height, double timeout = 5);

private:
    Shell();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui_toolkit
