/*
 * Reads the ticket from whichever alternative a job or event variant holds; an alternative without
 * a `ticket` member would not compile here.
 */
#include <variant>

#include "murrel-quindle-engine/service/worker/events.hpp"
#include "murrel-quindle-engine/service/worker/jobs.hpp"

namespace murrel_quindle_engine::service::worker {

JobTicket job_ticket(const EngineJob& job) noexcept {
    return std::visit([](const auto& j) { return j.ticket; }, job);
}

JobTicket event_ticket(const EngineEvent& event) noexcept {
    return std::visit([](const auto& e) { return e.ticket; }, event);
}

}  // namespace murrel_quindle_engine::service::worker
