#pragma once

#include <string>
#include <utility>

#include "worker_state.hpp"

namespace murrel_quindle_engine::service::worker {

// Asks for a repaint; a callback that throws is ignored.
void call_wake(const WakeCallback& wake) noexcept;

// One sending end of the event queue with the wake callback and a job's ticket. Copies are
// independent senders, so a helper thread of the job can hold its own.
class EventOutlet {
public:
    EventOutlet(EventSender sender, WakeCallback wake, JobTicket ticket)
        : sender_(std::move(sender)), wake_(std::move(wake)), ticket_(ticket) {}

    JobTicket ticket() const noexcept { return ticket_; }

    // Best effort: dropped at once when the queue is full or closed.
    void progress(float fraction, std::string text) const;
    // Waits for room; dropped only when the application has let go of the queue.
    void send(EngineEvent event) const noexcept;

private:
    EventSender sender_;
    WakeCallback wake_;
    JobTicket ticket_;
};

// What a runner sees of the worker: the outlet and whether its one final event went out.
class JobContext {
public:
    explicit JobContext(EventOutlet outlet) : outlet_(std::move(outlet)) {}

    const EventOutlet& outlet() const noexcept { return outlet_; }
    JobTicket ticket() const noexcept { return outlet_.ticket(); }
    bool finished() const noexcept { return finished_; }

    void progress(float fraction, std::string text) const { outlet_.progress(fraction, std::move(text)); }
    void finish(EngineEvent event) noexcept {
        finished_ = true;
        outlet_.send(std::move(event));
    }
    void fail(std::string message, std::string field = {}) noexcept {
        finish(JobFailed{std::move(message), ticket(), std::move(field)});
    }

private:
    EventOutlet outlet_;
    bool finished_ = false;
};

}  // namespace murrel_quindle_engine::service::worker
