/*
 * Checks the conversions between numbers and the text shown for them: gain to decibels, frequency
 * to hertz, and typed text back to a number. Strings are compared exactly, so rounding, sign and
 * spacing all count. The last test joins both directions by feeding the shortest text of a double,
 * also with a decimal comma, through the parser.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "murrel-quindle/views/workbench/number_text.hpp"

namespace {

using namespace murrel_quindle::views;

TEST(NumberText, GainInDecibels) {
    struct Case {
        float gain;
        const char* text;
    };
    // 20 * log10(1.006) is about 0.052 and rounds to +0.1, while 1.005 gives about 0.043, rounds
    // to zero and must then carry no plus sign. A gain of 0.0005 is about -66 dB, yet already
    // reads as minus infinity.
    const Case cases[] = {
        {1.0f, "0.0 dB"}, {2.0f, "+6.0 dB"}, {0.5f, "-6.0 dB"}, {0.0005f, "-\u221E dB"}, {0.0f, "-\u221E dB"},
        {-1.0f, "-\u221E dB"}, {1.006f, "+0.1 dB"}, {1.005f, "0.0 dB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_gain_db(c.gain), c.text) << c.gain;
    EXPECT_EQ(format_gain_db(std::nanf("")), "-\u221E dB");
}

TEST(NumberText, FrequencyDecimalsBelowAHundred) {
    EXPECT_EQ(format_frequency_hz(41.2034f), "41.2 Hz");
    EXPECT_EQ(format_frequency_hz(99.94f), "99.9 Hz");
    EXPECT_EQ(format_frequency_hz(110.0f), "110 Hz");
    EXPECT_EQ(format_frequency_hz(midi_pitch_frequency(28)), "41.2 Hz");
    EXPECT_EQ(format_frequency_hz(midi_pitch_frequency(33)), "55.0 Hz");
    EXPECT_EQ(format_frequency_hz(midi_pitch_frequency(-5)), "8.2 Hz");  // clamped to pitch 0
}

TEST(NumberText, LocalisedTypingPerLanguage) {
    // Language: 0 en, 1 zh-CN, 2 zh-Hant, 3 ja, 4 ko, 5 de, 6 fr, 7 es, 8 pt, 9 ru.
    for (std::uint8_t lang = 0; lang < 10; ++lang) {
        const bool comma = lang >= 5;
        EXPECT_EQ(uses_decimal_comma(lang), comma);
        EXPECT_EQ(localize_decimal("12.5", lang), comma ? "12,5" : "12.5") << int(lang);
        EXPECT_EQ(localize_decimal("120", lang), "120");
    }
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12,5", 12.5},           {"12.5", 12.5},       {" 1 2 0 ", 120.0},
        {"\u22123", -3.0},        {"-3", -3.0},         {"+7", 7.0},
        {"1\u00A0000,25", 1000.25}, {"\t88\n", 88.0},    {"1e2", 100.0},
        {"", std::nullopt},       {"  ", std::nullopt}, {"abc", std::nullopt},
        {"12,5,1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt},  {"+-2", std::nullopt}, {"5 st", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_localized_number(c.text), c.value) << c.text;
}

TEST(NumberText, ShortestTextReadsBack) {
    // The comparison is exact, so 1.0 / 3.0 needs enough digits in its text to give back the very
    // same double.
    for (double v : {0.1, 12.5, 1.0 / 3.0, 440.0, -0.0, 1e-7, 123456789.125}) {
        const auto text = shortest_decimal_text(v);
        EXPECT_EQ(parse_localized_number(text), v) << text;
        EXPECT_EQ(parse_localized_number(localize_decimal(text, 5)), v) << text;
    }
    EXPECT_EQ(shortest_decimal_text(12.5), "12.5");
    EXPECT_EQ(shortest_decimal_text(24.0), "24");
}

}  // namespace
