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

namespace {

bool same_tree(const base_core::json::Value& a, const base_core::json::Value& b) {
    if (a.data.index() != b.data.index()) return false;
    if (const auto* x = a.as_array()) {
        const auto& y = *b.as_array();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same_tree((*x)[i], y[i])) return false;
        return true;
    }
    if (const auto* x = a.as_object()) {
        const auto& y = *b.as_object();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if ((*x)[i].first != y[i].first || !same_tree((*x)[i].second, y[i].second)) return false;
        return true;
    }
    return base_core::json::describe_json_value(a) == base_core::json::describe_json_value(b);
}

// Reduced while it is read, the tree is the one collapse_objects makes of the whole tree:
// repeated keys at every depth (the last wins), keys in byte order, objects inside arrays
// inside objects; and the same errors.
TEST(JsonValue, CollapsingWhileReadingGivesTheCollapsedTree) {
    const char* texts[] = {
        R"({"b": 1, "a": 2, "b": 3})",
        R"({"z": {"y": [1, {"k": 1, "k": {"deep": true, "deep": false}}], "x": null}, "z": "last"})",
        R"([{"n": 1, "m": [], "n": [2, 3]}, {"": 0, "": 1}, [[{"q": 1.5, "Q": -2}]]])",
        R"({"notes": [{"startMs": 0, "pitch": 28, "startMs": 10}, {"pitch": 30}], "title": "t", "notes": []})",
        R"("plain")",
        R"(42)",
    };
    for (const char* text : texts) {
        auto whole = base_core::json::parse_json(text);
        ASSERT_TRUE(whole) << text;
        base_core::json::collapse_objects(*whole);
        auto reduced = base_core::json::parse_json_collapsed(text);
        ASSERT_TRUE(reduced) << text;
        EXPECT_TRUE(same_tree(*whole, *reduced)) << text;
    }
    for (const char* bad : {"", "{\"a\": 1,", "\xEF\xBB\xBF{}", "[1] [2]"})
        EXPECT_EQ(base_core::json::parse_json_collapsed(bad).error(), base_core::json::parse_json(bad).error()) << bad;
}

}  // namespace
