/*
 * Checks the timer thread that calls a callback about every 33 ms while it is active. The tests
 * count the callback's calls in real time, so their bounds leave room for a busy machine.
 * Activation, pause and destruction are each followed by a wait that would reveal a stray call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "murrel-quindle-engine/infra/playback/mix/playhead_ticker.hpp"

namespace {

using namespace murrel_quindle_engine::infra::playback::mix;
using namespace std::chrono_literals;

TEST(PlayheadTicker, WakesAboutThirtyTimesASecondOnlyWhileActive) {
    // The callback holds its own share of the counter, so the count stays valid for as long as the
    // ticker keeps the callback.
    auto wakes = std::make_shared<std::atomic<int>>(0);
    PlayheadTicker ticker = spawn_playhead_ticker([wakes] { wakes->fetch_add(1); });

    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(wakes->load(), 0) << "never activated";

    set_playhead_active(ticker, true);
    set_playhead_active(ticker, true);  // a second activation changes nothing
    std::this_thread::sleep_for(2s);
    set_playhead_active(ticker, false);
    const int playing = wakes->load();
    EXPECT_GE(playing, 40);  // 2 s at 33 ms is about 60; a busy machine oversleeps
    // A second thread or a doubled rate from the repeated activation would give about 120 calls
    // and break this bound.
    EXPECT_LE(playing, 62);

    std::this_thread::sleep_for(100ms);  // a tick already under way may land
    const int paused_at = wakes->load();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(wakes->load(), paused_at) << "wakes while paused";
    // The wait before paused_at lets a tick that had already begun finish, so one extra call is
    // allowed, and none after that.
    EXPECT_LE(paused_at - playing, 1);
}

TEST(PlayheadTicker, StopsPromptlyWhetherActiveOrNot) {
    for (bool active : {false, true}) {
        // Declared before the ticker, whose callback refers to it, so it is destroyed later.
        std::atomic<int> wakes{0};
        auto ticker = std::make_unique<PlayheadTicker>(spawn_playhead_ticker([&wakes] { wakes.fetch_add(1); }));
        set_playhead_active(*ticker, active);
        std::this_thread::sleep_for(100ms);
        ticker.reset();  // returns: the ticker's thread has ended
        const int at_stop = wakes.load();
        std::this_thread::sleep_for(100ms);
        // A thread that had outlived the ticker would have about three ticks in these 100 ms when
        // active.
        EXPECT_EQ(wakes.load(), at_stop);
    }
}

TEST(PlayheadTicker, ThreadCarriesItsName) {
    PlayheadTicker ticker = spawn_playhead_ticker([] {});
    // Linux limits a thread name to 15 characters plus the closing zero byte, so a longer name
    // could not be found below.
    EXPECT_LE(kPlayheadThreadName.size(), 15u);
    bool found = false;
    // Looks up to 100 times with 10 ms between, about a second in all, and stops at the first
    // match.
    for (int attempt = 0; attempt < 100 && !found; ++attempt) {  // the thread names itself once it runs
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            found = found || name == kPlayheadThreadName;
        }
        if (!found) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(found);
}

}  // namespace
