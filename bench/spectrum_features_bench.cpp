/*
 * Times two feature extractions with different settings, run back to back over one synthetic
 * track, so the reported time is their sum.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "spectrum-core/frame_features.hpp"

namespace {

// Five minutes of a 44.1 kHz mono mix: a bass line, a chord and a little noise.
std::vector<float> five_minute_track() {
    constexpr std::uint32_t rate = 44100;
    std::vector<float> out(std::size_t(rate) * 300);
    // A fixed seed gives the same samples on every run, which keeps timings comparable.
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        // The pitch changes at 150 s without a click: 55.0 * 150 = 8250 and 73.42 * 150 = 11013
        // are both whole cycles.
        const double bass = 0.4 * std::sin(2.0 * 3.141592653589793 * (t < 150 ? 55.0 : 73.42) * t);
        const double chord = 0.1 * (std::sin(2.0 * 3.141592653589793 * 261.63 * t) +
                                    std::sin(2.0 * 3.141592653589793 * 329.63 * t) +
                                    std::sin(2.0 * 3.141592653589793 * 392.0 * t));
        // Unsigned overflow wraps modulo 2^32, which the generator relies on.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits scale to [0, 1), so noise stays within 0.01 and the sum within 0.4 + 0.3
        // + 0.01 = 0.71.
        out[i] = static_cast<float>(bass + chord + 0.02 * (double(noise >> 8) / double(1 << 24) - 0.5));
    }
    return out;
}

// The two feature passes of the harmony analysis over one song.
void BM_FrameFeaturesFiveMinuteTrack(benchmark::State& state) {
    // Built before the loop, so synthesis and extractor setup stay untimed.
    const std::vector<float> track = five_minute_track();
    const auto timbre = spectrum_core::new_feature_extractor({4096, 512, 44100});
    const auto chroma = spectrum_core::new_feature_extractor({8192, 2048, 44100});
    if (!timbre || !chroma) {
        state.SkipWithError("no extractor");
        return;
    }
    for (auto _ : state) {
        auto a = spectrum_core::extract_frame_features(*timbre, track);
        auto b = spectrum_core::extract_frame_features(*chroma, track);
        benchmark::DoNotOptimize(a->data());
        benchmark::DoNotOptimize(b->data());
    }
}
BENCHMARK(BM_FrameFeaturesFiveMinuteTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
