/*
 * Checks the saturator at two levels: the waveshaping curves called directly on short blocks, and
 * the full processor with its gains, tone and oversampling. Curves are chosen by number and may
 * keep memory between samples, so results depend on what was shaped before. configure_saturator
 * corrects the settings record it is given as well as applying it, which is why tests pass copies
 * they can afford to have changed. Processing works in place, so an input needed later is copied
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fx-core/oversample/saturator.hpp"
#include "oversample/saturator_passes.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_core::oversample::waveshaper::CurveMemory;
using fx_core::oversample::waveshaper::shape_block;
using fx_test::inf;
using fx_test::nan;

std::vector<float> shaped(std::uint8_t curve, float bias, std::vector<float> x, CurveMemory m = {}) {
    // Overwrites the offset in any memory passed in, so a caller can preset the other fields but
    // not this one. The memory is a local copy, and its state after the block is dropped.
    m.polynomial_offset = bias;
    shape_block(curve, bias, m, x);
    return x;
}

TEST(Waveshaper, MemorylessCurves) {
    const struct {
        std::uint8_t curve;
        float bias, x, y;
    } cases[] = {
        {0, 0.0f, 1.0f, 1.0f - 1.0f / 24.0f},
        {0, 0.0f, 4.0f, 2.5f - 15.625f / 24.0f},  // clamped at 2.5
        {9, 0.0f, -1.0f, -1.0f + 1.0f / 24.0f},   // unknown curves are cubic
        {6, 0.0f, 0.5f, 1.5f * (0.5f - 0.125f / 3.0f)},
        {6, 0.0f, 3.0f, 1.0f},
        {5, 0.0f, 1.0f, 1.0f - std::exp(-2.0f)},
        {5, 0.0f, -1.0f, std::exp(-1.4f) - 1.0f},
        {5, 0.3f, 0.2f, (1.0f - std::exp(-1.0f)) - (1.0f - std::exp(-0.6f))},
        {2, 0.0f, 1.0f, 0.8f - 0.512f / 12.0f + 0.32768f / 120.0f},  // h = 0.8
        {2, 0.0f, -3.0f, std::exp(1.0f - 3.6f) - 2.0f},             // h = -3.6, the lower tail
    };
    // Curve 5 uses exponent 2 above zero and 1.4 below, and subtracts what the bias alone would
    // give: 0.3 + 0.2 = 0.5 gives 0.632, less 0.451 for the bias, so 0.181. Curve 2 scales
    // positive input by 0.8 and negative input by 1.2, hence h = 0.8 and h = -3.6.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.curve) << " " << c.bias << " " << c.x);
        // Each case shapes a single sample from fresh memory, so curve 2, which feeds back its
        // previous value, shows its bare shape here.
        EXPECT_NEAR(shaped(c.curve, c.bias, {c.x})[0], c.y, 1e-6f);
    }
}

TEST(Waveshaper, ZeroInputGivesZeroForTheBiasedCurves) {
    for (float bias : {-0.5f, -0.2f, 0.0f, 0.35f, 0.5f}) {
        SCOPED_TRACE(bias);
        EXPECT_NEAR(shaped(5, bias, {0.0f})[0], 0.0f, 1e-7f);
        // Curve 1 works from the previous sample, and its fresh memory does not yet include the
        // bias, so the first output is left unchecked.
        const auto y = shaped(1, bias, {0.0f, 0.0f, 0.0f});
        EXPECT_NEAR(y[1], 0.0f, 1e-7f);  // from the second zero sample on
        EXPECT_NEAR(y[2], 0.0f, 1e-7f);
    }
}

TEST(Waveshaper, AntialiasedTanhOfAConstantIsTheShiftedTanh) {
    for (float x : {-2.0f, -0.3f, 0.4f, 1.7f})
        for (float bias : {-0.4f, 0.0f, 0.25f}) {
            SCOPED_TRACE(testing::Message() << x << " " << bias);
            const auto y = shaped(1, bias, {x, x, x});
            // With equal neighbours the difference quotient of the antiderivative is 0/0, so the
            // curve has to fall back to tanh itself. The third sample is read because the first
            // still steps away from the fresh memory.
            EXPECT_NEAR(y[2], std::tanh(x + bias) - std::tanh(bias), 1e-6f);
        }
    // A step uses the antiderivative difference.
    const auto y = shaped(1, 0.0f, {0.0f, 1.0f});
    // (ln cosh 1 - ln cosh 0) / (1 - 0) is about 0.434, well below tanh(1) = 0.762, so this tells
    // the antialiased form from the plain one.
    EXPECT_NEAR(y[1], std::log(std::cosh(1.0f)), 1e-6f);
}

TEST(Waveshaper, MemoriesOfPolynomialAndSlew) {
    // The polynomial adds a tenth of the previous shaped value.
    const auto p = shaped(2, 0.0f, {1.0f, 0.0f});
    EXPECT_NEAR(p[1], 0.1f * (0.8f - 0.512f / 12.0f + 0.32768f / 120.0f), 1e-6f);
    // The slew follower rises faster than it falls.
    const auto up = shaped(4, 0.0f, {1.0f});
    EXPECT_NEAR(up[0], 0.8f * (0.9f * std::tanh(0.5f) + 0.1f), 1e-6f);  // s = 1.5 x 1 / 3
    CurveMemory high;
    high.slew_follower = 1.0f;
    const auto down = shaped(4, 0.0f, {0.0f}, high);
    // Falling uses a factor of 0.5 where rising uses 1.5, so the follower drops from 1 to 0.833.
    // The direct tenth of the input is zero here, leaving about 0.491.
    EXPECT_NEAR(down[0], 0.8f * 0.9f * std::tanh(1.0f - 0.5f / 3.0f), 1e-6f);
}

TEST(Saturator, SettingsAreSanitisedInTheCallersRecord) {
    Saturator s = new_saturator(48000.0f, {});
    // Non-finite values go back to defaults, while finite ones go to the nearest limit: 1e6
    // becomes 21600, which is 0.45 x 48000. Both records are filled by position, so reordering the
    // fields of SaturatorSettings would shift these values.
    SaturatorSettings bad{nan, inf, -inf, 1e6f, nan, -1.0f, 99.0f, 1e6f, 17, 9};
    configure_saturator(s, bad);
    const SaturatorSettings expected{12.0f, 0.0f, 0.5f, 21600.0f, 12.0f, 0.0f, 12.0f, 8000.0f, 6, 2};
    EXPECT_EQ(bad, expected);
    EXPECT_EQ(s.settings, expected);
    EXPECT_NEAR(s.input_gain.target, std::pow(10.0f, 12.0f / 20.0f), 1e-5f);

    // The stage peak's bound follows the oversampled rate.
    Saturator low = new_saturator(8000.0f, {});
    SaturatorSettings peak;
    peak.stage_peak_hz = 7000.0f;
    configure_saturator(low, peak);
    EXPECT_EQ(peak.stage_peak_hz, 3600.0f);
    peak.oversampling = 1;
    // Set again because the previous call wrote the limited 3600 back into this record.
    peak.stage_peak_hz = 7000.0f;
    configure_saturator(low, peak);
    EXPECT_EQ(peak.stage_peak_hz, 7000.0f);
    EXPECT_EQ(new_saturator(nan, {}).sample_rate, 48000.0f);
    EXPECT_EQ(new_saturator(100.0f, {}).sample_rate, 8000.0f);
}

TEST(Saturator, StartsAtItsSettingsWithoutARamp) {
    SaturatorSettings s;
    s.drive_db = 6.0f;
    s.output_gain = 0.5f;
    s.tone = 0.8f;
    const Saturator sat = new_saturator(48000.0f, s);
    EXPECT_EQ(sat.input_gain.current, sat.input_gain.target);
    EXPECT_EQ(sat.output_gain.current, 0.5f);
    EXPECT_EQ(sat.tone.current, 0.8f);
}

TEST(Saturator, CurveAndOversamplingChangesClearOnlyTheirOwnMemories) {
    SaturatorSettings s;
    s.curve = 1;
    s.oversampling = 1;
    Saturator sat = new_saturator(48000.0f, s);
    std::vector<float> x = fx_test::sine(300.0f, 48000.0f, 512);
    process_saturator(sat, x);
    const float memory = sat.curves.antialiased_previous;
    const auto history = sat.oversampler.decimation_history;
    ASSERT_NE(memory, 0.0f);
    SaturatorSettings same = s;
    configure_saturator(sat, same);
    EXPECT_EQ(sat.curves.antialiased_previous, memory);
    EXPECT_EQ(sat.oversampler.decimation_history, history);

    SaturatorSettings other_factor = s;
    other_factor.oversampling = 2;
    configure_saturator(sat, other_factor);
    EXPECT_EQ(sat.curves.antialiased_previous, memory);
    EXPECT_EQ(sat.oversampler.decimation_history, (std::array<float, 128>{}));

    // Refills the decimation history that the factor change cleared, so the check after the curve
    // change does not compare two empty histories.
    process_saturator(sat, x);
    SaturatorSettings other_curve = other_factor;
    other_curve.curve = 4;
    const auto history4 = sat.oversampler.decimation_history;
    configure_saturator(sat, other_curve);
    EXPECT_EQ(sat.curves.antialiased_previous, 0.0f);
    EXPECT_EQ(sat.oversampler.decimation_history, history4);
}

TEST(Saturator, GentleDriveKeepsTheLevelAndBlocksDirectCurrent) {
    SaturatorSettings s;
    s.drive_db = 0.0f;
    s.oversampling = 1;
    Saturator sat = new_saturator(48000.0f, s);
    std::vector<float> x = fx_test::sine(1000.0f, 48000.0f, 48000, 0.05f);
    const std::vector<float> in = x;
    process_saturator(sat, x);
    // The first half second is skipped so start-up does not count. Comparing RMS rather than
    // samples keeps any delay through the filters out of the result.
    EXPECT_NEAR(20.0 * std::log10(fx_test::rms(x, 24000) / fx_test::rms(in, 24000)), 0.0, 0.05);

    Saturator dc = new_saturator(48000.0f, s);
    std::vector<float> offset(48000, 0.2f);
    process_saturator(dc, offset);
    EXPECT_LT(std::fabs(offset.back()), 1e-4f);
}

TEST(Saturator, ToneTiltsTheTop) {
    auto top_gain_db = [](float tone) {
        SaturatorSettings s;
        s.drive_db = 0.0f;
        s.tone = tone;
        Saturator sat = new_saturator(48000.0f, s);
        // The level is tiny so that the curve stays almost straight even after a 12 dB lift, and
        // the measured gain comes from the tone control.
        std::vector<float> x = fx_test::sine(15000.0f, 48000.0f, 24000, 0.01f);
        const std::vector<float> in = x;
        process_saturator(sat, x);
        return 20.0 * std::log10(fx_test::rms(x, 12000) / fx_test::rms(in, 12000));
    };
    EXPECT_NEAR(top_gain_db(1.0f), 12.0, 0.5);
    EXPECT_NEAR(top_gain_db(0.0f), -12.0, 0.5);
    EXPECT_NEAR(top_gain_db(0.5f), 0.0, 0.05);
}

// The saturator works in fixed passes; any pass length, the whole block included, gives the
// same samples, also while the gains and the tone glide.
TEST(Saturator, PassLengthNeverChangesTheOutput) {
    for (std::uint8_t curve = 0; curve <= 6; ++curve)
        for (std::uint8_t factor = 0; factor <= 2; ++factor) {
            SCOPED_TRACE(testing::Message() << int(curve) << " " << int(factor));
            SaturatorSettings s;
            s.curve = curve;
            s.oversampling = factor;
            s.bias = 0.2f;
            s.stage_peak_db = 6.0f;
            const Saturator fresh = new_saturator(44100.0f, s);
            SaturatorSettings moved = s;
            moved.drive_db = 30.0f;
            moved.tone = 0.9f;
            moved.output_gain = 0.7f;
            std::vector<float> signal = fx_test::sine(110.0f, 44100.0f, 5000, 0.6f);
            for (std::size_t i = 0; i < signal.size(); i += 7) signal[i] += 0.3f;

            std::vector<std::vector<float>> outputs;
            // 5000 is longer than either block below, so it means one pass per call. 97 divides
            // neither block: 3000 leaves a last pass of 90 samples.
            for (std::size_t pass : {std::size_t{5000}, saturator_chunk, std::size_t{97}, std::size_t{1}}) {
                Saturator sat = fresh;
                SaturatorSettings m = moved;
                configure_saturator(sat, m);
                // Splitting the signal over two calls also checks that state and unfinished glides
                // carry over from one call to the next.
                std::vector<float> a(signal.begin(), signal.begin() + 3000), b(signal.begin() + 3000, signal.end());
                oversample::saturator::process_saturator_in_passes(sat, a, pass);
                oversample::saturator::process_saturator_in_passes(sat, b, pass);
                a.insert(a.end(), b.begin(), b.end());
                outputs.push_back(a);
            }
            for (std::size_t k = 1; k < outputs.size(); ++k) ASSERT_EQ(outputs[k], outputs[0]) << k;
        }
}

TEST(Saturator, NonFiniteSamplesCountAsSilenceAndNeverStick) {
    for (std::uint8_t curve = 0; curve <= 6; ++curve) {
        SCOPED_TRACE(int(curve));
        SaturatorSettings s;
        s.curve = curve;
        s.oversampling = 2;
        s.drive_db = 60.0f;
        Saturator a = new_saturator(48000.0f, s);
        Saturator b = a;
        std::vector<float> x = fx_test::sine(200.0f, 48000.0f, 4096, 0.5f);
        std::vector<float> y = x;
        for (std::size_t i = 100; i < x.size(); i += 1000) {
            x[i] = i % 2000 == 100 ? nan : -inf;
            y[i] = 0.0f;
        }
        // Any gain above about 1.13 takes 3e38 past the float limit, so this sample is finite on
        // entry and turns infinite only inside the saturator.
        x[50] = 3e38f;  // overflows once driven: counts as silence too
        y[50] = 0.0f;
        process_saturator(a, x);
        process_saturator(b, y);
        // Checked apart from the comparison below, which would also pass if both outputs held the
        // same infinity.
        for (float v : x) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(x, y);
    }
}

TEST(Saturator, AWholeChannelInOneCallAllocatesNothing) {
    SaturatorSettings s;
    s.oversampling = 2;
    s.curve = 3;
    Saturator sat = new_saturator(48000.0f, s);
    std::vector<float> channel = fx_test::sine(80.0f, 48000.0f, 10 * 48000);
    test_support::AllocationCounter counter;
    process_saturator(sat, channel);
    SaturatorSettings next = s;
    next.drive_db = 20.0f;
    configure_saturator(sat, next);
    process_saturator(sat, std::span<float>(channel).first(333));
    EXPECT_EQ(counter.allocations(), 0u);
    // Scratch holds four values per input sample of one pass. Its size follows the pass length,
    // not the 480000-sample channel, so a long call needs no growth.
    EXPECT_EQ(sat.oversampler.scratch_b.size(), 4 * saturator_chunk);
}

}  // namespace
