#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "murrel-quindle-engine/service/worker/engine_worker.hpp"

namespace worker_testing {

using namespace murrel_quindle_engine::service::worker;
using namespace std::chrono_literals;

// The application side of a worker: a wake callback that counts and can be held up, and
// waiting intake of events.
class WorkerHarness {
public:
    explicit WorkerHarness(std::function<void()> on_wake = {}) : on_wake_(std::move(on_wake)) {
        auto started = start_engine_worker([this] { wake(); });
        if (!started) ADD_FAILURE() << started.error();
        worker.emplace(std::move(*started));
    }

    ~WorkerHarness() { worker.reset(); }  // the thread may wake us until it has ended

    std::size_t wakes() {
        std::lock_guard lock(mutex_);
        return wakes_;
    }

    // Waits until the worker has called the wake callback at least `count` times.
    bool wait_for_wakes(std::size_t count, std::chrono::seconds limit = 30s) {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, limit, [&] { return wakes_ >= count; });
    }

    // The next event, waiting up to the limit.
    std::optional<EngineEvent> next_event(std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::size_t seen;
            {
                std::lock_guard lock(mutex_);
                seen = wakes_;
            }
            auto event = receive_engine_event(*worker);
            if (event) return std::move(*event);
            if (event.error() == NoEvent::Closed) return std::nullopt;
            std::unique_lock lock(mutex_);
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) return std::nullopt;
        }
    }

    // Events up to and including the first one that is not progress.
    std::vector<EngineEvent> events_of_one_job() {
        std::vector<EngineEvent> events;
        while (auto event = next_event()) {
            events.push_back(std::move(*event));
            if (!std::holds_alternative<JobProgress>(events.back())) break;
        }
        return events;
    }

    std::optional<EngineWorker> worker;

private:
    void wake() {
        {
            std::lock_guard lock(mutex_);
            ++wakes_;
        }
        woken_.notify_all();
        if (on_wake_) on_wake_();
    }

    std::function<void()> on_wake_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::size_t wakes_ = 0;
};

// A gate that the wake callback waits at until it is opened.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace worker_testing
