#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "audio-io/device/hosts/simulated.hpp"
#include "playback-core/buffer_player/player.hpp"

namespace {

using namespace playback_core;
using clock_type = std::chrono::steady_clock;

constexpr std::uint32_t kSongRate = 44100;

// Five minutes of stereo at 44.1 kHz, shared by the three lanes (each lane is still prepared
// on its own when the output runs at another rate).
const pcm_core::SharedAudioBuffer& song() {
    static const pcm_core::SharedAudioBuffer buffer = [] {
        pcm_core::AudioBuffer b{pcm_core::Stereo{}, {}, kSongRate, false};
        const std::size_t frames = 300u * kSongRate;
        b.samples.resize(frames * 2);
        for (std::size_t f = 0; f < frames; ++f) {
            const float x = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 55.0 * static_cast<double>(f) / kSongRate));
            b.samples[2 * f] = x;
            b.samples[2 * f + 1] = 0.5f * x;
        }
        return pcm_core::share_audio_buffer(std::move(b));
    }();
    return buffer;
}

TrackSource three_lanes() { return SharedHandles{{{"bass", song()}, {"backing", song()}, {"synth", song()}}}; }

enum class Device { Fixed48k, Native44k, Converting48k };

// A device at real-time pace: one that only runs at 48 kHz, one whose own rate is 44.1 kHz,
// and one at 48 kHz that takes any rate and converts (what the SDL layer offers).
audio_io::OutputConfig config_for(Device device) {
    audio_io::SimulatedDeviceSpec spec;
    spec.pacing = audio_io::Pacing::RealTime;
    if (device == Device::Native44k) spec.default_format.sample_rate = 44100;
    if (device == Device::Fixed48k) spec.ranges = {{2, 48000, 48000, audio_io::BufferSizeRange{16, 16384}, audio_io::DeviceSampleFormat::F32}};
    audio_io::OutputConfig config;
    config.host = audio_io::new_simulated_host({audio_io::new_simulated_device(std::move(spec))});
    config.preferred_sample_rate = kSongRate;  // what the controller asks for
    return config;
}

MixControls playing() {
    MixControls c;
    c.playing = true;
    c.end_behavior.kind = EndBehaviorKind::Stop;
    return c;
}

// From the press (start_playback) to the first rendered block, seen as the published position moving.
void BM_StartToFirstCallback(benchmark::State& state) {
    const auto device = static_cast<Device>(state.range(0));
    song();
    for (auto _ : state) {
        const auto config = config_for(device);
        auto tracks = three_lanes();
        const auto began = clock_type::now();
        auto player = start_playback(config, std::move(tracks), playing(), 0);
        if (!player) {
            state.SkipWithError(player.error().message().c_str());
            return;
        }
        while (player->shared_state->published_position.load() == 0) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - began).count());
        state.counters["output_rate"] = player->output_worker.info.sample_rate;
    }
}
BENCHMARK(BM_StartToFirstCallback)
    ->ArgName("device")
    ->Arg(static_cast<int>(Device::Native44k))
    ->Arg(static_cast<int>(Device::Converting48k))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_StartToFirstCallback)
    ->ArgName("device")
    ->Arg(static_cast<int>(Device::Fixed48k))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// From sending the pause to the renderer reporting itself inactive (the 4 ms edge fade done).
void BM_PauseToSilence(benchmark::State& state) {
    auto player = start_playback(config_for(Device::Native44k), three_lanes(), playing(), 0);
    if (!player) {
        state.SkipWithError(player.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        send_mix_controls(player->renderer_controls, playing());
        while (player->shared_state->active.load() == 0) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        MixControls paused = playing();
        paused.playing = false;
        const auto began = clock_type::now();
        send_mix_controls(player->renderer_controls, paused);
        while (player->shared_state->active.load() != 0) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - began).count());
    }
}
BENCHMARK(BM_PauseToSilence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
