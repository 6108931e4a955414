/*
 * Times the work that follows decoding, from metadata to waveform levels, on a synthetic stereo
 * song. The song is built before the timed loop, so generating it does not count.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "murrel-quindle-engine/infra/decode/audio.hpp"

namespace {

using namespace murrel_quindle_engine::infra::decode;

// A stereo song of the given minutes at 44.1 kHz.
pcm_core::AudioBuffer song(std::int64_t minutes) {
    const std::size_t frames = static_cast<std::size_t>(minutes) * 60 * 44100;
    // Two floats per frame: 3 minutes gives 7,938,000 frames and 15,876,000 samples.
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(frames * 2), 44100, false};
    for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.001f);
    return b;
}

// The import and pipeline order after decoding: metadata, bucket count, overview, levels.
void BM_DescribeSong(benchmark::State& state) {
    const auto buffer = song(state.range(0));
    for (auto _ : state) {
        auto metadata = audio_metadata_of("song.wav", buffer);
        auto buckets = build_waveform_overview(buffer, waveform_bucket_count(buffer));
        auto levels = build_waveform_levels(*buckets);
        // Marks the results as used, so the optimiser cannot drop the work.
        benchmark::DoNotOptimize(metadata);
        benchmark::DoNotOptimize(levels);
    }
    // Throughput counts input samples, 63,504,000 bytes per iteration for 3 minutes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.samples.size() * sizeof(float)));
}
BENCHMARK(BM_DescribeSong)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
