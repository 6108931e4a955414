#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace murrel_quindle_engine::infra::playback::mix {

// Asks the window for a repaint; callable from any thread.
using WakeCallback = std::function<void()>;

// The kernel keeps 15 characters of a thread name.
inline constexpr std::string_view kPlayheadThreadName = "mq-playhead";
inline constexpr auto kPlayheadTickPeriod = std::chrono::milliseconds(33);

struct PlayheadActivity {
    std::mutex mutex;
    std::condition_variable changed;
    bool active = false;
};

// A thread that requests a repaint every 33 ms while active and sleeps on its condition
// variable while not. Destroying the ticker stops and joins the thread.
class PlayheadTicker {
public:
    PlayheadTicker(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<PlayheadActivity> activity,
                   std::thread thread) noexcept;
    PlayheadTicker(PlayheadTicker&&) noexcept = default;
    PlayheadTicker& operator=(PlayheadTicker&&) = delete;
    PlayheadTicker(const PlayheadTicker&) = delete;
    PlayheadTicker& operator=(const PlayheadTicker&) = delete;
    ~PlayheadTicker();

    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<PlayheadActivity> activity;
    std::thread thread;
};

// Starts the ticker thread, inactive. Throws std::system_error when no thread can
// be started.
PlayheadTicker spawn_playhead_ticker(WakeCallback repaint);

// Wakes the thread only when the value changes.
void set_playhead_active(PlayheadTicker& ticker, bool active);

}  // namespace murrel_quindle_engine::infra::playback::mix
