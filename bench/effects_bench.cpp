/*
 * Measures the speed of the audio effects, from single processors up to a track chain that feeds
 * the master strip. Each benchmark sets up its processors once and passes a lambda to one of two
 * drivers, which feed it the same stored audio, either one stereo frame at a time or block by
 * block, and then report the rate. Processors are not reset between iterations, so filter,
 * envelope and delay state carries over from one pass to the next. Results have to reach the
 * driver's sum or its buffers, or the compiler could drop the work.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fx-core/chain/track_effects.hpp"
#include "fx-core/compressor/bus.hpp"
#include "fx-core/compressor/core.hpp"
#include "fx-core/compressor/engine.hpp"
#include "fx-core/compressor/gate.hpp"
#include "fx-core/compressor/limiter.hpp"
#include "fx-core/oversample/engine.hpp"
#include "fx-core/oversample/saturator.hpp"
#include "fx-core/reverb/dattorro.hpp"
#include "fx-core/stretch/vocoder.hpp"
#include "strip-core/channel.hpp"
#include "strip-core/master.hpp"

// Every benchmark runs one second of stereo 48 kHz audio per iteration, in 512-frame blocks
// where the effect works on blocks; "x_realtime" is how many seconds of audio one core does
// per second, so 100 / x_realtime is the share of one core in percent.
namespace {

// Serves both as the sample rate and as the number of frames per channel, because the stored audio
// lasts exactly one second.
constexpr std::size_t rate = 48000;
constexpr std::size_t block = 512;

// The channels hold different tones, so stereo processors do not see the same signal twice. The
// peaks stay below full scale: at most 0.5 + 0.2 = 0.7 on the left and 0.4 + 0.1 = 0.5 on the
// right.
struct StereoSecond {
    std::vector<float> left, right;
    StereoSecond() : left(rate), right(rate) {
        for (std::size_t i = 0; i < rate; ++i) {
            const double t = double(i) / rate;
            left[i] = float(0.5 * std::sin(2 * std::numbers::pi * 110.0 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1320.0 * t));
            right[i] = float(0.4 * std::sin(2 * std::numbers::pi * 82.4 * t + 1.0) + 0.1 * std::sin(2 * std::numbers::pi * 3000.0 * t));
        }
    }
};

// Built on the first call and shared by all benchmarks afterwards. It is const, so effects that
// overwrite their input need a copy. The drivers call this before their timed loops, which keeps
// the sine calculations out of the results.
const StereoSecond& audio() {
    static const StereoSecond second;
    return second;
}

void finish(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rate));
    // The library multiplies the 1.0 by the iterations and divides by the CPU time, and an
    // iteration stands for one second of audio. At 4 ms per iteration the counter shows 250, which
    // is 0.4 percent of a core.
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Driver for effects that take one left and one right sample. The lambda returns a number made
// from its outputs; adding these up and handing the sum to DoNotOptimize keeps the calls alive.
template <typename Frame>
void per_frame(benchmark::State& state, Frame&& frame) {
    const StereoSecond& a = audio();
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < rate; ++i) sum += frame(a.left[i], a.right[i]);
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}

// Driver for effects that change a block in place. The lambda returns nothing, so the two buffers
// themselves are marked as used after each call.
template <typename Block>
void per_block(benchmark::State& state, Block&& run) {
    const StereoSecond& a = audio();
    std::vector<float> l(block), r(block);
    for (auto _ : state) {
        for (std::size_t start = 0; start + block <= rate; start += block) {
            // Each block is copied afresh, or the effect would process its own output on the next
            // round. The copying is part of the measured time.
            std::copy_n(a.left.begin() + std::ptrdiff_t(start), block, l.begin());
            std::copy_n(a.right.begin() + std::ptrdiff_t(start), block, r.begin());
            run(std::span<float>(l), std::span<float>(r));
            benchmark::DoNotOptimize(l.data());
            benchmark::DoNotOptimize(r.data());
        }
    }
    finish(state);
}

// One stereo second through the renderer's two shifters; the argument is the shift in cents
// (the octaves and the 0.5 and 1.5 times speed compensations splice the most often).
void BM_PitchShifter(benchmark::State& state) {
    auto left = fx_core::new_pitch_shifter(float(rate)), right = left;
    // Cents to semitones: -702 becomes -7.02, a frequency ratio of about 2/3, which undoes a speed
    // of 1.5. Likewise 1200 becomes 12 and a ratio of 2, which undoes half speed.
    const float semitones = static_cast<float>(state.range(0)) / 100.0f;
    fx_core::set_pitch_shift(left, semitones);
    fx_core::set_pitch_shift(right, semitones);
    per_frame(state, [&](float l, float r) {
        return fx_core::process_pitch_shifter(left, l) + fx_core::process_pitch_shifter(right, r);
    });
}
BENCHMARK(BM_PitchShifter)->Arg(-1200)->Arg(-702)->Arg(0)->Arg(700)->Arg(1200)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_CompressorCore(benchmark::State& state) {
    auto core = fx_core::new_compressor_core(float(rate), {-24.0f, 4.0f, 10.0f, 120.0f, 6.0f, 3.0f});
    per_frame(state, [&](float l, float r) {
        // One gain comes from both samples and is applied to both, so the balance between left and
        // right is kept.
        const float g = fx_core::compress_gain(core, l, r);
        return l * g + r * g;
    });
}
BENCHMARK(BM_CompressorCore)->Unit(benchmark::kMillisecond);

void BM_PeakLimiter(benchmark::State& state) {
    auto limiter = fx_core::new_peak_limiter(float(rate));
    fx_core::configure_limiter(limiter, 0.4f, 60.0f);
    per_frame(state, [&](float l, float r) {
        const auto [a, b] = fx_core::limit_frame(limiter, l, r);
        return a + b;
    });
}
BENCHMARK(BM_PeakLimiter)->Unit(benchmark::kMillisecond);

void BM_BusDynamics(benchmark::State& state) {
    auto bus = fx_core::new_bus_dynamics(float(rate));
    fx_core::configure_bus_dynamics(bus, {true, {-20.0f, 3.0f, 5.0f, 100.0f, 6.0f, 2.0f}, 0.9f, 60.0f});
    per_frame(state, [&](float l, float r) {
        const auto [a, b] = fx_core::process_bus_frame(bus, l, r);
        return a + b;
    });
}
BENCHMARK(BM_BusDynamics)->Unit(benchmark::kMillisecond);

// 0: the default (idle) chain of every track; 1: equaliser and compressor running.
void BM_TrackEffects(benchmark::State& state) {
    // Argument 0 leaves the settings at their defaults.
    fx_core::TrackEffectsSettings s;
    if (state.range(0) == 1) {
        s = {1, 3.0f, -2.0f, 4.0f, {{-24.0f, 4.0f, 10.0f, 120.0f, 6.0f, 2.0f}, true}, false};
    }
    // The result is dereferenced without a check, so the settings above must be ones that
    // configure_track_effects accepts.
    auto chain = *fx_core::configure_track_effects(float(rate), s);
    per_frame(state, [&](float l, float r) {
        const auto [a, b] = fx_core::process_track_effects(chain, l, r);
        return a + b;
    });
}
BENCHMARK(BM_TrackEffects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two separate compressors, one per channel. The settings are the same as in
// BM_RmsCompressorLinked, so the two rows show what linking the channels costs or saves.
void BM_RmsCompressorPerChannel(benchmark::State& state) {
    auto left = fx_core::new_rms_compressor(float(rate), -24.0f, 3.0f, 5.0f, 80.0f), right = left;
    per_frame(state, [&](float l, float r) { return fx_core::compress_sample(left, l) + fx_core::compress_sample(right, r); });
}
BENCHMARK(BM_RmsCompressorPerChannel)->Unit(benchmark::kMillisecond);

// A single compressor handles both channels in one call.
void BM_RmsCompressorLinked(benchmark::State& state) {
    auto c = fx_core::new_rms_compressor(float(rate), -24.0f, 3.0f, 5.0f, 80.0f);
    per_frame(state, [&](float l, float r) {
        const auto [a, b] = fx_core::compress_stereo_linked(c, l, r);
        return a + b;
    });
}
BENCHMARK(BM_RmsCompressorLinked)->Unit(benchmark::kMillisecond);

// Two mono gates, one per channel, left at the settings they are created with.
void BM_NoiseGate(benchmark::State& state) {
    auto left = fx_core::new_noise_gate(float(rate)), right = left;
    per_frame(state, [&](float l, float r) { return fx_core::gate_sample(left, l) + fx_core::gate_sample(right, r); });
}
BENCHMARK(BM_NoiseGate)->Unit(benchmark::kMillisecond);

// Argument: the oversampling factor code (0 = 1x, 1 = 2x, 2 = 4x), nothing done at the raised rate.
void BM_Oversampler(benchmark::State& state) {
    const auto factor = static_cast<std::uint8_t>(state.range(0));
    auto left = fx_core::new_oversampler(factor), right = left;
    per_block(state, [&](std::span<float> l, std::span<float> r) {
        // The empty callback leaves the oversampler's own work as the thing measured, which helps
        // to tell how much of a BM_Saturator row is resampling.
        fx_core::process_oversampled(left, l, [](std::span<float>) {});
        fx_core::process_oversampled(right, r, [](std::span<float>) {});
    });
}
BENCHMARK(BM_Oversampler)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Arguments: curve and oversampling factor code.
void BM_Saturator(benchmark::State& state) {
    fx_core::SaturatorSettings s;
    // Settings not assigned here keep their defaults.
    s.curve = static_cast<std::uint8_t>(state.range(0));
    s.oversampling = static_cast<std::uint8_t>(state.range(1));
    s.tone = 0.6f;
    auto left = fx_core::new_saturator(float(rate), s), right = left;
    per_block(state, [&](std::span<float> l, std::span<float> r) {
        fx_core::process_saturator(left, l);
        fx_core::process_saturator(right, r);
    });
}
// Curve 0 runs at all three factors, which shows the cost of oversampling. Curves 1 and 3 run at
// 4x, to be compared with the {0, 2} row.
BENCHMARK(BM_Saturator)->Args({0, 0})->Args({0, 1})->Args({0, 2})->Args({1, 2})->Args({3, 2})->Unit(benchmark::kMillisecond);

// The reverb tail carries on from one iteration into the next, so after the first moments the
// delays are no longer empty.
void BM_PlateReverb(benchmark::State& state) {
    auto reverb = fx_core::new_plate_reverb(float(rate));
    per_frame(state, [&](float l, float r) {
        const auto [a, b] = fx_core::process_plate_reverb(reverb, l, r);
        return a + b;
    });
}
BENCHMARK(BM_PlateReverb)->Unit(benchmark::kMillisecond);

void BM_ChannelStrip(benchmark::State& state) {
    auto strip = strip_core::new_channel_strip(float(rate), {0.3f, 40.0f, 0.2f});
    per_frame(state, [&](float l, float r) {
        // A new sums object for each frame, so nothing is carried over from the frame before.
        strip_core::StripSums sums;
        strip_core::process_channel_strip(strip, l, r, 0.9f, sums);
        // One mix value and one send value are returned, so both kinds of output count as used.
        return sums.mix_left + sums.send_right;
    });
}
BENCHMARK(BM_ChannelStrip)->Unit(benchmark::kMillisecond);

// Shared by the two master benchmarks, which keeps their master strips equal.
strip_core::MasterStripParams busy_master() {
    strip_core::MasterStripParams p;  // reverb, compressor and limiter on by default
    p.low_shelf_db = 2.0f;
    p.low_mid_db = -1.5f;
    p.high_shelf_db = 1.0f;
    p.saturation = 0.3f;
    p.width = 1.2f;
    p.mono_below_hz = 120.0f;
    return p;
}

void BM_MasterStrip(benchmark::State& state) {
    auto master = strip_core::new_master_strip(float(rate), busy_master());
    per_frame(state, [&](float l, float r) {
        // The last two arguments are the send inputs, here a fifth of the dry signal. In
        // BM_ChannelAndMasterStrip they come from the channel strip instead.
        const auto [a, b] = strip_core::process_master_strip(master, l, r, 0.2f * l, 0.2f * r);
        return a + b;
    });
}
BENCHMARK(BM_MasterStrip)->Unit(benchmark::kMillisecond);

// One track through its running effects chain and channel strip into the master strip.
void BM_ChannelAndMasterStrip(benchmark::State& state) {
    // The effects settings match argument 1 of BM_TrackEffects, and the strip and master match
    // their own benchmarks, so this row can be held against the sum of those three.
    auto chain = *fx_core::configure_track_effects(
        float(rate), {1, 3.0f, -2.0f, 4.0f, {{-24.0f, 4.0f, 10.0f, 120.0f, 6.0f, 2.0f}, true}, false});
    auto strip = strip_core::new_channel_strip(float(rate), {0.3f, 40.0f, 0.2f});
    auto master = strip_core::new_master_strip(float(rate), busy_master());
    per_frame(state, [&](float l, float r) {
        // The order is the signal path: the strip takes the output of the effects, not l and r,
        // and fills the mix and send values that the master then reads. Each frame starts with new
        // sums, as there is one track to add.
        const auto [el, er] = fx_core::process_track_effects(chain, l, r);
        strip_core::StripSums sums;
        strip_core::process_channel_strip(strip, el, er, 0.9f, sums);
        const auto [a, b] = strip_core::process_master_strip(master, sums.mix_left, sums.mix_right, sums.send_left,
                                                             sums.send_right);
        return a + b;
    });
}
BENCHMARK(BM_ChannelAndMasterStrip)->Unit(benchmark::kMillisecond);

}  // namespace
