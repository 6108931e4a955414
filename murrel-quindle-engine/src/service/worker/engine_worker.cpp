/*
 * Runs one worker thread and links it to the application by two bounded queues, jobs going in and
 * events coming back. A submitted job gets an id, and its cancel token, if it carries one, sits in
 * the registry under that id until the job ends or its send fails. Shutdown fires the registered
 * tokens, closes the job queue, drains the events into a kept list and then joins the thread, so
 * polling can still hand out those events afterwards.
 */
#include "murrel-quindle-engine/service/worker/engine_worker.hpp"

#include <new>
#include <system_error>

#include "worker_state.hpp"

namespace murrel_quindle_engine::service::worker {

EngineWorker::EngineWorker(std::unique_ptr<WorkerState> state) noexcept : state_(std::move(state)) {}
EngineWorker::EngineWorker(EngineWorker&&) noexcept = default;

EngineWorker& EngineWorker::operator=(EngineWorker&& other) noexcept {
    if (this != &other) {
        // The old thread has to end before its state is replaced: destroying a std::thread that is
        // still joinable terminates the process.
        shutdown_engine_worker(*this);
        state_ = std::move(other.state_);
    }
    return *this;
}

EngineWorker::~EngineWorker() { shutdown_engine_worker(*this); }

std::expected<EngineWorker, std::string> start_engine_worker(WakeCallback wake) {
    auto state = std::make_unique<WorkerState>();
    auto [job_sender, job_receiver] = bounded::make_bounded_channel<QueuedJob>(job_queue_capacity);
    auto [event_sender, event_receiver] = bounded::make_bounded_channel<EngineEvent>(event_queue_capacity);
    try {
        state->thread = std::thread(dispatch_engine_jobs, std::move(job_receiver), std::move(event_sender),
                                    std::move(wake), state->stop, state->registry);
    } catch (const std::system_error& e) {
        return std::unexpected("Failed to start worker thread: " + e.code().message());
    }
    // Both ends are stored only once the thread runs; if it fails to start, the state is dropped
    // without them and the caller gets the error text.
    state->jobs.emplace(std::move(job_sender));
    state->events.emplace(std::move(event_receiver));
    return EngineWorker(std::move(state));
}

std::expected<void, std::string> submit_engine_job(const EngineWorker& worker, EngineJob job) {
    WorkerState* state = worker.state();
    if (!state || !state->jobs) return std::unexpected(std::string(worker_unavailable_text));
    const std::uint64_t id = state->next_job_id.fetch_add(1);
    const sync_core::CancelToken* token = nullptr;
    // The token pointer points into `job`, so it must be used before the job is moved into the
    // queue below.
    if (const auto* render = std::get_if<RenderSynthTrack>(&job)) token = &render->cancel;
    if (const auto* transcribe = std::get_if<TranscribeBass>(&job)) token = &transcribe->cancel;
    if (const auto* import = std::get_if<ImportAudio>(&job)) token = &import->cancel;
    if (const auto* open = std::get_if<OpenBundle>(&job)) token = &open->cancel;
    // Registered before the send, because the worker may run the job and remove its id before
    // try_send returns; adding it afterwards could leave a stale entry.
    if (token) {
        try {
            state->registry->add(id, *token);
        } catch (const std::bad_alloc&) {
            // Unregistered, the job can still run; only shutdown cannot stop it early.
        }
    }
    // Does not wait for room: a full queue is reported as busy, and both failure paths take the
    // token out again.
    switch (state->jobs->try_send(QueuedJob{std::move(job), id})) {
        case bounded::SendStatus::Sent:
            return {};
        case bounded::SendStatus::Full:
            state->registry->remove(id);
            return std::unexpected(std::string(worker_busy_text));
        case bounded::SendStatus::Closed:
            break;
    }
    state->registry->remove(id);
    return std::unexpected(std::string(worker_unavailable_text));
}

std::expected<EngineEvent, NoEvent> receive_engine_event(EngineWorker& worker) {
    WorkerState* state = worker.state();
    if (!state) return std::unexpected(NoEvent::Closed);
    // Events saved by a shutdown come first; the queue they came from is already gone, so Closed
    // is reported only after the list is empty.
    if (!state->kept.empty()) {
        EngineEvent event = std::move(state->kept.front());
        state->kept.pop_front();
        return event;
    }
    if (!state->events) return std::unexpected(NoEvent::Closed);
    auto event = state->events->try_receive();
    if (!event) {
        return std::unexpected(event.error() == bounded::ReceiveStatus::Empty ? NoEvent::Empty : NoEvent::Closed);
    }
    return std::move(*event);
}

void shutdown_engine_worker(EngineWorker& worker) {
    WorkerState* state = worker.state();
    // Makes a repeated call harmless, such as the destructor after an explicit shutdown.
    if (!state || (!state->jobs && !state->events && !state->thread.joinable())) return;
    // Set before the tokens fire, so that a job ending early on its token is not followed by the
    // next queued one.
    state->stop->store(true);
    for (auto& [id, token] : state->registry->take_all()) sync_core::cancel_token_fire(token);
    state->jobs.reset();  // the worker drops the next job it takes and leaves

    // Take in what the ending job still sends, so that a full queue never holds it up and no
    // answer is lost; progress is of no use any more. The queue reports closed once the
    // worker thread, the last sender, has let go of it.
    if (state->events) {
        while (std::optional<EngineEvent> event = state->events->receive()) {
            if (std::holds_alternative<JobProgress>(*event)) continue;
            try {
                state->kept.push_back(std::move(*event));
            } catch (const std::bad_alloc&) {
                // Dropped: the application is closing.
            }
        }
        state->events.reset();
    }
    if (state->thread.joinable()) state->thread.join();
}

}  // namespace murrel_quindle_engine::service::worker
