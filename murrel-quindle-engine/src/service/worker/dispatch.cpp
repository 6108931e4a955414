#include <malloc.h>
#include <pthread.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <variant>

#include "job_context.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "runners/runners.hpp"
#include "worker_state.hpp"

namespace murrel_quindle_engine::service::worker {
namespace {

// What the failure line names when a job throws.
constexpr std::string_view job_labels[] = {
    "Rendering the synth lane", "Loading the demo groove", "Importing audio", "Bass transcription",
    "Exporting the file",       "Saving the bundle",       "Opening the project",
};
static_assert(std::size(job_labels) == std::variant_size_v<EngineJob>);

struct Runner {
    JobContext& context;
    void operator()(RenderSynthTrack job) const { runners::render_synth_track(std::move(job), context); }
    void operator()(LoadDemoGroove job) const { runners::load_demo_groove(std::move(job), context); }
    void operator()(ImportAudio job) const { runners::import_audio(std::move(job), context); }
    void operator()(TranscribeBass job) const { runners::transcribe_bass(std::move(job), context); }
    void operator()(ExportFile job) const { runners::export_file(std::move(job), context); }
    void operator()(SaveBundle job) const { runners::save_bundle(std::move(job), context); }
    void operator()(OpenBundle job) const { runners::open_bundle(std::move(job), context); }
};

std::string one_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line.empty() ? std::string("unknown error") : line;
}

// Runs one job so that nothing it throws leaves the thread: a job that did not send its final
// event yet ends with JobFailed naming the job and the cause.
void run_guarded(EngineJob job, const EventSender& events, const WakeCallback& wake) noexcept {
    const std::size_t kind = job.index();
    const JobTicket ticket = job_ticket(job);
    std::optional<JobContext> context;
    std::string_view cause;
    std::string detail;
    try {
        context.emplace(EventOutlet(events, wake, ticket));
        std::visit(Runner{*context}, std::move(job));
        return;
    } catch (const std::bad_alloc&) {
        cause = "out of memory";
    } catch (const std::exception& e) {
        try {
            detail = std::string(transcribe::internal_error_text) + " (" + one_line(e.what()) + ")";
        } catch (...) {
            cause = "out of memory";
        }
    } catch (...) {
        cause = "unknown error";
    }
    if (context && context->finished()) return;
    std::string message;
    try {
        message = std::string(job_labels[kind]) + " failed: " + (detail.empty() ? std::string(cause) : detail);
    } catch (...) {
        message = "out of memory";  // short enough to need no allocation
    }
    events.send(JobFailed{std::move(message), ticket});
    call_wake(wake);
}

}  // namespace

void dispatch_engine_jobs(JobReceiver jobs, EventSender events, WakeCallback wake,
                          std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<TokenRegistry> registry) noexcept {
    pthread_setname_np(pthread_self(), worker_thread_name.data());  // a literal: NUL-terminated
    while (std::optional<QueuedJob> item = jobs.receive()) {
        const std::uint64_t id = item->id;
        if (stop->load()) {
            registry->remove(id);
            break;
        }
        run_guarded(std::move(item->job), events, wake);
        item.reset();
        registry->remove(id);
        // A job's working memory (song-long analysis lists, model arenas, on this thread's
        // heap and the helper threads') goes back to the system when it ends, not only to
        // the heaps, where a window left open would keep it.
        ::malloc_trim(0);
    }
}

}  // namespace murrel_quindle_engine::service::worker
