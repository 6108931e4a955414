/*
 * Checks the text of floating-point and unsigned 128-bit numbers against exact strings in both
 * notations, and reads floats back to confirm that no value is lost.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "base-core/number_text.hpp"

namespace {

using namespace base_core::text;

TEST(NumberText, ShortestRoundTripText) {
    struct Case {
        double value;
        Notation notation;
        const char* text;
    };
    const Case doubles[] = {
        {0.1, Notation::shortest, "0.1"},
        {120.0, Notation::shortest, "120"},
        {-0.0, Notation::shortest, "-0"},
        {1e20, Notation::shortest, "1e+20"},
        {1e20, Notation::fixed, "100000000000000000000"},
        {1.5e-7, Notation::fixed, "0.00000015"},
        {std::numeric_limits<double>::infinity(), Notation::shortest, "inf"},
    };
    for (const auto& c : doubles) EXPECT_EQ(double_text(c.value, c.notation), c.text) << c.text;

    // Widened to double, this value would need 0.10000000149011612; the shortest text has to be
    // found at float precision.
    EXPECT_EQ(float_text(0.1f), "0.1");
    EXPECT_EQ(float_text(1.1920929e-7f), "1.1920929e-07");
    EXPECT_EQ(float_text(1.1920929e-7f, Notation::fixed), "0.00000011920929");
    EXPECT_EQ(float_text(std::nanf("")), "nan");
    // The largest double is about 1.8e308, which takes 309 digits before the point and none after.
    EXPECT_EQ(double_text(std::numeric_limits<double>::max(), Notation::fixed).size(), 309u);
}

TEST(NumberText, FloatTextReadsBackExactly) {
    // The literal 16777217 is 2^24 + 1, which no float holds, so it is already 16777216 here.
    // 1e-45f becomes the smallest subnormal.
    for (float v : {0.3f, 1.0f / 3.0f, 16777217.0f, 3.4028235e38f, 1e-45f}) {
        const std::string s = float_text(v);
        float back = 0;
        std::from_chars(s.data(), s.data() + s.size(), back);
        EXPECT_EQ(back, v) << s;
    }
}

TEST(NumberText, U128Decimal) {
    EXPECT_EQ(u128_text(0), "0");
    EXPECT_EQ(u128_text(18446744073709551615ull), "18446744073709551615");
    const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    EXPECT_EQ(u128_text(max), "340282366920938463463374607431768211455");
    // One more than the largest 64-bit value, so the digits must carry across the two halves.
    EXPECT_EQ(u128_text(static_cast<unsigned __int128>(1) << 64), "18446744073709551616");
}

}  // namespace
