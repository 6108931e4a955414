#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "murrel-quindle/state/app.hpp"
#include "shell_fixture.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"

// The application's own pass run headless at 1340 x 860 with accessibility on: frames of
// input, the tree they report and the commands they send the window.
namespace mq_shell_test {

class AppWindow {
public:
    Shell shell;
    bool maximized = false;
    ui_toolkit::Vec2 size{1340, 860};  // the window's size in points
    ui_toolkit::FrameOutput out;
    std::vector<ui_toolkit::ViewportCommand> commands;

    AppWindow() {
        ui_toolkit::ContextOptions o;
        o.load_system_fonts = false;
        ctx_ = std::make_unique<ui_toolkit::Context>(o);
        zelo_kit::fonts::install_fonts(*ctx_);
        ctx_->set_accessibility(true);
        shell.state.committed_ui.startup_open = 0;
    }
    // One frame of input; input the context holds back for later frames (a burst of keys)
    // follows at once in frames of their own.
    void frame(std::vector<ui_toolkit::Event> events, std::vector<ui_toolkit::AccessRequest> requests = {}) {
        run(std::move(events), std::move(requests));
        for (int i = 0; i < 200 && ctx_->has_held_input(); ++i) run({}, {});
    }
    void settle() {
        for (int i = 0; i < 4; ++i) frame({});
    }
    // Without a worker the demo groove loads at once; later jobs are only recorded.
    void load_demo() {
        const auto hook = std::exchange(shell.state.submit_hook, nullptr);
        shell.apply(murrel_quindle::state::Action::of(murrel_quindle::state::ActionTag::LoadDemo));
        shell.state.submit_hook = hook;
        settle();
    }
    const ui_toolkit::AccessNode* node(std::string_view label, ui_toolkit::AccessKind kind) const {
        for (const auto& n : out.access.nodes)
            if (n.kind == kind && n.label == label) return &n;
        return nullptr;
    }
    ui_toolkit::Context& ctx() { return *ctx_; }

private:
    void run(std::vector<ui_toolkit::Event> events, std::vector<ui_toolkit::AccessRequest> requests) {
        ui_toolkit::RawInput raw;
        raw.time = t_ += 0.05;
        raw.screen_rect = {{0, 0}, size};
        raw.maximized = maximized;
        raw.focused = true;
        raw.events = std::move(events);
        raw.access_requests = std::move(requests);
        out = ctx_->run(std::move(raw), [&](ui_toolkit::Context& c) { murrel_quindle::state::app_ui(shell.state, c); });
        for (const auto& c : out.commands) commands.push_back(c);
    }
    std::unique_ptr<ui_toolkit::Context> ctx_;
    double t_ = 0;
};

}  // namespace mq_shell_test
