#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "murrel-quindle-engine/service/worker/engine_worker.hpp"

namespace {

using namespace murrel_quindle_engine::service::worker;
using Clock = std::chrono::steady_clock;

constexpr std::size_t jobs_per_run = 10'000;

// The smallest job there is: a stem export without a stem answers with one progress line
// and its failure at once.
EngineJob tiny_job(std::uint64_t serial) {
    ExportFile job;
    job.target_path = "/nonexistent/stem.wav";
    job.ticket = {1, serial};
    job.kind = murrel_quindle_engine::service::exports::ExportKind::BassStemWav;
    return job;
}

// The application's side: the wake callback stamps the time and wakes the taker.
struct Taker {
    std::mutex mutex;
    std::condition_variable woken;
    std::uint64_t wakes = 0;
    Clock::time_point last_wake;

    void wake() {
        {
            std::lock_guard lock(mutex);
            ++wakes;
            last_wake = Clock::now();
        }
        woken.notify_one();
    }

    // Takes events until a final one; returns the time from the wake that followed it.
    Clock::duration take_final(EngineWorker& worker) {
        for (;;) {
            std::uint64_t seen;
            {
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            while (auto event = receive_engine_event(worker)) {
                if (!std::holds_alternative<JobProgress>(*event)) {
                    std::lock_guard lock(mutex);
                    return Clock::now() - last_wake;
                }
            }
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return wakes != seen; });
        }
    }
};

// One job at a time: submit, then wait for its answer.
void BM_RoundTripOneAtATime(benchmark::State& state) {
    Taker taker;
    auto worker = start_engine_worker([&] { taker.wake(); });
    std::vector<double> latency_us;
    latency_us.reserve(jobs_per_run);
    for (auto _ : state) {
        latency_us.clear();
        for (std::size_t i = 0; i < jobs_per_run; ++i) {
            if (!submit_engine_job(*worker, tiny_job(i))) state.SkipWithError("refused");
            latency_us.push_back(std::chrono::duration<double, std::micro>(taker.take_final(*worker)).count());
        }
    }
    std::sort(latency_us.begin(), latency_us.end());
    state.counters["jobs"] = static_cast<double>(jobs_per_run);
    state.counters["per_job"] = benchmark::Counter(static_cast<double>(jobs_per_run) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["end_to_taken_p50_us"] = latency_us[latency_us.size() / 2];
    state.counters["end_to_taken_p99_us"] = latency_us[latency_us.size() * 99 / 100];
    state.counters["end_to_taken_max_us"] = latency_us.back();
}
BENCHMARK(BM_RoundTripOneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the job queue full and drains the answers as they come.
void BM_RoundTripPipelined(benchmark::State& state) {
    Taker taker;
    auto worker = start_engine_worker([&] { taker.wake(); });
    for (auto _ : state) {
        std::size_t submitted = 0, answered = 0;
        while (answered < jobs_per_run) {
            while (submitted < jobs_per_run && submit_engine_job(*worker, tiny_job(submitted))) ++submitted;
            taker.take_final(*worker);
            ++answered;
        }
    }
    state.counters["per_job"] = benchmark::Counter(static_cast<double>(jobs_per_run) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoundTripPipelined)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
