#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "demix-core/separation/runner.hpp"
#include "demix-core/separation/select.hpp"
#include "onnx-core/session.hpp"
#include "separation_support.hpp"

namespace {

namespace sep = demix_core::separation;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Heap bytes in use (every arena and the mapped blocks), so runtime allocations count too.
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// Samples the heap every half millisecond while it lives; segment buffers live far longer.
class HeapPeak {
public:
    HeapPeak() : peak_(heap_in_use()), sampler_([this] {
        while (!stop_) {
            const double now = heap_in_use();
            double seen = peak_.load();
            while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }) {}
    ~HeapPeak() { stop(); }
    double stop() {
        if (!stop_.exchange(true)) sampler_.join();
        return peak_;
    }

private:
    std::atomic<double> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// The model's own runs over the same number of full segments, without framing or blending.
double model_runs_ms(const std::filesystem::path& model, std::uint64_t segments) {
    namespace ort = onnx_core::session;
    auto options = ort::new_session_builder(std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u));
    if (!options) return -1;
    (void)ort::set_graph_optimization_level(*options, ORT_DISABLE_ALL);
    auto session = ort::load_model_session(std::move(*options), model);
    if (!session) return -1;
    const std::int64_t shape[] = {1, 2, std::int64_t(sep::htdemucs_segment_samples)};
    auto tensor = ort::make_f32_tensor(shape, std::vector<float>(2 * sep::htdemucs_segment_samples, 0.25f));
    if (!tensor) return -1;
    const std::pair<std::string, const ort::Value*> inputs[] = {{"mix", &*tensor}};
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < segments; ++i)
        if (!ort::run_session(*session, nullptr, inputs)) return -1;
    return ms_since(start);
}

// Writing fresh memory the size of the stems once: the share of the run that only pays for
// the result's pages, which no implementation avoids.
double stem_first_touch_ms(std::size_t floats) {
    const auto start = Clock::now();
    std::vector<float> stem(floats);
    benchmark::DoNotOptimize(stem.data());
    return ms_since(start);
}

// Separation of a five-minute stereo song with the identity stand-in: the whole run, and
// what it spends outside the model (framing, tensor copies, overlap-add, stem outputs).
void BM_SeparateFiveMinutes(benchmark::State& state) {
    const double seconds = double(state.range(0));
    const auto song = demix_core::testing::stereo_song(seconds);
    const auto model = onnx_core::testing::test_models() / "htdemucs_ft_bass.onnx";
    const auto runtime = demix_core::testing::test_runtime();
    auto request = [&] { return sep::with_exact_onnx_runtime(sep::with_model_path({}, model), runtime); };
    // Bind the runtime, verify the file and warm the runtime up once, outside the measurement.
    auto warm = sep::select_separation_model(request(), demix_core::testing::stereo_song(1.0), {});
    if (!warm) {
        state.SkipWithError(sep::fmt_separation_error(warm.error()).c_str());
        return;
    }
    const std::uint64_t frames = song.samples.size() / 2;
    const std::uint64_t segments = sep::segment_count(frames, sep::htdemucs_hop_samples);
    const double stem_bytes = double(frames) * 2 * sizeof(float);
    double total_ms = 0, peak_beyond = 0;
    for (auto _ : state) {
        const double before = heap_in_use();  // the song is in here
        HeapPeak peak;
        const auto start = Clock::now();
        auto r = sep::select_separation_model(request(), song, {});
        total_ms = ms_since(start);
        peak_beyond = peak.stop() - before - stem_bytes;
        if (!r) {
            state.SkipWithError(sep::fmt_separation_error(r.error()).c_str());
            return;
        }
        benchmark::DoNotOptimize(r->stems.front().audio.samples.data());
    }
    const double model_ms = model_runs_ms(model, segments);
    state.counters["stem_first_touch_ms"] = stem_first_touch_ms(std::size_t(2 * frames));
    state.counters["segments"] = double(segments);
    state.counters["total_ms"] = total_ms;
    state.counters["model_runs_ms"] = model_ms;
    state.counters["outside_model_ms"] = total_ms - model_ms;
    state.counters["input_mib"] = double(song.samples.size()) * 4 / 1048576.0;
    state.counters["stems_mib"] = stem_bytes / 1048576.0;
    state.counters["peak_beyond_input_and_stems_mib"] = peak_beyond / 1048576.0;
    state.counters["one_segment_mib"] = double(2 * sep::htdemucs_segment_samples) * 4 / 1048576.0;
}
BENCHMARK(BM_SeparateFiveMinutes)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
