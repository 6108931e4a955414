/*
 * Times chord analysis of a made-up song of 4 and 10 minutes and reports its memory use. The
 * stereo song is reduced to a mono downmix and a side channel, and both go into one input that the
 * timed loop analyses. All of this is built before the loop, so it stays out of the measured time.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pcm-core/layout_conversion.hpp"
#include "tonality-core/chord/spectral/analyze.hpp"

namespace {

constexpr std::uint32_t rate = 44100;

// A stereo song: a four-chord loop, two seconds a chord, each tone with three harmonics,
// the voices panned a little apart, plus some noise.
pcm_core::AudioBuffer song(std::size_t minutes) {
    const double chords[4][4] = {{130.81, 261.63, 329.63, 392.0},
                                 {110.0, 220.0, 261.63, 329.63},
                                 {87.31, 174.61, 220.0, 261.63},
                                 {98.0, 196.0, 246.94, 293.66}};
    pcm_core::AudioBuffer out;
    out.layout = pcm_core::Stereo{};
    out.sample_rate = rate;
    const std::size_t frames = std::size_t(rate) * 60 * minutes;
    // Samples are interleaved, left then right: 4 minutes are 10,584,000 frames and 21,168,000
    // floats.
    out.samples.resize(frames * 2);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // At t = 9 s the index is 4 (4.5 cut down), and 4 % 4 = 0 starts the loop again.
        const auto& chord = chords[std::size_t(t / 2.0) % 4];
        double left = 0.0, right = 0.0;
        for (std::size_t v = 0; v < 4; ++v) {
            double tone = 0.0;
            for (int k = 1; k <= 3; ++k) tone += std::sin(2.0 * 3.141592653589793 * chord[v] * k * t) / k;
            // Even and odd voices lean to opposite sides; equal weights would leave no tones in
            // the difference between the channels.
            left += tone * (v % 2 == 0 ? 0.12 : 0.08);
            right += tone * (v % 2 == 0 ? 0.08 : 0.12);
        }
        // Unsigned overflow wraps by definition, and the fixed start value gives the same noise on
        // each run.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits scale to [0, 1), so n runs from -0.005 to just under 0.005.
        const double n = 0.01 * (double(noise >> 8) / double(1 << 24) - 0.5);
        out.samples[2 * i] = static_cast<float>(left + n);
        out.samples[2 * i + 1] = static_cast<float>(right - n);
    }
    return out;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in KiB, as a high-water mark of the process that does not fall when
    // memory is freed.
    return double(usage.ru_maxrss) / 1024.0;
}

// Chord analysis of a whole song as the harmony job runs it: mono downmix and side channel.
void BM_ChordAnalysis(benchmark::State& state) {
    const pcm_core::AudioBuffer stereo = song(std::size_t(state.range(0)));
    const pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(stereo);
    const auto side = pcm_core::extract_side(stereo);
    const float duration = float(mono.samples.size()) / float(rate);
    auto input = tonality_core::chord::spectral::TonalInput::create(
        mono.samples, std::span<const float>(side->samples), rate, duration);
    if (!input) {
        state.SkipWithError("bad input");
        return;
    }
    const double before = peak_rss_mib();
    std::size_t segments = 0;
    for (auto _ : state) {
        auto result = tonality_core::chord::spectral::analyze_chords(*input, {}, {}, {});
        if (!result) {
            state.SkipWithError("analysis failed");
            return;
        }
        segments = result->segments.size();
        benchmark::DoNotOptimize(result->segments.data());
    }
    state.counters["segments"] = double(segments);
    state.counters["input_mib"] = double(mono.samples.size() + side->samples.size()) * 4.0 / 1048576.0;
    state.counters["peak_rss_mib"] = peak_rss_mib();
    // Peak above what the song and its downmix already took: the analysis's own memory.
    state.counters["analysis_peak_mib"] = peak_rss_mib() - before;
}
BENCHMARK(BM_ChordAnalysis)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
