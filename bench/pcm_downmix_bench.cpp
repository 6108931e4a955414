/*
 * Times the stereo to mono conversion on one long buffer, filled with a sine before the timing
 * starts.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "pcm-core/layout_conversion.hpp"

// Mono downmix of a 10-minute 44.1 kHz stereo song.
static void BM_DownmixTenMinuteStereo(benchmark::State& state) {
    // 26,460,000 frames, so 52,920,000 floats or about 212 MB; the item rate counts frames, not
    // samples.
    constexpr std::size_t frames = 44100u * 600u;
    pcm_core::AudioBuffer song{pcm_core::Stereo{}, std::vector<float>(frames * 2), 44100, false};
    for (std::size_t i = 0; i < song.samples.size(); ++i) song.samples[i] = std::sin(static_cast<float>(i) * 0.001f);
    for (auto _ : state) {
        auto mono = pcm_core::downmix_to_mono(song);
        benchmark::DoNotOptimize(mono.samples.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_DownmixTenMinuteStereo)->Unit(benchmark::kMillisecond);
