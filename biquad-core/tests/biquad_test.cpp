/*
 * Checks the filter designs through their frequency response, their clamping and their handling of
 * non-finite numbers, then the running filters sample by sample. Exact comparisons are used where
 * both sides go through the same arithmetic, and tolerances where a response is measured. Several
 * tests run a disturbed filter beside an undisturbed copy to show that it recovers completely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

#include "biquad-core/design.hpp"
#include "biquad-core/eq_band.hpp"
#include "biquad-core/filter_chain.hpp"

namespace {

using namespace biquad_core;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample.
// The denominator adds a1 and a2 although the difference equation subtracts them, since those
// terms move to the output's side. The leading 1 is the normalised a0.
double response_db(const BiquadCoefficients& c, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

TEST(FilterChain, PeakingPlusSixDbMeasuresSixDbAtItsCentre) {
    FilterChain chain;
    push_peaking_section(chain, 1000.0f, 6.0f, 48000.0f, 0.7f);
    double in_power = 0.0, out_power = 0.0;
    for (int i = 0; i < 96000; ++i) {
        const float x = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
        const float y = process_biquad_chain(chain, x);
        // The first second lets the transient die away. The remaining 48000 samples hold exactly
        // 1000 periods, so a partial period cannot skew the power ratio.
        if (i >= 48000) {  // settled; a whole number of periods
            in_power += double(x) * x;
            out_power += double(y) * y;
        }
    }
    // Uses 10 times the logarithm because these are powers; response_db uses 20 for an amplitude.
    EXPECT_NEAR(10.0 * std::log10(out_power / in_power), 6.0, 0.01);
}

TEST(Design, ResponsesAtTheirDefiningFrequencies) {
    const double rate = 48000.0;
    EXPECT_NEAR(response_db(design_peaking(1000, 6, rate, 0.7), 1000, rate), 6.0, 1e-9);
    EXPECT_NEAR(response_db(design_peaking(1000, -9, rate, 2), 1000, rate), -9.0, 1e-9);
    // Shelves are probed far from their corner, where one side should show the full gain and the
    // other none. For the high shelf, 23999 Hz is just below half the rate.
    EXPECT_NEAR(response_db(design_low_shelf(120, 6, rate, 0.707), 1, rate), 6.0, 1e-3);
    EXPECT_NEAR(response_db(design_low_shelf(120, 6, rate, 0.707), 20000, rate), 0.0, 1e-3);
    EXPECT_NEAR(response_db(design_high_shelf(8000, -6, rate, 0.707), 23999, rate), -6.0, 1e-3);
    EXPECT_NEAR(response_db(design_high_shelf(8000, -6, rate, 0.707), 10, rate), 0.0, 1e-3);
    EXPECT_NEAR(response_db(design_low_pass(1000, rate, 0.707), 1, rate), 0.0, 1e-6);
    // At its cutoff a pass filter's gain equals Q, and 20 log10(0.707) is -3.01 dB.
    EXPECT_NEAR(response_db(design_low_pass(1000, rate, 0.707), 1000, rate), -3.01, 0.01);
    EXPECT_LT(response_db(design_low_pass(1000, rate, 0.707), 20000, rate), -50.0);
    EXPECT_NEAR(response_db(design_high_pass(1000, rate, 0.707), 1000, rate), -3.01, 0.01);
    EXPECT_LT(response_db(design_high_pass(1000, rate, 0.707), 10, rate), -80.0);
}

// With A equal to 1 the numerator and denominator match, so the section leaves the signal alone
// even though b1 and b2 are not zero.
TEST(Design, ZeroGainPeakingIsTransparent) {
    const BiquadCoefficients c = design_peaking(1000, 0, 44100, 0.8);
    EXPECT_DOUBLE_EQ(c.b0, 1.0);
    EXPECT_DOUBLE_EQ(c.b1, c.a1);
    EXPECT_DOUBLE_EQ(c.b2, c.a2);
}

// Puts each bad value in one argument at a time, so a missing check on that argument cannot hide
// behind another.
TEST(Design, NonFiniteInputsGiveThePassThroughSection) {
    const BiquadCoefficients identity{1, 0, 0, 0, 0};
    const double bad[] = {nan, inf, -inf};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_EQ(design_peaking(v, 6, 48000, 1), identity);
        EXPECT_EQ(design_peaking(1000, 6, v, 1), identity);
        EXPECT_EQ(design_peaking(1000, 6, 48000, v), identity);
        EXPECT_EQ(design_peaking(1000, v, 48000, 1), identity);
        EXPECT_EQ(design_low_shelf(1000, v, 48000, 1), identity);
        EXPECT_EQ(design_high_shelf(v, 6, 48000, 1), identity);
        EXPECT_EQ(design_high_shelf(1000, v, 48000, 1), identity);
        EXPECT_EQ(design_low_pass(v, 48000, 1), identity);
        EXPECT_EQ(design_high_pass(1000, v, 1), identity);
        EXPECT_EQ(design_high_pass(1000, 48000, v), identity);
        // The pass filters have no gain to check.
        EXPECT_NE(design_biquad({1000, v, 1, FilterType::LowPass}, 48000), identity);
        // A shelf does use its gain, so the same bad value now gives the identity.
        EXPECT_EQ(design_biquad({1000, v, 1, FilterType::LowShelf}, 48000), identity);
    }
}

TEST(Design, ParametersAreClampedBeforeDesign) {
    // The limit is 0.499 * 48000 = 23952.
    EXPECT_EQ(design_peaking(30000, 6, 48000, 1), design_peaking(23952, 6, 48000, 1));
    EXPECT_EQ(design_peaking(1000, 6, 48000, 0), design_peaking(1000, 6, 48000, 1e-4));
    EXPECT_EQ(design_peaking(1000, 6, 48000, 1e9), design_peaking(1000, 6, 48000, 10000));
    EXPECT_EQ(design_peaking(1000, 200, 48000, 1), design_peaking(1000, 120, 48000, 1));
    EXPECT_EQ(design_low_shelf(1000, -500, 48000, 1), design_low_shelf(1000, -120, 48000, 1));
    // A negative frequency rises to the lower limit, 1e-6 * 48000 = 0.048.
    EXPECT_EQ(design_low_pass(-5, 48000, 1), design_low_pass(0.048, 48000, 1));
    // The rate of 0.5 is raised to 1 first; the lower frequency limit is then the absolute 1e-4,
    // since 1e-6 times the rate is smaller.
    EXPECT_EQ(design_low_pass(1e-9, 0.5, 1), design_low_pass(1e-4, 1, 1));
}

// The same numbers go through each type, so two swapped cases would give the wrong coefficients.
// The pass filters are compared without the gain.
TEST(Design, DispatchesOnTheFilterType) {
    const double rate = 44100;
    EXPECT_EQ(design_biquad({500, 3, 0.9, FilterType::Peaking}, rate), design_peaking(500, 3, rate, 0.9));
    EXPECT_EQ(design_biquad({500, 3, 0.9, FilterType::LowShelf}, rate), design_low_shelf(500, 3, rate, 0.9));
    EXPECT_EQ(design_biquad({500, 3, 0.9, FilterType::HighShelf}, rate), design_high_shelf(500, 3, rate, 0.9));
    EXPECT_EQ(design_biquad({500, 3, 0.9, FilterType::LowPass}, rate), design_low_pass(500, rate, 0.9));
    EXPECT_EQ(design_biquad({500, 3, 0.9, FilterType::HighPass}, rate), design_high_pass(500, rate, 0.9));
}

TEST(EqBand, ClampsItsRateAndSettings) {
    struct Case {
        std::string name;
        EqBandSettings asked;
        float rate;
        double want_rate;
        EqBandSettings want;
    };
    // The top frequency follows the clamped rate: 0.45 * 48000 = 21600. The last case has infinite
    // gain, which falls back to 0 rather than to the 24 dB limit.
    const Case cases[] = {
        {"low rate", {1000, 3, 1, FilterType::Peaking}, 4000.0f, 8000, {1000, 3, 1, FilterType::Peaking}},
        {"high rate", {1000, 3, 1, FilterType::Peaking}, 1e6f, 384000, {1000, 3, 1, FilterType::Peaking}},
        {"nan rate", {1000, 3, 1, FilterType::Peaking}, std::nanf(""), 48000, {1000, 3, 1, FilterType::Peaking}},
        {"frequency above 0.45 rate", {50000, 0, 1, FilterType::HighShelf}, 48000.0f, 48000,
         {21600, 0, 1, FilterType::HighShelf}},
        {"frequency below 20", {5, 0, 1, FilterType::LowShelf}, 48000.0f, 48000, {20, 0, 1, FilterType::LowShelf}},
        {"gain and Q too large", {1000, 30, 100, FilterType::Peaking}, 48000.0f, 48000,
         {1000, 24, 24, FilterType::Peaking}},
        {"gain and Q too small", {1000, -30, 0.01, FilterType::Peaking}, 48000.0f, 48000,
         {1000, -24, 0.1, FilterType::Peaking}},
        {"non-finite settings", {nan, inf, nan, FilterType::LowPass}, 44100.0f, 44100,
         {1000, 0, 0.707, FilterType::LowPass}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const EqBand band = new_eq_band(tc.asked, tc.rate);
        EXPECT_EQ(band.sample_rate, tc.want_rate);
        EXPECT_EQ(band.frequency_hz, tc.want.frequency_hz);
        EXPECT_EQ(band.gain_db, tc.want.gain_db);
        EXPECT_EQ(band.q, tc.want.q);
        EXPECT_EQ(band.filter_type, tc.want.filter_type);
        // Designing directly from the expected values shows that the coefficients come from the
        // clamped settings, not from those asked for.
        EXPECT_EQ(band.coefficients, design_biquad(tc.want, tc.want_rate));
        for (const auto& channel : band.state) EXPECT_EQ(channel, eq::ChannelState{});
    }
}

TEST(EqBand, UpdateRedesignsOnlyOnARealChangeAndKeepsTheMemory) {
    // The gain is stored as 24, which is why asking for 40 or 24 below counts as no change.
    EqBand band = new_eq_band({1000, 30, 0.8, FilterType::Peaking}, 48000.0f);
    band.state[0] = {0.1, 0.2, 0.3, 0.4};
    // A marker in the coefficients survives updates that change nothing after clamping.
    const BiquadCoefficients marker{9, 9, 9, 9, 9};
    band.coefficients = marker;
    update_eq_band(band, {1000, 40, 0.8, FilterType::Peaking});
    update_eq_band(band, {1000, 24, 0.8, FilterType::Peaking});
    EXPECT_EQ(band.coefficients, marker);

    // Changing the type alone is enough for a redesign, which replaces the marker.
    update_eq_band(band, {1000, 24, 0.8, FilterType::LowShelf});
    EXPECT_EQ(band.coefficients, design_low_shelf(1000, 24, 48000, 0.8));
    // Clamps to 0.45 * 48000 = 21600, using the rate the band was created with.
    update_eq_band(band, {99999, 3, 0.8, FilterType::LowShelf});
    EXPECT_EQ(band.frequency_hz, 21600.0);
    EXPECT_EQ(band.coefficients, design_low_shelf(21600, 3, 48000, 0.8));
    // Two redesigns later the memory set by hand is still there; clearing it would make a playing
    // signal jump.
    EXPECT_EQ(band.state[0], (eq::ChannelState{0.1, 0.2, 0.3, 0.4}));
}

TEST(FilterChain, EmptyChainPassesTheInput) {
    FilterChain chain;
    EXPECT_EQ(process_biquad_chain(chain, 0.3f), 0.3f);
}

TEST(FilterChain, DifferenceEquationInSinglePrecision) {
    FilterChain chain;
    // Gives the five coefficients and leaves the memory at zero. They are powers of two, so the
    // sums are exact in single precision and can be compared for equality.
    chain.sections.push_back({0.5f, 0.25f, 0.125f, -0.5f, 0.25f});
    EXPECT_EQ(process_biquad_chain(chain, 1.0f), 0.5f);
    EXPECT_EQ(process_biquad_chain(chain, 0.0f), 0.25f + 0.25f);            // b1 x1 - a1 y1
    // By now x2 is 1 and both earlier outputs are 0.5, so the result is 0.125 + 0.25 - 0.125 =
    // 0.25.
    EXPECT_EQ(process_biquad_chain(chain, 0.0f), 0.125f + 0.25f - 0.125f);  // b2 x2 - a1 y1 - a2 y2
}

TEST(FilterChain, ANaNInputCountsAsZero) {
    FilterChain chain;
    push_peaking_section(chain, 800.0f, 6.0f, 44100.0f, 0.7f);
    push_peaking_section(chain, 800.0f, 6.0f, 44100.0f, 0.7f);
    // Copied before a sample has run, so both chains start from the same zero memory and the same
    // coefficients.
    FilterChain fresh = chain;
    process_biquad_chain(chain, 0.5f);
    process_biquad_chain(fresh, 0.5f);
    // The second chain gets a real 0 where the first gets a NaN; equal outputs here and on the
    // next sample show that the NaN left no trace.
    EXPECT_EQ(process_biquad_chain(chain, std::nanf("")), process_biquad_chain(fresh, 0.0f));
    EXPECT_EQ(chain.sections[0].x1, 0.0f);
    EXPECT_EQ(process_biquad_chain(chain, 0.5f), process_biquad_chain(fresh, 0.5f));
}

TEST(FilterChain, AnOverflowingSectionOutputsZeroAndRestartsFromZeroMemory) {
    FilterChain chain;
    push_peaking_section(chain, 800.0f, 24.0f, 44100.0f, 0.7f);
    process_biquad_chain(chain, 0.5f);
    // The sample is finite, but b0 is about 1.3, and 1.3 * 3e38 exceeds the largest float, about
    // 3.4e38. The output becomes infinite and triggers the reset.
    EXPECT_EQ(process_biquad_chain(chain, 3e38f), 0.0f);
    // Equality covers the memory too. The expected section names only the coefficients, so its
    // memory has the default zeros.
    EXPECT_EQ(chain.sections[0], (BiquadSection{chain.sections[0].b0, chain.sections[0].b1, chain.sections[0].b2,
                                                chain.sections[0].a1, chain.sections[0].a2}));
    FilterChain fresh;
    push_peaking_section(fresh, 800.0f, 24.0f, 44100.0f, 0.7f);
    // Matches a chain that has processed nothing, so the earlier 0.5 is forgotten as well.
    EXPECT_EQ(process_biquad_chain(chain, 0.25f), process_biquad_chain(fresh, 0.25f));
}

TEST(EqBand, ProcessingInDoublePrecisionRecoversFromNonFiniteSamples) {
    EqBand band = new_eq_band({1000.0, 6.0, 0.8, FilterType::Peaking}, 48000.0f);
    // Taken before processing, so it later stands for a band with empty memory.
    EqBand fresh = band;
    for (int i = 0; i < 10; ++i) process_eq_band(band, 0, 0.3);
    process_eq_band(band, 1, -0.2);
    // Unlike the single-precision section, the band does not turn a NaN input into 0 beforehand.
    // The NaN reaches the output, and that causes the reset.
    EXPECT_EQ(process_eq_band(band, 0, nan), 0.0);
    EXPECT_EQ(band.state[0], eq::ChannelState{});  // the left memory starts afresh
    EXPECT_NE(band.state[1], eq::ChannelState{});  // the right one is untouched
    EXPECT_EQ(process_eq_band(band, 0, 0.5), process_eq_band(fresh, 0, 0.5));
    EXPECT_EQ(process_eq_band(band, 0, inf), 0.0);
    clear_eq_band(band);
    // Checks the right channel because the infinity had already emptied the left one; only this
    // memory still held something for clear_eq_band to remove.
    EXPECT_EQ(band.state[1], eq::ChannelState{});
}

}  // namespace
