#include "job_context.hpp"

#include <algorithm>

namespace murrel_quindle_engine::service::worker {

void EventOutlet::progress(float fraction, std::string text) const {
    // NaN fails both comparisons and ends as 0.
    const float clamped = std::min(std::max(fraction, 0.0f), 1.0f);
    sender_.try_send(JobProgress{std::move(text), ticket_, clamped == clamped ? clamped : 0.0f});
    call_wake(wake_);
}

void EventOutlet::send(EngineEvent event) const noexcept {
    sender_.send(std::move(event));
    call_wake(wake_);
}

void call_wake(const WakeCallback& wake) noexcept {
    if (!wake) return;
    try {
        wake();
    } catch (...) {
        // A repaint request that fails must not end the job.
    }
}

}  // namespace murrel_quindle_engine::service::worker
