#include <gtest/gtest.h>

#include <string>

#include "base-core/json_value.hpp"

namespace {

// A text that does not read says what is wrong and where, in words a user of a damaged
// settings or project file can act on, not in the parser's grammar terms.
TEST(JsonValue, ASyntaxErrorSaysWhatIsWrongAndWhere) {
    const struct {
        const char* kind;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "the text is empty"},
        {"blanks only", " \n\t", "the text is empty"},
        {"stray comma", R"({"schemaVersion": 1, "locale": "En",,,)", "unexpected ',' at line 1, column 37"},
        {"cut short", "{\n  \"a\": [1, 2", "the text ends too early at line 2, column 13"},
        {"plain words", "hello, this is a note", "unknown word 'h' at line 1, column 1"},
        {"trailing text", "{} x", "more text after the end of the JSON value at line 1, column 4"},
        {"open string", "{\"a\": \"abc", "a broken text string at line 1, column 11"},
        {"bad number", "[-]", "a malformed number at line 1, column 3"},
        {"zero byte", std::string("{\"a\":\0}", 7), "it holds binary data, not text"},
        {"key without quotes", "{a:1}", "unknown word 'a' at line 1, column 2"},
        {"value where a key goes", "{1:1}", "unexpected a number at line 1, column 2"},
        {"too deep", std::string(200, '['), "it nests more than 128 levels deep"},
    };
    for (const auto& c : cases) {
        const auto parsed = base_core::json::parse_json(c.text);
        ASSERT_FALSE(parsed) << c.kind;
        EXPECT_EQ(parsed.error(), c.error) << c.kind;
        EXPECT_EQ(parsed.error().find("syntax error"), std::string::npos) << c.kind;
    }
}

}  // namespace
