#include <gtest/gtest.h>

#include "murrel-quindle/state/flows/file_names.hpp"
#include "murrel-quindle/state/number_text.hpp"

namespace {

using namespace murrel_quindle::state;

TEST(FlowTexts, SafeFileStems) {
    const std::pair<const char*, const char*> cases[] = {
        {"My Song (take 2).wav", "My-Song--take-2--wav"},
        {"\xC3\x89lan", "lan"},  // É is one character, one dash, then trimmed
        {"!!!", "murrel-session"},
        {"", "murrel-session"},
        {"groove_01", "groove_01"},
        {"--a--", "a"},
        {"\xE6\xAD\x8C x", "x"},
        {"a\xFF" "b", "a-b"},  // a stray byte counts as one character
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(flows::safe_file_stem(name), stem) << name;
    EXPECT_EQ(flows::file_name_slug("\xC3\x89lan!"), "-lan-");
}

TEST(FlowTexts, NumberFieldTextLosesSpacesAndTakesCommasAndMinusSigns) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 234,5", "1234.5"},
        {"\xE2\x88\x92" "3", "-3"},
        {"   ", ""},
        {"\t1\xC2\xA0" "2\xE2\x80\xAF" "3\xE3\x80\x80", "123"},  // tab, no-break, narrow no-break, ideographic
        {"12.5 %", "12.5%"},
        {"\xE2\x80\x8B" "7", "\xE2\x80\x8B" "7"},  // zero-width space is not white space
        {"4\xFF", "4\xFF"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_whitespace(in), out) << in;
}

}  // namespace
