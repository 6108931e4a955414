/*
 * Runs a thread that calls a repaint callback once per tick period while the playhead is active
 * and otherwise sleeps on a condition variable. Activity changes under the mutex and is announced
 * by a notify, while stopping uses a separate atomic flag. The thread shares ownership of both, so
 * they stay valid when the ticker object is moved.
 */
#include "murrel-quindle-engine/infra/playback/mix/playhead_ticker.hpp"

#include <pthread.h>

namespace murrel_quindle_engine::infra::playback::mix {
namespace {

void run_ticker(const std::shared_ptr<std::atomic<bool>>& stop, const std::shared_ptr<PlayheadActivity>& activity,
                const WakeCallback& repaint) {
    while (!stop->load()) {
        bool active = false;
        {
            std::unique_lock lock(activity->mutex);
            activity->changed.wait(lock, [&] { return activity->active || stop->load(); });
            // Copied out so that the callback runs without the lock and may itself call
            // set_playhead_active.
            active = activity->active;
        }
        if (stop->load()) return;
        if (active) {
            if (repaint) repaint();
            // A stop cuts the sleep short.
            std::unique_lock lock(activity->mutex);
            // Only a stop ends this wait early; a switch to inactive is noticed after the period,
            // at the wait above.
            activity->changed.wait_for(lock, kPlayheadTickPeriod, [&] { return stop->load(); });
        }
    }
}

}  // namespace

PlayheadTicker::PlayheadTicker(std::shared_ptr<std::atomic<bool>> stop_flag, std::shared_ptr<PlayheadActivity> shared,
                               std::thread worker) noexcept
    : stop(std::move(stop_flag)), activity(std::move(shared)), thread(std::move(worker)) {}

PlayheadTicker::~PlayheadTicker() {
    if (!thread.joinable()) return;  // moved from
    // The flag is set before any notify, so the woken thread sees it. The call below notifies only
    // if the ticker was active, hence the second notify.
    stop->store(true);
    set_playhead_active(*this, false);
    {
        // Under the lock, so the thread cannot miss the wake between its check and its wait.
        std::lock_guard lock(activity->mutex);
        activity->changed.notify_all();
    }
    // Waits for a repaint in progress, so the ticker must not be destroyed from inside its own
    // callback.
    thread.join();
}

PlayheadTicker spawn_playhead_ticker(WakeCallback repaint) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto activity = std::make_shared<PlayheadActivity>();
    std::thread thread([stop, activity, repaint = std::move(repaint)] {
        pthread_setname_np(pthread_self(), kPlayheadThreadName.data());  // a literal: NUL-terminated
        run_ticker(stop, activity, repaint);
    });
    return PlayheadTicker(std::move(stop), std::move(activity), std::move(thread));
}

void set_playhead_active(PlayheadTicker& ticker, bool active) {
    std::lock_guard lock(ticker.activity->mutex);
    // An unchanged state wakes nobody, so repeated calls are cheap.
    if (ticker.activity->active == active) return;
    ticker.activity->active = active;
    ticker.activity->changed.notify_all();
}

}  // namespace murrel_quindle_engine::infra::playback::mix
