/*
 * Drives the track effects chain through its free functions: configuring builds a chain or names
 * the field it refuses, updating sets new targets on a running chain, processing takes one stereo
 * frame, and resetting drops the history. Synthetic signals go through chains built by chain_of,
 * often from the settings in active(). Besides the output, the tests read the chain's own
 * followers, filter bands and compressor fields, so they depend on its internal layout. Frame
 * counts matter throughout, because parameter changes spread over the frames processed after an
 * update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fx-core/chain/track_effects.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::inf;
using fx_test::nan;

// Only for settings and a rate that pass validation, since the result is dereferenced whatever the
// expectation above it recorded. Refused input is tested by calling configure_track_effects
// directly.
TrackEffects chain_of(const TrackEffectsSettings& s, float rate = 48000.0f) {
    auto chain = configure_track_effects(rate, s);
    EXPECT_TRUE(chain.has_value());
    return *chain;
}

// The 6 dB middle gain makes the wet signal differ from the dry one, so a test can tell whether
// the chain is processing or passing through.
TrackEffectsSettings active() {
    TrackEffectsSettings s;
    s.middle_gain_db = 6.0f;
    s.bypass = false;
    return s;
}

TEST(TrackEffects, ValidationNamesTheFirstFailingField) {
    using Edit = void (*)(TrackEffectsSettings&);
    // The lambdas capture nothing and so convert to plain function pointers. Two rows break two
    // fields at once to pin the order of the checks: a wrong schema version is reported ahead of a
    // NaN middle gain, and the middle gain ahead of the high shelf.
    const struct {
        Edit edit;
        const char* name;
    } cases[] = {
        {[](TrackEffectsSettings& s) { s.schema_version = 2, s.middle_gain_db = nan; }, "schema version"},
        {[](TrackEffectsSettings& s) { s.low_shelf_gain_db = 12.5f; }, "low shelf gain"},
        {[](TrackEffectsSettings& s) { s.middle_gain_db = nan, s.high_shelf_gain_db = 99.0f; }, "middle gain"},
        {[](TrackEffectsSettings& s) { s.high_shelf_gain_db = -inf; }, "high shelf gain"},
        {[](TrackEffectsSettings& s) { s.compressor.values.threshold_db = -80.0f; }, "compressor threshold"},
        {[](TrackEffectsSettings& s) { s.compressor.values.ratio = 30.0f; }, "compressor ratio"},
        {[](TrackEffectsSettings& s) { s.compressor.values.attack_ms = 0.05f; }, "compressor attack"},
        {[](TrackEffectsSettings& s) { s.compressor.values.release_ms = 2001.0f; }, "compressor release"},
        {[](TrackEffectsSettings& s) { s.compressor.values.knee_db = -1.0f; }, "compressor knee"},
        {[](TrackEffectsSettings& s) { s.compressor.values.makeup_db = nan; }, "compressor makeup gain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackEffectsSettings s;
        c.edit(s);
        const auto v = validate_track_effects(s);
        // An assertion rather than an expectation, because error() may only be read when no value
        // is held.
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().field, c.name);
        // The rate is valid here, so configuring has to report the same field as validating alone.
        EXPECT_EQ(configure_track_effects(48000.0f, s).error().field, c.name);
    }
    // Values lying on a limit are accepted: a release of 2000 ms passes here, while 2001 ms is
    // refused in the table above.
    TrackEffectsSettings edges;
    edges.low_shelf_gain_db = -12.0f;
    edges.compressor.values = {-60.0f, 20.0f, 0.1f, 2000.0f, 24.0f, 12.0f};
    EXPECT_TRUE(validate_track_effects(edges).has_value());
    EXPECT_EQ(TrackEffectsError{"compressor ratio"}.message(), "invalid track effects setting: compressor ratio");
}

TEST(TrackEffects, SampleRateIsCheckedAfterTheSettings) {
    // The finite rates lie 1 Hz outside the accepted range, whose ends 8000 and 384000 are
    // themselves valid, as the last two checks show. NaN needs its own case because it compares
    // false against both limits.
    for (float rate : {7999.0f, 384001.0f, nan, inf}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(configure_track_effects(rate, TrackEffectsSettings{}).error().field, "sample rate");
    }
    // With both the rate and a setting wrong, the setting is the one reported.
    TrackEffectsSettings bad;
    bad.compressor.values.ratio = 30.0f;
    EXPECT_EQ(configure_track_effects(7999.0f, bad).error().field, "compressor ratio");
    EXPECT_TRUE(configure_track_effects(8000.0f, TrackEffectsSettings{}).has_value());
    EXPECT_TRUE(configure_track_effects(384000.0f, TrackEffectsSettings{}).has_value());
}

TEST(TrackEffects, DefaultChainIsIdleAndBitExact) {
    TrackEffects chain = chain_of(TrackEffectsSettings{});
    EXPECT_TRUE(chain.idle);
    // These frames defeat an ordinary float comparison: NaN is unequal even to itself, and -0.0
    // equals 0.0 although the sign bit differs. Comparing the bit patterns covers both.
    const float frames[][2] = {{0.3f, -0.7f}, {5.0f, 1e-30f}, {nan, inf}, {-0.0f, 0.0f}};
    for (const auto& f : frames) {
        const auto [l, r] = process_track_effects(chain, f[0], f[1]);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(f[0]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(f[1]));
    }
    // Not idle as soon as anything is active, and never idle again.
    EXPECT_FALSE(chain_of(active()).idle);
    // One non-zero shelf gain is enough to end idling, even with the bypass flag left at its
    // default.
    TrackEffectsSettings bypassed_gain;
    bypassed_gain.low_shelf_gain_db = 1.0f;
    EXPECT_FALSE(chain_of(bypassed_gain).idle);
    ASSERT_TRUE(update_track_effects(chain, active()).has_value());
    EXPECT_FALSE(chain.idle);
    ASSERT_TRUE(update_track_effects(chain, TrackEffectsSettings{}).has_value());
    EXPECT_FALSE(chain.idle);
}

// Returns 20 * log10 of output RMS over input RMS, so a doubled level reads as about 6.02 dB. Both
// channels get the same sample and only the left is measured. The chain is advanced by the whole
// signal and keeps that history, which is why every measurement below gets a chain of its own.
double gain_db_at(TrackEffects& chain, float hz) {
    const std::vector<float> x = fx_test::sine(hz, 48000.0f, 48000, 0.1f);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = process_track_effects(chain, x[i], x[i]).first;
    return 20.0 * std::log10(fx_test::rms(y, 24000) / fx_test::rms(x, 24000));
}

TEST(TrackEffects, EqualiserBandsShapeTheTrack) {
    TrackEffectsSettings s = active();
    s.middle_gain_db = 6.0f;
    TrackEffects mid = chain_of(s);
    EXPECT_NEAR(gain_db_at(mid, 1000.0f), 6.0, 0.05);
    s = active();
    s.middle_gain_db = 0.0f;
    s.low_shelf_gain_db = -9.0f;
    s.high_shelf_gain_db = 4.0f;
    TrackEffects shelves = chain_of(s);
    // The shelves are probed far out, at 30 Hz and 18000 Hz, because a shelf approaches its full
    // gain gradually. The tolerance is therefore wider than for the middle band at 1000 Hz.
    EXPECT_NEAR(gain_db_at(shelves, 30.0f), -9.0, 0.3);
    TrackEffects shelves2 = chain_of(s);
    EXPECT_NEAR(gain_db_at(shelves2, 18000.0f), 4.0, 0.3);
}

TEST(TrackEffects, GainChangesGlideInSixteenFrameSteps) {
    TrackEffectsSettings s = active();
    s.middle_gain_db = 0.0f;
    TrackEffects chain = chain_of(s);
    s.middle_gain_db = 12.0f;
    ASSERT_TRUE(update_track_effects(chain, s).has_value());
    // An update only moves the target; the current gain waits for the next processed frame.
    EXPECT_EQ(chain.band_gains[1].current, 0.0f);
    process_track_effects(chain, 0.0f, 0.0f);
    const float first = chain.band_gains[1].current;
    // A one-pole follower with coefficient c keeps (1 - c) of its distance per frame, so (1 -
    // c)^16 of it is left after 16 frames. The first processed frame makes that whole step at
    // once, starting from 0 and heading for 12 dB.
    EXPECT_NEAR(first, 12.0f * (1.0f - std::pow(1.0f - chain.band_gains[1].coefficient, 16.0f)), 1e-4f);
    for (int i = 0; i < 15; ++i) process_track_effects(chain, 0.0f, 0.0f);
    EXPECT_EQ(chain.band_gains[1].current, first);  // no step between the updates
    // The filter must have been set to the same gain the follower holds. Widening a float to
    // double is exact, so equality is the right test.
    EXPECT_EQ(chain.bands[1].gain_db, static_cast<double>(first));
    for (int i = 0; i < 48000; ++i) process_track_effects(chain, 0.0f, 0.0f);
    // Exact equality requires the follower to land on its target, not merely to come close to it.
    EXPECT_EQ(chain.band_gains[1].current, 12.0f);
    EXPECT_EQ(chain.bands[1].gain_db, 12.0);
}

// Frames until the wet follower is within 1 % of its target, after an update.
int frames_to_fade(TrackEffects& chain, const TrackEffectsSettings& next, float probe) {
    EXPECT_TRUE(update_track_effects(chain, next).has_value());
    for (int n = 1; n < 48000; ++n) {
        process_track_effects(chain, probe, probe);
        // Both followers are checked so that one helper serves the bypass and the compressor
        // switch; the one that is not switched already rests on its target.
        if (std::fabs(chain.wet.current - chain.wet.target) < 0.01f &&
            std::fabs(chain.compressor_mix.current - chain.compressor_mix.target) < 0.01f)
            return n;
    }
    // No fade finished within 47999 frames. The callers expect a count near 1768, so -1 fails
    // their comparison.
    return -1;
}

TEST(TrackEffects, BypassAndCompressorSwitchesCrossFadeOverAboutEightMilliseconds) {
    TrackEffects chain = chain_of(active());
    for (int i = 0; i < 4800; ++i) process_track_effects(chain, 0.2f, 0.2f);
    TrackEffectsSettings bypassed = active();
    bypassed.bypass = true;
    const int n = frames_to_fade(chain, bypassed, 0.2f);
    // The time constant is 0.008 * 48000 = 384 frames. The remaining distance falls as exp(-n /
    // 384) and reaches 1 % at n = 384 * ln(100), about 1768 frames or 37 ms.
    EXPECT_NEAR(n, 0.008 * 48000 * std::log(100.0), 2.0);  // 4.6 time constants
    for (int i = 0; i < 4800; ++i) process_track_effects(chain, 0.2f, 0.2f);
    // NaN has to come out as NaN here, whereas the wet path replaces it, as the non-finite test
    // further down shows. The exact 0.5 on the right channel rules out a remaining wet share that
    // alters the sample.
    const auto [l, r] = process_track_effects(chain, nan, 0.5f);  // fully dry: untouched
    EXPECT_TRUE(std::isnan(l));
    EXPECT_EQ(r, 0.5f);

    TrackEffectsSettings squash = active();
    squash.middle_gain_db = 0.0f;
    squash.compressor.enabled = true;
    // A steady 0.5 is about -6 dB, 34 dB over the -40 dB threshold. At ratio 20 that leaves 34 /
    // 20 = 1.7 dB over it, so the output settles near -38.3 dB or 0.012, well below the 0.05
    // checked.
    squash.compressor.values = {-40.0f, 20.0f, 0.1f, 100.0f, 0.0f, 0.0f};
    TrackEffects comp = chain_of(squash);
    for (int i = 0; i < 4800; ++i) process_track_effects(comp, 0.5f, 0.5f);
    EXPECT_LT(process_track_effects(comp, 0.5f, 0.5f).first, 0.05f);
    TrackEffectsSettings released = squash;
    released.compressor.enabled = false;
    EXPECT_NEAR(frames_to_fade(comp, released, 0.5f), 0.008 * 48000 * std::log(100.0), 2.0);
    for (int i = 0; i < 4800; ++i) process_track_effects(comp, 0.5f, 0.5f);
    EXPECT_NEAR(process_track_effects(comp, 0.5f, 0.5f).first, 0.5f, 1e-5f);
}

TEST(TrackEffects, UpdatesEqualOrInvalidChangeNothing) {
    TrackEffects chain = chain_of(active());
    TrackEffectsSettings s = active();
    s.middle_gain_db = -3.0f;
    ASSERT_TRUE(update_track_effects(chain, s).has_value());
    // Forty frames cover three gain steps, on frames 1, 17 and 33, so the snapshots hold followers
    // that have already moved.
    for (int i = 0; i < 40; ++i) process_track_effects(chain, 0.1f, 0.1f);
    const auto gains = chain.band_gains;
    const auto values = chain.compressor_values;
    const auto wet = chain.wet;
    ASSERT_TRUE(update_track_effects(chain, s).has_value());
    EXPECT_EQ(chain.band_gains, gains);
    EXPECT_EQ(chain.compressor_values, values);
    EXPECT_EQ(chain.wet, wet);

    // One bad field must reject the whole update. The bypass change is valid by itself, so a
    // partial update would show up in the stored settings or in the wet follower.
    TrackEffectsSettings bad = s;
    bad.high_shelf_gain_db = 13.0f;
    bad.bypass = true;
    EXPECT_EQ(update_track_effects(chain, bad).error().field, "high shelf gain");
    EXPECT_EQ(chain.settings, s);
    EXPECT_EQ(chain.wet, wet);
}

TEST(TrackEffects, ResetClearsStateAndJumpsToTheTargets) {
    TrackEffectsSettings s = active();
    s.compressor.enabled = true;
    s.compressor.values.threshold_db = -40.0f;
    TrackEffects chain = chain_of(s);
    for (int i = 0; i < 2000; ++i) process_track_effects(chain, std::sin(0.1f * i), 0.5f);
    s.middle_gain_db = -6.0f;
    s.compressor.values.ratio = 10.0f;
    ASSERT_TRUE(update_track_effects(chain, s).has_value());
    // A single frame after the update starts the glide, so the followers are still on their way
    // when the reset has to jump them to their targets.
    process_track_effects(chain, 0.3f, 0.3f);
    reset_track_effects(chain);
    EXPECT_EQ(chain.band_gains[1].current, -6.0f);
    EXPECT_EQ(chain.compressor_values[1].current, 10.0f);
    // The compressor holds its own copy of the ratio, which the reset must bring into line with
    // the follower.
    EXPECT_EQ(chain.compressor.settings.ratio, 10.0f);
    EXPECT_EQ(chain.compressor.gain_reduction_db, 0.0f);
    EXPECT_EQ(chain.bands[1].gain_db, -6.0);
    for (const auto& band : chain.bands) EXPECT_EQ(band.state, (decltype(band.state){}));
    // Afterwards it runs exactly as a chain built from these settings.
    TrackEffects fresh = chain_of(s);
    // Exact agreement over 500 frames also exposes leftovers that the field checks above do not
    // look at. Opposite signs on the two channels keep them distinguishable.
    for (int i = 0; i < 500; ++i) {
        const float x = std::sin(0.03f * i);
        ASSERT_EQ(process_track_effects(chain, x, -x), process_track_effects(fresh, x, -x));
    }
}

TEST(TrackEffects, NonFiniteSamplesNeverStickInTheFilters) {
    TrackEffectsSettings s = active();
    s.low_shelf_gain_db = 6.0f;
    s.compressor.enabled = true;
    TrackEffects a = chain_of(s);
    TrackEffects b = chain_of(s);
    for (int i = 0; i < 4000; ++i) {
        const float x = 0.5f * std::sin(0.02f * i);
        // Hits frames 3, 503 and so on up to 3503, eight in all. Chain b gets silence on those
        // frames, so equal outputs mean that a non-finite input acts exactly like 0. Without that,
        // a NaN would circulate in the recursive filters and spoil all later output.
        const bool broken = i % 500 == 3;
        const auto ya = process_track_effects(a, broken ? nan : x, broken ? -inf : -x);
        const auto yb = process_track_effects(b, broken ? 0.0f : x, broken ? 0.0f : -x);
        ASSERT_TRUE(std::isfinite(ya.first) && std::isfinite(ya.second)) << i;
        ASSERT_EQ(ya, yb) << i;
    }
}

TEST(TrackEffects, ProcessingUpdatesAndResetsAllocateNothing) {
    TrackEffects chain = chain_of(active());
    TrackEffectsSettings next = active();
    next.compressor.enabled = true;
    // Counting starts after the chain and both settings exist, so only the loop is measured. It
    // includes an update that switches the compressor on and, 10000 frames later, a reset.
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        if (i == 5000) (void)update_track_effects(chain, next);
        if (i == 15000) reset_track_effects(chain);
        sum += process_track_effects(chain, std::sin(0.01f * i), 0.1f).first;
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
