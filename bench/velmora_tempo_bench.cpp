// The velmora analysis on long generated tracks, its spectrogram and tempogram stages, and the
// comb filter on many onsets. Peak memory is the process's high-water mark after each benchmark
// (it never goes down).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "test_signals.hpp"
#include "velmora-dsp/analyze.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/comb_filter.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"

namespace {

using namespace velmora_test;
using namespace velmora_dsp;
using namespace velmora_dsp::features;

// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB: 512000 becomes 500. Because the
// mark keeps earlier peaks, a row's figure also depends on which benchmarks ran before it in the
// same process.
void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Both loops are generated on the first call, whichever length is asked for, and then kept until
// exit, so even a 300-second row holds the ten-minute samples in its peak. Any argument other than
// 300 gets the ten-minute loop.
const std::vector<float>& track(int seconds) {
    static const std::vector<float> five = drum_loop(124.0f, 300.0f);
    static const std::vector<float> ten = drum_loop(124.0f, 600.0f);
    return seconds == 300 ? five : ten;
}

void BM_Analyze(benchmark::State& state) {
    // Fetched before the timing loop, so that generating the loops on first use stays out of the
    // measured time.
    const std::vector<float>& audio = track(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto result = velmora_analyze(audio, 44100, velmora_default_config());
        benchmark::DoNotOptimize(result);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_Analyze)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Spectrogram(benchmark::State& state) {
    const std::vector<float>& audio = track(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto spectrogram = chroma::extractor::compute_magnitude_spectrogram(audio, 2048, 512);
        benchmark::DoNotOptimize(spectrogram);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_Spectrogram)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TempogramEstimate(benchmark::State& state) {
    const std::vector<float>& audio = track(static_cast<int>(state.range(0)));
    // Built once outside the timing loop: the time covers the tempogram estimate alone, while the
    // peak still includes the spectrogram.
    const auto spectrogram = chroma::extractor::compute_magnitude_spectrogram(audio, 2048, 512);
    const auto options = period::tempogram::tempogram_options_from_config(velmora_default_config());
    for (auto _ : state) {
        // The 512 repeats the value the spectrogram was built with; change both together.
        auto est = period::tempogram::tempogram_bpm_with_candidates(spectrogram, 44100, 512, 40, 240, 1, &options, 25);
        benchmark::DoNotOptimize(est);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_TempogramEstimate)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs only for ambiguous tracks, but then it is the most expensive stage.
void BM_MultiResolution(benchmark::State& state) {
    const std::vector<float>& audio = track(static_cast<int>(state.range(0)));
    const AnalysisConfig config = velmora_default_config();
    const auto options = period::tempogram::tempogram_options_from_config(config);
    const auto settings = period::multi_resolution::multi_resolution_settings_from_config(config);
    for (auto _ : state) {
        // Takes the raw samples, not a ready spectrogram, so whatever it derives from them is part
        // of the measured time.
        auto est = period::multi_resolution::multi_resolution_tempogram(audio, 44100, settings, &options);
        benchmark::DoNotOptimize(est);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_MultiResolution)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CombFilter(benchmark::State& state) {
    // Onsets on a jittered eighth-note grid at 124 BPM, as many as asked.
    Noise noise(99);
    std::vector<std::uint64_t> onsets;
    // An eighth is half a beat, 30/124 s, or about 10669.35 samples at 44100 Hz.
    const double eighth = 30.0 / 124.0 * 44100.0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // The 300 offset keeps the first onset from going negative before the unsigned cast, as
        // long as the noise stays above -1.5. With i = 1 and noise 0.5, the sum 10669.35 + 100 +
        // 300 is cut to 11069.
        onsets.push_back(static_cast<std::uint64_t>(static_cast<double>(i) * eighth + 200.0 * noise.next() + 300.0));
    }
    for (auto _ : state) {
        auto c = period::comb_filter::estimate_bpm_from_comb_filter(onsets, 44100, 40, 240, 1);
        benchmark::DoNotOptimize(c);
    }
}
// With no fixed iteration count, the library repeats the call until the timing settles; the
// tenfold step in onsets shows how the cost grows.
BENCHMARK(BM_CombFilter)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
