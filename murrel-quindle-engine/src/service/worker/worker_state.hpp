#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "murrel-quindle-engine/service/worker/engine_worker.hpp"
#include "sync-core/bounded_channel.hpp"
#include "sync-core/cancel_token.hpp"

namespace murrel_quindle_engine::service::worker {

namespace bounded = sync_core::channel::bounded;

// Job ids are the worker's own: they only find a job's token in the registry.
struct QueuedJob {
    EngineJob job;
    std::uint64_t id = 0;
};

using JobSender = bounded::Sender<QueuedJob>;
using JobReceiver = bounded::Receiver<QueuedJob>;
using EventSender = bounded::Sender<EngineEvent>;
using EventReceiver = bounded::Receiver<EngineEvent>;

// The cancellation tokens of submitted transcriptions, fired at shutdown.
class TokenRegistry {
public:
    void add(std::uint64_t job_id, sync_core::CancelToken token);
    void remove(std::uint64_t job_id) noexcept;
    std::vector<std::pair<std::uint64_t, sync_core::CancelToken>> take_all() noexcept;

private:
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, sync_core::CancelToken>> entries_;
};

struct WorkerState {
    std::optional<JobSender> jobs;        // none after shutdown
    std::optional<EventReceiver> events;  // none after shutdown
    std::deque<EngineEvent> kept;         // answers taken in while shutting down
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<TokenRegistry> registry = std::make_shared<TokenRegistry>();
    std::atomic<std::uint64_t> next_job_id{1};
    std::thread thread;
};

// The worker thread's body.
void dispatch_engine_jobs(JobReceiver jobs, EventSender events, WakeCallback wake,
                          std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<TokenRegistry> registry) noexcept;

}  // namespace murrel_quindle_engine::service::worker
