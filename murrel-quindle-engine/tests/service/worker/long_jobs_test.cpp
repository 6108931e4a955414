// Long jobs give way: a large notes-only session's synth lane stops when its job is cancelled
// and when the worker shuts down, whether it renders for the open job or on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "worker_test_support.hpp"

namespace {

using namespace worker_testing;
namespace fs = std::filesystem;
namespace session = murrel_quindle_engine::domain::session;
using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::note::NoteTechnique;

constexpr std::size_t session_notes = 90'000;
constexpr std::uint64_t session_ms = 600'000;  // ten minutes: a note every 6.7 ms

std::vector<BassNote> many_notes(std::size_t count = session_notes) {
    std::vector<BassNote> notes(count);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        BassNote& n = notes[i];
        n.id = "note-" + std::to_string(i + 1);
        n.start_ms = i * session_ms / count;
        n.end_ms = n.start_ms + 180 + i % 300;
        n.pitch = 28 + static_cast<std::int32_t>(i % 30);
        n.velocity = static_cast<std::uint8_t>(40 + i % 80);
        n.technique = static_cast<NoteTechnique>(i % 6);
    }
    return notes;
}

// Fills the job queue behind the job that was submitted first. All eight places can only be
// taken once the worker has taken that job off the queue, so it is running when this returns.
void wait_until_first_job_runs(EngineWorker& worker) {
    std::uint64_t queued = 0;
    while (queued < job_queue_capacity) {
        if (submit_engine_job(worker, RenderSynthTrack{{}, {99, queued}, 0})) {
            ++queued;
        } else {
            std::this_thread::yield();
        }
    }
}

// After shutdown: the long job's cancellation, if it got to send one, and then nothing.
void expect_at_most_cancelled(EngineWorker& worker, JobTicket ticket) {
    auto kept = receive_engine_event(worker);
    if (kept) {
        EXPECT_TRUE(std::holds_alternative<JobCancelled>(*kept)) << kept->index();
        EXPECT_EQ(event_ticket(*kept), ticket);
        kept = receive_engine_event(worker);
    }
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), NoEvent::Closed);
}

template <class Event>
bool is(const std::optional<EngineEvent>& event) {
    return event && std::holds_alternative<Event>(*event);
}

TEST(LongJobs, ALargeSynthLaneStopsWhenCancelled) {
    WorkerHarness harness;
    RenderSynthTrack job{many_notes(), {7, 1}, session_ms};
    const sync_core::CancelToken token = job.cancel;
    ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
    wait_until_first_job_runs(*harness.worker);
    sync_core::cancel_token_fire(token);
    const auto ended = harness.next_event(std::chrono::seconds(600));
    ASSERT_TRUE(is<JobCancelled>(ended));
    EXPECT_EQ(event_ticket(*ended), (JobTicket{7, 1}));
    // The small renders queued behind it run as usual.
    const auto next = harness.next_event();
    ASSERT_TRUE(is<SynthTrackRendered>(next));
    EXPECT_EQ(event_ticket(*next), (JobTicket{99, 0}));
}

TEST(LongJobs, ShutdownDoesNotWaitForALargeSynthLane) {
    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker, RenderSynthTrack{many_notes(), {8, 1}, session_ms}));
    wait_until_first_job_runs(*harness.worker);
    shutdown_engine_worker(*harness.worker);  // returns once the render has stopped
    // What the worker kept: at most the render's end, and nothing of the jobs that waited.
    expect_at_most_cancelled(*harness.worker, {8, 1});
}

// A bundle of 90,000 notes and no audio: opening it is mostly the note render, which Cancel
// and shutdown both end.
struct LargeProject {
    fs::path dir = fs::temp_directory_path() / ("mq-long-open-" + std::to_string(::getpid()));
    fs::path path = dir / "many-notes.murq";
    LargeProject() {
        fs::create_directories(dir);
        session::Session s;
        s.title = "Many notes";
        s.notes = many_notes();
        // The notes once, in the plain list a project without a track is read from: with the
        // track and the tab beside it they would not fit the document's 16 MiB.
        session::MurrelProjectDocument document = session::session_to_document(s);
        document.project.tracks.clear();
        document.project.bass_tab.reset();
        const auto written =
            murrel_quindle_engine::infra::bundle::write_project_bundle(path.string(), std::move(document), {});
        EXPECT_TRUE(written) << written.error();
    }
    ~LargeProject() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

TEST(LongJobs, OpeningALargeNotesOnlyProjectObeysCancelAndShutdown) {
    const LargeProject project;
    {
        WorkerHarness harness;
        OpenBundle job{project.path, {9, 1}};
        const sync_core::CancelToken token = job.cancel;
        ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
        wait_until_first_job_runs(*harness.worker);
        sync_core::cancel_token_fire(token);
        std::optional<EngineEvent> ended;
        do {
            ended = harness.next_event(std::chrono::seconds(600));
        } while (is<JobProgress>(ended));
        ASSERT_TRUE(ended);
        ASSERT_TRUE(is<JobCancelled>(ended)) << (is<JobFailed>(ended) ? std::get<JobFailed>(*ended).message : "");
        EXPECT_EQ(event_ticket(*ended), (JobTicket{9, 1}));
    }
    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker, OpenBundle{project.path, {9, 2}}));
    wait_until_first_job_runs(*harness.worker);
    shutdown_engine_worker(*harness.worker);
    expect_at_most_cancelled(*harness.worker, {9, 2});
}

}  // namespace
