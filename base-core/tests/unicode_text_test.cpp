#include <gtest/gtest.h>

#include "base-core/unicode_text.hpp"

namespace {

using namespace base_core::text;

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"  drop-d \t", "drop-d"},
        {"\u00A0\u3000C#m\u2009", "C#m"},
        {"\u200BC", "\u200BC"},  // zero-width space is not white space
        {" a b ", "a b"},
        {"\n\r\v\f", ""},
        {"", ""},
        {"\xff ", "\xff"},  // a stray byte is kept, the blank after it goes
        {" \xe2\x99", "\xe2\x99"},  // truncated sequence at the end
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeText, DecodesAndEncodesCodePoints) {
    EXPECT_EQ(decode_utf8("B\u266D"), (std::vector<char32_t>{U'B', U'\u266D'}));
    EXPECT_EQ(decode_utf8("\xC0\x80x"), (std::vector<char32_t>{0xFFFD, 0xFFFD, U'x'}));
    EXPECT_EQ(decode_utf8("\xED\xA0\x80"), (std::vector<char32_t>{0xFFFD, 0xFFFD, 0xFFFD}));
    std::string out;
    for (char32_t c : {U'a', U'\u00F8', U'\u25B3', U'\U0001F3B8'}) append_utf8(out, c);
    EXPECT_EQ(out, "a\u00F8\u25B3\U0001F3B8");
}

TEST(UnicodeText, AsciiCaseFolding) {
    EXPECT_EQ(ascii_lower("DROP D \u00C4"), "drop d \u00C4");
    EXPECT_TRUE(equal_ignoring_ascii_case("Unknown", "UNKNOWN"));
    EXPECT_FALSE(equal_ignoring_ascii_case("unknow", "unknown"));
    EXPECT_FALSE(equal_ignoring_ascii_case("\u00E4", "\u00C4"));
}

}  // namespace

namespace {

// Line breaks, tabs and other controls become spaces; the rest stays.
TEST(UnicodeText, OneLineTurnsBreaksIntoSpaces) {
    EXPECT_EQ(base_core::text::one_line("a\nb\r\tc\x7f\u0085d\u2028e\u2029f \u00e9"), "a b  c  d e f \u00e9");
    EXPECT_EQ(base_core::text::one_line("\xff"), "\ufffd");
    EXPECT_EQ(base_core::text::one_line("a\u0080b\u009fc\u00a0d"), "a b c\u00a0d");
}

// A title from a file's tags, shown: nothing in it may reorder or hide the rest.
TEST(UnicodeText, ShownLineDropsTheControlsThatReorderOrHideText) {
    struct Case {
        std::string_view stored, shown;
    };
    const Case cases[] = {
        {"Song \u202Egnp.exe", "Song gnp.exe"},                        // right-to-left override
        {"\u202Aa\u202Bb\u202Cc\u202Dd", "abcd"},                    // embeddings, pop, left-to-right override
        {"x\u2066y\u2067z\u2068w\u2069", "xyzw"},                     // isolates
        {"\u200Ea\u200Fb\u061Cc", "abc"},                             // marks
        {"\ufeffTitle", "Title"},                                      // a byte-order mark at its start
        {"Two\nLines\u0085\u009b31m", "Two Lines  31m"},              // C0 and C1 controls
        {"Mot\u00f6rhead \u05e9\u05dc\u05d5\u05dd \u6b4c", "Mot\u00f6rhead \u05e9\u05dc\u05d5\u05dd \u6b4c"},  // letters stay
        {"a\u200db", "a\u200db"},                                      // a joiner shapes, it reorders nothing
    };
    for (const Case& c : cases) EXPECT_EQ(base_core::text::shown_line(c.stored), c.shown) << c.stored;
}

TEST(UnicodeText, ReplacesEveryOccurrence) {
    using base_core::text::replace_all;
    EXPECT_EQ(replace_all("B\u266D\u266D7", "\u266D", "b"), "Bbb7");
    EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

// Long text keeps its start and its end, cut between code points, never inside one.
TEST(UnicodeText, ElidesTheMiddleOfLongText) {
    using base_core::text::elide_middle;
    const struct {
        const char* text;
        std::size_t longest, head, tail;
        const char* shown;
    } cases[] = {
        {"abcdef", 6, 2, 2, "abcdef"},
        {"abcdefg", 6, 2, 2, "ab…fg"},
        {"\u4e00\u4e8c\u4e09\u56db\u4e94", 4, 1, 1, "\u4e00…\u4e94"},
        {"\u00e9\u00e9\u00e9", 3, 1, 1, "\u00e9\u00e9\u00e9"},
        {"abc", 1, 5, 5, "abc…"},
        {"\xff\xfe", 8, 1, 1, "\ufffd\ufffd"},
        {"", 0, 1, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(elide_middle(c.text, c.longest, c.head, c.tail), c.shown) << c.text;
}

}  // namespace
