/*
 * Shares the numbered parts of a job, and one posted task, between threads under a single mutex
 * and condition variable. run() works through the parts together with the threads inside help(),
 * which take a posted task before parts and leave after close(). The work itself runs with the
 * mutex released, and its exceptions are kept and rethrown in run() or collect().
 */
#include "murrel-quindle-engine/service/transcribe/work_share.hpp"

#include <utility>

namespace murrel_quindle_engine::service::transcribe {

// The caller must hold the mutex, or two threads could take the same index.
bool WorkShare::claim(std::size_t& index) {
    if (part_ == nullptr || next_ >= count_) return false;
    index = next_++;
    return true;
}

void WorkShare::run_part(std::unique_lock<std::mutex>& lock, std::size_t index) {
    const std::function<void(std::size_t)>& part = *part_;  // stays until every part has ended
    lock.unlock();
    std::exception_ptr failure;
    try {
        part(index);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    // The first failure is the one kept; the remaining parts still run, and a failed part counts
    // as done so that run() can finish.
    if (failure && !failure_) failure_ = failure;
    ++done_;
    changed_.notify_all();
}

void WorkShare::run(std::size_t count, const std::function<void(std::size_t)>& part) {
    std::unique_lock lock(mutex_);
    part_ = &part;
    count_ = count;
    next_ = 0;
    done_ = 0;
    failure_ = nullptr;
    changed_.notify_all();
    for (std::size_t index = 0; claim(index);) run_part(lock, index);
    // No index is left here, but helpers may still be inside the caller's `part`, so it must not
    // go away yet.
    changed_.wait(lock, [this] { return done_ == count_; });
    part_ = nullptr;
    count_ = 0;
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void WorkShare::run_posted(std::unique_lock<std::mutex>& lock) {
    posted_ = Posted::Running;
    lock.unlock();
    std::exception_ptr failure;
    try {
        task_();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    task_failure_ = failure;
    posted_ = Posted::Done;
    changed_.notify_all();
}

void WorkShare::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
    posted_ = Posted::Pending;
    task_failure_ = nullptr;
    changed_.notify_all();
}

void WorkShare::collect() {
    std::unique_lock lock(mutex_);
    if (posted_ == Posted::None) return;
    // Not yet begun by a helper, the task runs on the collecting thread, so collect() works
    // without helpers.
    if (posted_ == Posted::Pending) run_posted(lock);
    changed_.wait(lock, [this] { return posted_ == Posted::Done; });
    posted_ = Posted::None;
    task_ = nullptr;
    if (std::exception_ptr failure = std::exchange(task_failure_, nullptr)) std::rethrow_exception(failure);
}

void WorkShare::help() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::size_t index = 0;
        changed_.wait(lock, [this] {
            return closed_ || posted_ == Posted::Pending || (part_ != nullptr && next_ < count_);
        });
        if (closed_) return;
        if (posted_ == Posted::Pending) {
            run_posted(lock);
        } else if (claim(index)) {
            run_part(lock, index);
        }
    }
}

void WorkShare::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace murrel_quindle_engine::service::transcribe
