#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "murrel-quindle-engine/service/transcribe/work_share.hpp"

namespace {

using murrel_quindle_engine::service::transcribe::WorkShare;

// Runs after runs, with and without a helper: every part exactly once, the helper taking some
// when it is free, a part's exception reaching the caller after the others have ended, and a
// closed share leaving every part to the caller.
TEST(WorkShare, EveryPartOnceOnEitherThreadAndFailuresReachTheCaller) {
    WorkShare share;
    std::thread helper([&share] { share.help(); });
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> on_helper = 0;
    // The helper is given rounds until it has taken a part (a loaded machine may be slow to
    // wake it).
    for (const std::size_t count : {0u, 1u, 7u, 64u, 64u, 64u, 64u, 64u}) {
        if (count == 64 && on_helper.load() > 0) break;
        std::vector<std::atomic<int>> runs(count);
        share.run(count, [&](std::size_t i) {
            runs[i].fetch_add(1);
            if (std::this_thread::get_id() != caller) on_helper.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " parts, part " << i;
    }
    EXPECT_GT(on_helper.load(), 0);

    std::atomic<int> ended = 0;
    EXPECT_THROW(share.run(8,
                           [&](std::size_t i) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(2));
                               ended.fetch_add(1);
                               if (i == 3) throw std::runtime_error("part 3");
                           }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 8);

    // A posted task runs once, on the helper when it gets to it first, else on collecting.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ran = 0;
        std::thread::id ran_on;
        share.post([&] {
            ran_on = std::this_thread::get_id();
            ran.fetch_add(1);
        });
        if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        share.collect();
        EXPECT_EQ(ran.load(), 1);
        if (ran_on != caller) on_helper.fetch_add(1000);
    }
    EXPECT_GE(on_helper.load(), 1000);
    share.post([] { throw std::runtime_error("posted"); });
    EXPECT_THROW(share.collect(), std::runtime_error);
    share.collect();  // nothing posted: returns at once

    share.close();
    helper.join();
    int here = 0;
    share.run(5, [&](std::size_t) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++here;
    });
    EXPECT_EQ(here, 5);
}

// The harmony thread joins the work once its analysis has ended, failed or not (on a silent,
// short song it fails at once), and is let go of when the work is done.
TEST(WorkShare, TheHarmonyThreadHelpsOnceItsAnalysisEnds) {
    namespace pipeline = murrel_quindle_engine::service::transcribe;
    const pcm_core::AudioBuffer song{pcm_core::Stereo{}, std::vector<float>(2000, 0.0f), 44100, false};
    std::atomic<int> helped = 0;
    const std::thread::id caller = std::this_thread::get_id();
    auto harmony = pipeline::run_beside_analysis(song, {}, [&](WorkShare& share) {
        for (int round = 0; round < 100 && helped.load() == 0; ++round) {
            share.run(4, [&](std::size_t) {
                if (std::this_thread::get_id() != caller) helped.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        }
    });
    EXPECT_GT(helped.load(), 0);
    EXPECT_FALSE(harmony);
}

}  // namespace
