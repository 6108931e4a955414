/*
 * Keeps pairs of job id and token behind one mutex, so different threads can add, drop and drain
 * them.
 */
#include <algorithm>

#include "worker_state.hpp"

namespace murrel_quindle_engine::service::worker {

void TokenRegistry::add(std::uint64_t job_id, sync_core::CancelToken token) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(job_id, std::move(token));
}

void TokenRegistry::remove(std::uint64_t job_id) noexcept {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == job_id; });
}

std::vector<std::pair<std::uint64_t, sync_core::CancelToken>> TokenRegistry::take_all() noexcept {
    std::lock_guard lock(mutex_);
    // The exchange empties the list under the lock: a second call returns nothing.
    return std::exchange(entries_, {});
}

}  // namespace murrel_quindle_engine::service::worker
