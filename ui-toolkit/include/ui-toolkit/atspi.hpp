#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui-toolkit/access.hpp"
#include "ui-toolkit/waker.hpp"

namespace ui_toolkit {

// One frame's accessibility tree with where the window sits on the screen.
struct AccessFrame {
    AccessTree tree;
    int origin_x = 0, origin_y = 0;  // the window's top left in screen pixels
    float scale = 1;                 // screen pixels per point
    bool window_active = true;       // the window has the keyboard focus
};

struct AtspiOptions {
    std::string app_name;       // the application's accessible name
    std::string toolkit_name = "ui-toolkit";
    Waker waker;                // wakes the frame loop when requests arrive or a client comes or goes
};

// The AT-SPI 2 side of the accessibility tree. A thread of its own does all the D-Bus I/O:
// it watches org.a11y.Status on the session bus, and while a client listens (IsEnabled or
// ScreenReaderEnabled) it joins the accessibility bus (org.a11y.Bus.GetAddress), embeds
// the application in the registry and answers clients from the last published frame, so
// that a frame never waits on the bus and the bus never waits on a frame. What clients ask
// (actions, focus, values) is queued for the next frame's input.
class AtspiBridge {
public:
    // None without a session bus.
    static std::unique_ptr<AtspiBridge> start(AtspiOptions options);
    ~AtspiBridge();
    AtspiBridge(const AtspiBridge&) = delete;
    AtspiBridge& operator=(const AtspiBridge&) = delete;

    // A client listens: build the tree each frame and publish it. One atomic read.
    bool listening() const;
    // Joined the accessibility bus and embedded in the registry.
    bool registered() const;
    // Hands the frame's tree to the bus thread (it works out the events there).
    void publish(AccessFrame frame);
    // What clients asked since the last call, oldest first.
    std::vector<AccessRequest> take_requests();

    struct Impl;

private:
    explicit AtspiBridge(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui_toolkit
