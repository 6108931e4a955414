#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "playback-core/buffer_player/renderer.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using namespace playback_core;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 480;  // 10 ms

pcm_core::SharedAudioBuffer sine_lane(double hz, std::uint32_t rate, double seconds, float level) {
    pcm_core::AudioBuffer buffer{pcm_core::Stereo{}, {}, rate, false};
    const auto frames = static_cast<std::size_t>(seconds * rate);
    buffer.samples.reserve(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const float x = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate));
        buffer.samples.push_back(x);
        buffer.samples.push_back(-x);
    }
    return pcm_core::share_audio_buffer(std::move(buffer));
}

// The engine's three lanes: two read in place, one (at 44.1 kHz) prepared at build time.
RendererConfig three_lanes(std::shared_ptr<FactoryReportSlot> slot) {
    RendererConfig config;
    config.tracks = SharedHandles{{{"bass", sine_lane(55.0, kRate, 20.0, 0.5f)},
                                   {"backing", sine_lane(440.0, kRate, 20.0, 0.3f)},
                                   {"synth", sine_lane(110.0, 44100, 20.0, 0.3f)}}};
    config.initial_controls.end_behavior.kind = EndBehaviorKind::RestartOnPlay;
    config.startup.report_slot = std::move(slot);
    config.output_rate = kRate;
    return config;
}

// Controls for block b: a loop that moves every second, speed sweeping 0.5 to 1.5, gains
// changing every block.
MixControls controls_for(std::size_t b) {
    MixControls c;
    c.playing = (b % 700) != 699;  // a pause now and then
    const std::uint64_t second = b / 100;
    c.loop_region = FrameSpan{(second % 10) * kRate, (second % 10) * kRate + 3 * kRate / 2 + (b % 7) * 100};
    if (second % 4 == 3) c.loop_region.reset();
    if (second % 5 == 2) c.skip_region = FrameSpan{second * 1000, second * 1000 + 4800};
    c.end_behavior.kind = second % 3 == 0 ? EndBehaviorKind::Repeat : EndBehaviorKind::RestartOnPlay;
    c.speed = 0.5 + static_cast<double>(b % 101) / 100.0;
    c.lane_gains = {1.0f - static_cast<float>(b % 10) / 20.0f, 0.8f, static_cast<float>(b % 3) / 2.0f};
    c.master_gain = 0.9f;
    c.ramp_seconds = 0.004f;
    return c;
}

float pitch_for(std::size_t b) { return -6.0f + static_cast<float>(b % 13); }

fx_core::TrackEffectsSettings settings_for(std::size_t b) {
    fx_core::TrackEffectsSettings s;
    s.bypass = (b / 100) % 2 == 0;
    s.low_shelf_gain_db = static_cast<float>(b % 12);
    s.compressor.enabled = (b / 50) % 2 == 1;
    return s;
}

// Sixty seconds of three lanes with loops, skips, speed 0.5 to 1.5 and pitch within +-6, while
// the controls change every 10 ms: the render never allocates or frees on its thread.
TEST(RealtimeRender, SixtySecondsOfChangingControlsAllocateAndFreeNothing) {
    auto slot = std::make_shared<FactoryReportSlot>();
    auto renderer = build_renderer(three_lanes(slot));
    ASSERT_TRUE(renderer.has_value());
    RendererHandover& handover = *slot->report;
    ASSERT_FALSE(handover.status.has_value());
    {
        test_support::AllocationCounter probe;
        send_mix_controls(handover.controls, controls_for(0));
        ASSERT_GT(probe.allocations(), 0u) << "the allocation counter is not active in this program";
    }

    std::vector<float> left(kBlock), right(kBlock);
    std::size_t allocations = 0, frees = 0, loud_blocks = 0;
    bool in_range = true;
    for (std::size_t b = 0; b < 6000; ++b) {
        const MixControls c = controls_for(b);
        send_mix_controls(handover.controls, c);
        set_pitch_control(*handover.pitch_control, effective_pitch_shift(pitch_for(b), c.speed));
        if (b % 100 == 0) request_seek(*handover.shared_state, (b / 100) * 7919);
        if (b % 25 == 0) {
            sync_core::publish_latest(handover.controls.effect_settings[b / 25 % 3],
                                      std::make_unique<fx_core::TrackEffectsSettings>(settings_for(b)));
        }
        {
            test_support::AllocationCounter counter;
            render_output_block(**renderer, left, right);
            allocations += counter.allocations();
            frees += counter.frees();
        }
        float peak = 0.0f;
        for (std::size_t i = 0; i < kBlock; ++i) {
            in_range = in_range && std::abs(left[i]) <= 1.0f && std::abs(right[i]) <= 1.0f;
            peak = std::max(peak, std::abs(left[i]));
        }
        loud_blocks += peak > 0.05f;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_TRUE(in_range);
    EXPECT_GT(loud_blocks, 4000u);  // it really played
}

// The control side and the audio side on their own threads, as in a running stream: controls,
// seeks, pitch and settings arrive while blocks render (run under the sanitizers by hand).
TEST(RealtimeRender, ControlsFromAnotherThreadWhileRendering) {
    auto slot = std::make_shared<FactoryReportSlot>();
    auto built = build_renderer(three_lanes(slot));
    ASSERT_TRUE(built.has_value());
    RendererHandover& handover = *slot->report;
    std::unique_ptr<Renderer> renderer = std::move(*built);

    std::atomic<bool> done{false};
    std::atomic<std::size_t> sent{0};
    std::size_t allocations = 0, frees = 0;
    bool finite = true;
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        // Rendering goes on until the control side has had its turn: on a loaded machine the
        // 2000 blocks can end before that thread first runs.
        for (std::size_t b = 0; b < 2000 || sent.load() < 200; ++b) {
            test_support::AllocationCounter counter;
            render_output_block(*renderer, left, right);
            allocations += counter.allocations();
            frees += counter.frees();
            for (float x : left) finite = finite && std::isfinite(x);
        }
        done.store(true);
    });
    while (!done.load()) {
        const std::size_t n = sent.load();
        const MixControls c = controls_for(n);
        send_mix_controls(handover.controls, c);
        set_pitch_control(*handover.pitch_control, effective_pitch_shift(pitch_for(n), c.speed));
        if (n % 10 == 0) request_seek(*handover.shared_state, n * 97);
        sync_core::publish_latest(handover.controls.effect_settings[n % 3],
                                  std::make_unique<fx_core::TrackEffectsSettings>(settings_for(n)));
        (void)handover.shared_state->published_position.load();
        sent.store(n + 1);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_TRUE(finite);
    EXPECT_GE(sent.load(), 200u);
}

}  // namespace
