/*
 * Tests the oversampler, which raises a block to two or four times its rate, hands it to a
 * callback and filters the result back down into the same block. Filter tables are checked for
 * gain and symmetry, then whole signals are streamed through in blocks to measure passband and
 * stopband. Filter histories live in the oversampler and carry over from one block to the next, so
 * the block tests rely on calls in signal order. Scratch buffers grow to the largest block seen
 * and stay that size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "fx-core/oversample/engine.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_core::oversample::engine::bessel_i0;

TEST(Oversampler, FilterDesigns) {
    EXPECT_EQ(bessel_i0(0.0), 1.0);
    EXPECT_NEAR(bessel_i0(1.0), 1.2660658777520082, 1e-12);
    EXPECT_NEAR(bessel_i0(8.0), 427.56411572180474, 1e-6);
    const Oversampler o = new_oversampler(1);
    // Unity gain at DC: the interpolator's even output and the decimator.
    EXPECT_NEAR(2.0f * std::accumulate(o.half_band.begin(), o.half_band.end(), 0.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(std::accumulate(o.decimation_taps.begin(), o.decimation_taps.end(), 0.0f), 1.0f, 1e-4f);
    // The middle one of the 79 taps, about which the others are mirrored.
    EXPECT_EQ(o.decimation_taps[39], 0.435f);
    // Exact mirror symmetry gives a linear phase, so the filters delay a signal without smearing
    // it.
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(o.half_band[k], o.half_band[23 - k]);
    for (std::size_t n = 0; n < 39; ++n) EXPECT_EQ(o.decimation_taps[n], o.decimation_taps[78 - n]);
}

TEST(Oversampler, ProcessorSeesTheRaisedBlock) {
    // Factor is a power of two: 1 means twice the rate and 2 means four times. Larger values such
    // as 7 behave like 2.
    const struct {
        std::uint8_t factor;
        std::size_t multiple;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {7, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.factor));
        Oversampler o = new_oversampler(c.factor);
        std::vector<float> block(100, 0.25f);
        std::size_t seen = 0;
        const float* seen_data = nullptr;
        process_oversampled(o, block, [&](std::span<float> raised) {
            seen = raised.size();
            seen_data = raised.data();
        });
        EXPECT_EQ(seen, 100 * c.multiple);
        EXPECT_EQ(block.size(), 100u);
        if (c.multiple == 1) {
            EXPECT_EQ(seen_data, block.data());  // the caller's own block
        }
        bool called = false;
        std::vector<float> empty;
        const std::size_t a = o.scratch_a.size();
        // An empty block must return before the callback runs and before the scratch size changes.
        process_oversampled(o, empty, [&](std::span<float>) { called = true; });
        EXPECT_FALSE(called);
        EXPECT_EQ(o.scratch_a.size(), a);
    }
}

TEST(Oversampler, ScratchGrowsOnceAndIsReused) {
    Oversampler o = new_oversampler(2);
    std::vector<float> small(64), large(512);
    auto identity = [](std::span<float>) {};
    process_oversampled(o, small, identity);
    // The first buffer holds the block at twice the rate and the second at four times: 64 samples
    // need 128 and 256.
    EXPECT_EQ(o.scratch_a.size(), 128u);
    EXPECT_EQ(o.scratch_b.size(), 256u);
    process_oversampled(o, large, identity);
    EXPECT_EQ(o.scratch_a.size(), 1024u);
    EXPECT_EQ(o.scratch_b.size(), 2048u);
    // Counting starts only after the largest block has been through. The small block afterwards
    // must not shrink the buffers, or the large one would allocate again.
    test_support::AllocationCounter counter;
    process_oversampled(o, small, identity);
    process_oversampled(o, large, identity);
    EXPECT_EQ(o.scratch_a.size(), 1024u);
    EXPECT_EQ(counter.allocations(), 0u);
}

// A 1 kHz sine through the oversampler with nothing done to it comes back whole, delayed.
TEST(Oversampler, PassbandIsTransparent) {
    for (std::uint8_t factor : {1, 2}) {
        SCOPED_TRACE(int(factor));
        Oversampler o = new_oversampler(factor);
        std::vector<float> x = fx_test::sine(1000.0f, 48000.0f, 48000);
        const std::vector<float> in = x;
        // Blocks of 480 with one oversampler: a history lost at a block edge would show up as a
        // change in level.
        for (std::size_t start = 0; start < x.size(); start += 480)
            process_oversampled(o, std::span<float>(x).subspan(start, 480), [](std::span<float>) {});
        // Comparing RMS levels ignores the filter delay; 0.01 dB is a deviation of about 0.1
        // percent.
        EXPECT_NEAR(20.0 * std::log10(fx_test::rms(x, 4800) / fx_test::rms(in, 4800)), 0.0, 0.01);
    }
}

// Whatever the processor makes above the base band is removed by at least 60 dB.
TEST(Oversampler, StopbandRejectsSixtyDecibels) {
    const float rate = 48000.0f;
    // The base band ends at 24 kHz. The tones run from there to just under half the raised rate,
    // which is 48 kHz for factor 1 and 96 kHz for factor 2.
    const struct {
        std::uint8_t factor;
        float hz;  // at the raised rate
    } cases[] = {{1, 24000.0f}, {1, 30000.0f}, {1, 40000.0f}, {1, 47000.0f},
                 {2, 24500.0f}, {2, 36000.0f}, {2, 60000.0f}, {2, 84000.0f}, {2, 95000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.factor) << " " << c.hz);
        Oversampler o = new_oversampler(c.factor);
        const double raised_rate = rate * double(c.factor == 1 ? 2 : 4);
        // Counts on across blocks so the tone keeps its phase; restarting it in each block would
        // add clicks with energy in the base band.
        std::uint64_t t = 0;
        auto tone = [&](std::span<float> raised) {
            for (float& v : raised) v = float(std::sin(2.0 * std::numbers::pi * c.hz * double(t++) / raised_rate));
        };
        // The callback overwrites the raised block, so what ends up here is only what the
        // decimator lets through.
        std::vector<float> x(48000, 0.0f);
        // 48000 is not a multiple of 512: the last block has 384 samples.
        for (std::size_t start = 0; start < x.size(); start += 512)
            process_oversampled(o, std::span<float>(x).subspan(start, std::min<std::size_t>(512, x.size() - start)), tone);
        // Relative to the RMS of a full-scale sine, sqrt(0.5), so -60 dB means an amplitude of
        // 0.001.
        const double level_db = 20.0 * std::log10(fx_test::rms(x, 1000) / std::sqrt(0.5));
        EXPECT_LT(level_db, -60.0);
    }
}

TEST(Oversampler, FactorChangeClearsHistoriesAndTheSameFactorKeepsThem) {
    Oversampler o = new_oversampler(2);
    std::vector<float> x = fx_test::sine(440.0f, 48000.0f, 256);
    process_oversampled(o, x, [](std::span<float>) {});
    const auto history = o.decimation_history;
    set_oversampling_factor(o, 2);
    EXPECT_EQ(o.decimation_history, history);
    // Makes sure there was something to lose; with an all-zero history the checks for clearing
    // below would pass regardless.
    EXPECT_NE(o.stage_two.interpolator, (std::array<float, 32>{}));
    set_oversampling_factor(o, 1);
    EXPECT_EQ(o.decimation_history, (std::array<float, 128>{}));
    EXPECT_EQ(o.decimation_position, 0u);
    EXPECT_EQ(o.stage_one.interpolator, (std::array<float, 32>{}));
    EXPECT_EQ(o.stage_two.decimator, (std::array<float, 64>{}));
    // The coefficients do not depend on the factor, so they match those of an oversampler built
    // with factor 0.
    EXPECT_EQ(o.half_band, new_oversampler(0).half_band);  // coefficients stay
}

TEST(Oversampler, NonFiniteValuesNeverEnterTheHistories) {
    Oversampler a = new_oversampler(2);
    Oversampler b = new_oversampler(2);
    std::vector<float> x = fx_test::sine(440.0f, 48000.0f, 256);
    std::vector<float> y = x;
    x[10] = fx_test::nan;
    y[10] = 0.0f;
    int frame = 0;
    // Infinity goes in on the first callback only. Together with the NaN in the input this covers
    // both ways in: the caller's samples and the processor's output.
    auto spoil = [&](std::span<float> raised) { raised[5] = frame++ ? raised[5] : fx_test::inf; };
    auto zero = [&](std::span<float> raised) { raised[5] = frame++ ? raised[5] : 0.0f; };
    process_oversampled(a, x, spoil);
    // Both lambdas share the counter, so it has to restart for the second oversampler.
    frame = 0;
    process_oversampled(b, y, zero);
    // NaN never equals itself, so this also shows that none reached the output.
    EXPECT_EQ(x, y);
    for (float v : a.decimation_history) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
