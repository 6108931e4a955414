#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

// Work of the worker thread that the harmony thread shares once its analysis is done, so that
// the job does not end with one thread busy and the other idle.
namespace murrel_quindle_engine::service::transcribe {

class WorkShare {
public:
    // Runs part(0) … part(count - 1), each exactly once, here and on the helper when it is free,
    // and returns when all have ended. The first exception a part threw is rethrown here then.
    // One run at a time, from one thread.
    void run(std::size_t count, const std::function<void(std::size_t)>& part);

    // Hands `task` over for the helper to run when it is free, before any part; `collect` runs
    // it here if the helper has not begun it, or waits for it, and rethrows what it threw. One
    // task at a time; a task never collected may never run.
    void post(std::function<void()> task);
    void collect();

    // The helper's side: takes the posted task and parts of every run until `close`.
    void help();
    void close();

private:
    enum class Posted { None, Pending, Running, Done };
    void run_posted(std::unique_lock<std::mutex>& lock);

    // Claims the next part of the current run, if any; the lock is held.
    bool claim(std::size_t& index);
    void run_part(std::unique_lock<std::mutex>& lock, std::size_t index);

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t done_ = 0;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::function<void()> task_;
    Posted posted_ = Posted::None;
    std::exception_ptr task_failure_;
};

}  // namespace murrel_quindle_engine::service::transcribe
