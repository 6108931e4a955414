/*
 * Builds a renderer over three looping one-minute lanes, then times it filling small output
 * blocks. Building and setting the pitch stay outside the timing, and the playback position
 * carries on from one iteration to the next.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "playback-core/buffer_player/renderer.hpp"

namespace {

using namespace playback_core;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;

// A minute of interleaved stereo sine, the right channel at half the left's level.
pcm_core::SharedAudioBuffer lane(double hz, std::uint32_t rate) {
    pcm_core::AudioBuffer buffer{pcm_core::Stereo{}, {}, rate, false};
    const std::size_t frames = 60u * rate;
    buffer.samples.reserve(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const float x = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate));
        buffer.samples.push_back(x);
        buffer.samples.push_back(0.5f * x);
    }
    return pcm_core::share_audio_buffer(std::move(buffer));
}

// One second of stereo 48 kHz output from the engine's three lanes (bass and backing read in
// place, the synth lane prepared from 44.1 kHz) at speed 1.25 and +3 semitones. The counter
// "core_share" is the processor time per second of audio: 0.03 is 3 % of one core.
void BM_StudioRenderThreeLanes(benchmark::State& state) {
    // Kept here as well as in the config, which is moved into build_renderer: the pitch control is
    // reached through this slot afterwards.
    auto slot = std::make_shared<FactoryReportSlot>();
    RendererConfig config;
    config.tracks = SharedHandles{{{"bass", lane(55.0, kRate)}, {"backing", lane(330.0, kRate)}, {"synth", lane(110.0, 44100)}}};
    config.initial_controls.playing = true;
    config.initial_controls.speed = 1.25;
    config.initial_controls.end_behavior.kind = EndBehaviorKind::Repeat;
    config.initial_controls.loop_region = FrameSpan{kRate, 40u * kRate};
    config.initial_controls.lane_gains = {1.0f, 0.8f, 0.6f};
    config.startup.report_slot = slot;
    config.output_rate = kRate;
    auto renderer = build_renderer(std::move(config));
    if (!renderer) {
        state.SkipWithError(renderer.error().message().c_str());
        return;
    }
    set_pitch_control(*slot->report->pitch_control, effective_pitch_shift(3.0f, 1.25));

    std::vector<float> left(kBlock), right(kBlock);
    // Rounded up to cover a full second: 48000 / 512 gives 93, plus one is 94 blocks or 48,128
    // frames.
    const std::size_t blocks = kRate / kBlock + 1;
    for (auto _ : state) {
        for (std::size_t b = 0; b < blocks; ++b) {
            render_output_block(**renderer, left, right);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
    }
    // Taken from the frames really rendered, about 1.003 s, not from a nominal second.
    const double audio_seconds = static_cast<double>(blocks * kBlock) / kRate;
    // The rate divides audio seconds by processor time and the inversion flips it: 10 s of audio
    // in 0.3 s gives 0.03.
    state.counters["core_share"] = benchmark::Counter(audio_seconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StudioRenderThreeLanes)->Unit(benchmark::kMillisecond);

}  // namespace
