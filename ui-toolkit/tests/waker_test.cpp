#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "harness.hpp"

namespace ui_toolkit {
namespace {

using testing::at;

// Wakers are how worker threads reach the GUI; the loop side (an SDL event) is the shell's.
TEST(Waker, WakesFromOtherThreadsCoalescesAndOutlivesTheContext) {
    std::atomic<int> nudges = 0;
    Waker kept;
    {
        Context ctx(testing::no_system_fonts());
        ctx.wake_channel()->set_notifier([&] { ++nudges; });
        const Waker w = ctx.waker();
        ASSERT_TRUE(w);
        EXPECT_FALSE(Waker{});  // a default waker does nothing
        Waker{}.wake();

        // Many wakes from several threads before the next frame: one nudge, one frame due.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([w] {
                for (int i = 0; i < 50; ++i) w.request_repaint();
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(nudges.load(), 1);
        EXPECT_TRUE(ctx.wake_channel()->pending());
        ctx.run(at(0), [](Context&) {});
        EXPECT_FALSE(ctx.wake_channel()->pending());  // the frame answered it

        // After a frame the next wake nudges again; so does request_repaint() between frames.
        w.wake();
        EXPECT_EQ(nudges.load(), 2);
        ctx.run(at(1), [](Context&) {});
        std::thread([&] { ctx.request_repaint(); }).join();
        EXPECT_EQ(nudges.load(), 3);
        // Inside a frame request_repaint() asks for the next frame through the output instead.
        const auto out = ctx.run(at(2), [](Context& c) { c.request_repaint(); });
        EXPECT_EQ(out.repaint_after, 0.0);
        EXPECT_EQ(nudges.load(), 3);
        kept = w;
        ctx.wake_channel()->set_notifier({});
    }
    kept.wake();  // the context is gone: harmless
    EXPECT_EQ(nudges.load(), 3);
}

}  // namespace
}  // namespace ui_toolkit
