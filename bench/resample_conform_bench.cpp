/*
 * Times two resampling paths over one shared synthetic song: a conform to a buffer spec, and the
 * preparation of playback frames with a separate left channel. The song is built on first use and
 * only read afterwards, so both benchmarks work on identical input.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "resample-core/convert.hpp"
#include "resample-core/playback_frames.hpp"

// Five minutes of stereo at 44.1 kHz brought to 48 kHz; the counter is seconds of audio per second.
namespace {

// Sizes the song and scales both counters, so they stay in step. Beyond about 380 s the frame
// index passes 2^24, where float no longer holds every integer.
constexpr double kSeconds = 300.0;

const pcm_core::AudioBuffer& five_minutes() {
    // Built once, by the first caller, before its timed loop starts.
    static const pcm_core::AudioBuffer song = [] {
        // 44100 * 300 = 13,230,000 frames, hence 26,460,000 interleaved floats.
        const std::size_t frames = static_cast<std::size_t>(44100 * kSeconds);
        pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(frames * 2), 44100, false};
        for (std::size_t i = 0; i < frames; ++i) {
            b.samples[2 * i] = 0.5f * std::sin(static_cast<float>(i) * 0.0314f);
            b.samples[2 * i + 1] = 0.4f * std::sin(static_cast<float>(i) * 0.0123f);
        }
        return b;
    }();
    return song;
}

void BM_ConformStereoTo48k(benchmark::State& state) {
    const auto& song = five_minutes();
    const resample_core::finite::convert::ConformSpec spec{pcm_core::Stereo{}, 48000, false};
    for (auto _ : state) {
        auto out = resample_core::finite::convert::conform_audio_copy(spec, song);
        if (!out) state.SkipWithError("conform failed");
        benchmark::DoNotOptimize(out->samples.data());
    }
    // Total audio over elapsed time: 10 iterations in 2 s give 3000 / 2 = 1500.
    state.counters["realtime_x"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_PreparePlaybackStereoTo48k(benchmark::State& state) {
    const auto& song = five_minutes();
    for (auto _ : state) {
        auto out = resample_core::prepared::storage::buffers::prepare_playback_frames(song, 48000);
        if (!out) state.SkipWithError("prepare failed");
        benchmark::DoNotOptimize(out->left.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

// UseRealTime makes the rate counters divide by wall time, not CPU time.
BENCHMARK(BM_ConformStereoTo48k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparePlaybackStereoTo48k)->Unit(benchmark::kMillisecond)->UseRealTime();
