/*
 * Drives a background worker through submitting jobs, receiving events and shutting down, and
 * checks what survives at each limit. Jobs wait in one bounded queue and answers in another, and a
 * wake callback tells the receiver that something was sent. Several tests park the worker inside
 * that callback, so that the queue behind the running job stays still while it is filled or
 * closed. The order is to hold the worker, wait for its wake, queue the rest, then let it go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "worker_test_support.hpp"

namespace {

using namespace worker_testing;
namespace fs = std::filesystem;

// A job that stays in the queue in these tests, so the song need not exist. The caller keeps a
// copy of the token and sees through it whether the worker has cancelled the job.
TranscribeBass transcription(sync_core::CancelToken token, JobTicket ticket) {
    return TranscribeBass{std::nullopt, "song.wav", {}, std::nullopt, std::move(token), ticket, {}};
}

template <class Event>
bool is(const std::optional<EngineEvent>& event) {
    return event && std::holds_alternative<Event>(*event);
}

// The worker held inside its first job: the demo groove's progress wake waits at the gate.
struct HeldWorker {
    // The gate and the flag are declared before the harness because its callback uses both.
    // Members are destroyed in reverse order, so the harness goes first, while they still exist.
    Gate gate;
    std::atomic<bool> hold{true};
    WorkerHarness harness{[this] {
        // The exchange lets only the first wake wait; later wakes find false and pass.
        if (hold.exchange(false)) gate.wait();
    }};

    HeldWorker() {
        EXPECT_TRUE(submit_engine_job(*harness.worker, LoadDemoGroove{{1, 1}, false, true}));
        EXPECT_TRUE(harness.wait_for_wakes(1));  // the job runs and now waits at the gate
    }
    // Opens the gate before the members are destroyed. A test that leaves early through an ASSERT
    // would otherwise leave the worker waiting for good while the harness is torn down.
    ~HeldWorker() { gate.open(); }
};

TEST(EngineWorker, NineQuickSubmissionsBehindARunningJob) {
    HeldWorker held;
    const sync_core::CancelToken queued_token = sync_core::new_cancel_token();
    const sync_core::CancelToken refused_token = sync_core::new_cancel_token();
    for (std::uint64_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(submit_engine_job(*held.harness.worker, RenderSynthTrack{{}, {2, i}, 0})) << i;
    }
    // The eighth waiting job, after seven renders, still fits. The held demo groove takes no place
    // in the queue, so the next submission, the ninth, is the first one refused.
    EXPECT_TRUE(submit_engine_job(*held.harness.worker, transcription(queued_token, {2, 7})));
    const auto refused = submit_engine_job(*held.harness.worker, transcription(refused_token, {2, 8}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Background worker queue is busy");

    // Only the queued transcription's token is known to the worker: shutdown fires it alone.
    std::thread closer([&] { shutdown_engine_worker(*held.harness.worker); });
    while (!sync_core::cancel_token_is_cancelled(queued_token)) std::this_thread::yield();
    // Shutdown waits for the running job, hence the thread of its own. Opening the gate only after
    // the token has fired shows that cancelling comes before that wait; the other order would hang
    // here.
    held.gate.open();
    closer.join();
    EXPECT_FALSE(sync_core::cancel_token_is_cancelled(refused_token));
}

TEST(EngineWorker, ShutdownFinishesTheRunningJobKeepsItsAnswerAndDropsTheQueue) {
    HeldWorker held;
    const sync_core::CancelToken token = sync_core::new_cancel_token();
    for (std::uint64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(submit_engine_job(*held.harness.worker, RenderSynthTrack{{}, {3, i}, 0}));
    }
    ASSERT_TRUE(submit_engine_job(*held.harness.worker, transcription(token, {3, 9})));

    std::thread closer([&] { shutdown_engine_worker(*held.harness.worker); });
    while (!sync_core::cancel_token_is_cancelled(token)) std::this_thread::yield();
    held.gate.open();
    closer.join();

    // The running job's answer survives; its progress and the four queued jobs do not.
    const auto first = receive_engine_event(*held.harness.worker);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<DemoGrooveLoaded>(*first));
    EXPECT_EQ(event_ticket(*first), (JobTicket{1, 1}));
    // Closed, not Empty: a receiver can tell that nothing more will come.
    EXPECT_EQ(receive_engine_event(*held.harness.worker).error(), NoEvent::Closed);

    const auto late = submit_engine_job(*held.harness.worker, LoadDemoGroove{{4, 1}, false, false});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "Background worker is unavailable");
    shutdown_engine_worker(*held.harness.worker);  // again: nothing happens
}

TEST(EngineWorker, DroppingTheHandleFiresTheTokenAndJoins) {
    // The running job waits until the queued transcription's token fires, which only the
    // handle's disposal does.
    const sync_core::CancelToken token = sync_core::new_cancel_token();
    Gate released;
    auto registration = sync_core::cancel_token_register(token, [&] { released.open(); });
    std::atomic<bool> hold{true};
    {
        // Declared in an inner scope so that the closing brace disposes of the worker while the
        // gate, the flag and the registration are still alive.
        WorkerHarness harness([&] {
            if (hold.exchange(false)) released.wait();
        });
        ASSERT_TRUE(submit_engine_job(*harness.worker, LoadDemoGroove{{1, 1}, false, true}));
        // The first job must be running before the transcription is submitted, so that the
        // transcription is still queued when the handle goes.
        ASSERT_TRUE(harness.wait_for_wakes(1));
        ASSERT_TRUE(submit_engine_job(*harness.worker, transcription(token, {1, 2})));
    }
    EXPECT_TRUE(sync_core::cancel_token_is_cancelled(token));
}

TEST(EngineWorker, AThrowingJobFailsAndTheNextStillRuns) {
    WorkerHarness harness;
    // No buffer holds that many frames: the renderer throws.
    ASSERT_TRUE(submit_engine_job(*harness.worker,
                                  RenderSynthTrack{{}, {5, 1}, std::numeric_limits<std::uint64_t>::max()}));
    ASSERT_TRUE(submit_engine_job(*harness.worker, RenderSynthTrack{{}, {5, 2}, 0}));

    const auto failed = harness.next_event();
    ASSERT_TRUE(is<JobFailed>(failed));
    const std::string& message = std::get<JobFailed>(*failed).message;
    EXPECT_TRUE(message.starts_with("Rendering the synth lane failed: ")) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(event_ticket(*failed), (JobTicket{5, 1}));

    const auto next = harness.next_event();
    ASSERT_TRUE(is<SynthTrackRendered>(next));
    EXPECT_EQ(event_ticket(*next), (JobTicket{5, 2}));
}

TEST(EngineWorker, AThrowingWakeCallbackEndsNothing) {
    WorkerHarness harness([] { throw std::runtime_error("repaint failed"); });
    ASSERT_TRUE(submit_engine_job(*harness.worker, LoadDemoGroove{{6, 1}, false, true}));
    const std::vector<EngineEvent> events = harness.events_of_one_job();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<DemoGrooveLoaded>(events.back()));
}

TEST(EngineWorker, AFullEventQueueLosesProgressButNoResult) {
    WorkerHarness harness;
    // 64 answers nobody takes fill the event queue.
    for (std::uint64_t i = 0; i < event_queue_capacity; ++i) {
        while (!submit_engine_job(*harness.worker, RenderSynthTrack{{}, {8, i}, 0})) std::this_thread::yield();
    }
    ASSERT_TRUE(harness.wait_for_wakes(event_queue_capacity));
    // The demo groove's progress finds no room and is dropped; its result waits for room.
    ASSERT_TRUE(submit_engine_job(*harness.worker, LoadDemoGroove{{9, 1}, false, true}));
    // This wake comes before anything has been read, so it belongs to the dropped progress line.
    // Reading earlier could make room for that line, and the last event would then be progress
    // instead of the result.
    ASSERT_TRUE(harness.wait_for_wakes(event_queue_capacity + 1));

    for (std::uint64_t i = 0; i < event_queue_capacity; ++i) {
        const auto event = harness.next_event();
        ASSERT_TRUE(is<SynthTrackRendered>(event)) << i;
        EXPECT_EQ(event_ticket(*event), (JobTicket{8, i}));
    }
    const auto last = harness.next_event();
    EXPECT_TRUE(is<DemoGrooveLoaded>(last));
    EXPECT_TRUE(harness.wait_for_wakes(event_queue_capacity + 2));
}

TEST(EngineWorker, ThreadNameFitsTheKernelLimit) {
    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker, RenderSynthTrack{{}, {11, 1}, 0}));
    ASSERT_TRUE(harness.next_event());  // the thread has named itself by now
    // Linux keeps at most 15 characters of a thread name plus the ending zero, and a longer one
    // would not match in the search below.
    EXPECT_LE(worker_thread_name.size(), 15u);
    bool found = false;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        found = found || name == worker_thread_name;
    }
    EXPECT_TRUE(found);
}

}  // namespace
