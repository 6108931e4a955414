#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ui_toolkit {

namespace detail {
// Shared between a context, the shell that runs it and every waker handed out. Lives as
// long as its last holder, so a waker kept by a thread never dangles.
class WakeChannel {
public:
    // Marks a repaint as due and nudges the event loop (once until the next take()).
    void wake();
    // True once after one or more wake() calls.
    bool take() { return pending_.exchange(false, std::memory_order_acq_rel); }
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    // What nudges the loop (the shell pushes an event of its own); none: wakes only mark.
    void set_notifier(std::function<void()> notify);

private:
    std::atomic<bool> pending_{false};
    std::mutex mutex_;
    std::function<void()> notify_;
};
}  // namespace detail

// A thread-safe handle that wakes the window from any thread: the next frame is drawn as
// soon as the event loop sees it, even while the loop sleeps with nothing to show. Cheap to
// copy; a default-constructed waker does nothing. Wakes between two frames coalesce into
// one frame. Safe to keep and call after the window has closed (it then does nothing).
//
//   ui_toolkit::Waker wake = ctx.waker();
//   std::thread ticker([wake] { ... wake.request_repaint(); ... });
class Waker {
public:
    Waker() = default;
    explicit Waker(std::shared_ptr<detail::WakeChannel> channel) : channel_(std::move(channel)) {}

    void wake() const {
        if (channel_) channel_->wake();
    }
    void request_repaint() const { wake(); }
    void operator()() const { wake(); }
    explicit operator bool() const { return channel_ != nullptr; }

private:
    std::shared_ptr<detail::WakeChannel> channel_;
};

}  // namespace ui_toolkit
