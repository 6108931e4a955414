#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "murrel-quindle-engine/service/worker/events.hpp"
#include "murrel-quindle-engine/service/worker/jobs.hpp"

// The one background thread that runs the application's long tasks, one at a time, in the
// order submitted. Jobs go in through a queue of 8, answers come back through a queue of 64.
namespace murrel_quindle_engine::service::worker {

inline constexpr std::size_t job_queue_capacity = 8;
inline constexpr std::size_t event_queue_capacity = 64;
// Linux keeps 15 characters of a thread name.
inline constexpr std::string_view worker_thread_name = "mq-engine-jobs";

inline constexpr std::string_view worker_unavailable_text = "Background worker is unavailable";
inline constexpr std::string_view worker_busy_text = "Background worker queue is busy";

// Asks the window for a repaint; called from the worker's threads after every event it tries
// to send.
using WakeCallback = std::function<void()>;

struct WorkerState;

// Owned by the application. Dropping it shuts the worker down.
class EngineWorker {
public:
    explicit EngineWorker(std::unique_ptr<WorkerState> state) noexcept;
    EngineWorker(EngineWorker&&) noexcept;
    EngineWorker& operator=(EngineWorker&&) noexcept;
    ~EngineWorker();

    WorkerState* state() const noexcept { return state_.get(); }

private:
    std::unique_ptr<WorkerState> state_;
};

// "Failed to start worker thread: " and the system's text when the thread cannot start.
std::expected<EngineWorker, std::string> start_engine_worker(WakeCallback wake);

// Never waits. A refused job is dropped: worker_busy_text when 8 jobs wait already,
// worker_unavailable_text after shutdown.
std::expected<void, std::string> submit_engine_job(const EngineWorker& worker, EngineJob job);

enum class NoEvent { Empty, Closed };
// Never waits. After shutdown the answers the jobs produced before the thread ended are still
// handed out, then Closed.
std::expected<EngineEvent, NoEvent> receive_engine_event(EngineWorker& worker);

// Fires the running job's token (synth lane, import, transcription, open: each stops within
// a tenth of a second), closes the job queue (waiting jobs never run), waits for the running
// job to end and keeps its answers; progress lines are dropped. An export or a save runs to
// its end: stopping it would lose what the user asked to keep. Later calls do nothing.
void shutdown_engine_worker(EngineWorker& worker);

}  // namespace murrel_quindle_engine::service::worker
