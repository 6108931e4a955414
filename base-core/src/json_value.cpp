#include "base-core/json_value.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base-core/json_writer.hpp"

namespace base_core::json {
namespace {

constexpr std::size_t max_nesting_depth = 128;

void collapse_one_object(Object& object);

// Builds the tree in document order, keeping repeated keys; or, collapsing, each object
// reduced as collapse_objects would reduce it as soon as it ends and each array held at its
// size, so a large document's tree never holds its growth room or its repeated keys at once.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(bool collapsing) : collapsing_(collapsing) {}

    bool null() override { return put(Value{}); }
    bool boolean(bool v) override { return put(Value{v}); }
    bool number_integer(number_integer_t v) override {
        if (v >= 0) return put(Value{static_cast<std::uint64_t>(v)});
        return put(Value{static_cast<std::int64_t>(v)});
    }
    bool number_unsigned(number_unsigned_t v) override { return put(Value{static_cast<std::uint64_t>(v)}); }
    bool number_float(number_float_t v, const string_t&) override { return put(Value{static_cast<double>(v)}); }
    bool string(string_t& v) override { return put(Value{std::move(v)}); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        if (too_deep()) return false;
        stack_.push_back(Value{Object{}});
        return true;
    }
    bool key(string_t& k) override {
        pending_keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() override { return finish(); }
    bool start_array(std::size_t) override {
        if (too_deep()) return false;
        stack_.push_back(Value{Array{}});
        return true;
    }
    bool end_array() override { return finish(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error_ = ex.what();
        return false;
    }

    Value root;
    std::string error_;
    bool too_deep_ = false;

private:
    // The tree is walked recursively later, so hostile nesting is refused here.
    bool too_deep() {
        if (stack_.size() < max_nesting_depth) return false;
        too_deep_ = true;
        return true;
    }
    bool finish() {
        Value done = std::move(stack_.back());
        stack_.pop_back();
        if (collapsing_) {
            if (Object* object = done.as_object()) collapse_one_object(*object);
            else if (Array* array = done.as_array()) array->shrink_to_fit();
        }
        return put(std::move(done));
    }
    bool put(Value v) {
        if (stack_.empty()) {
            root = std::move(v);
        } else if (Object* object = stack_.back().as_object()) {
            object->push_back(Member{std::move(pending_keys_.back()), std::move(v)});
            pending_keys_.pop_back();
        } else {
            stack_.back().as_array()->push_back(std::move(v));
        }
        return true;
    }

    std::vector<Value> stack_;
    std::vector<std::string> pending_keys_;
    bool collapsing_ = false;
};

// The token as a person reads it ("','", "a text string", "true").
std::string token_words(std::string_view token) {
    if (token == "string literal") return "a text string";
    if (token == "number literal") return "a number";
    if (token.ends_with(" literal")) return std::string(token.substr(0, token.size() - 8));
    return std::string(token);
}

// The parser's text ("[json.exception.parse_error.101] parse error at line 1, column 37:
// syntax error while parsing object key - unexpected ','; expected string literal") as
// "unexpected ',' at line 1, column 37".
std::string plain_parse_error(const std::string& text) {
    std::string where;
    if (const auto at = text.find("line "); at != std::string::npos) {
        const auto colon = text.find(':', at);
        if (colon != std::string::npos) where = " at " + text.substr(at, colon - at);
    }
    std::string_view detail = text;
    if (const auto dash = detail.find(" - "); dash != std::string_view::npos) detail = detail.substr(dash + 3);
    std::string what = "it is not valid JSON";
    if (detail.find("; expected end of input") != std::string_view::npos) {
        what = "more text after the end of the JSON value";
    } else if (detail.starts_with("unexpected end of input")) {
        what = "the text ends too early";
    } else if (detail.starts_with("unexpected ")) {
        const std::string_view token = detail.substr(11, detail.find(';') - 11);
        what = "unexpected " + token_words(token);
    } else if (detail.starts_with("invalid literal")) {
        what = "a word that is not a JSON value";
        // "last read" holds what the parser took since the last token: the word is its tail.
        if (const auto read = detail.find("last read: '"); read != std::string_view::npos) {
            std::string_view word = detail.substr(read + 12);
            word = word.substr(0, std::min(word.find("'; "), word.rfind('\'')));
            if (const auto cut = word.find_last_of("{}[],: \t\r\n"); cut != std::string_view::npos) word = word.substr(cut + 1);
            if (!word.empty() && word.size() <= 24) what = "unknown word '" + std::string(word) + "'";
        }
    } else if (detail.starts_with("invalid string")) {
        what = "a broken text string";
    } else if (detail.starts_with("invalid number") || text.find("number overflow") != std::string::npos) {
        what = "a malformed number";
    }
    return what + where;
}


// One member per key, the last occurrence winning, in ascending byte order of the keys; the
// members' own values are left as they are.
void collapse_one_object(Object& object) {
    // Stable sort keeps repeated keys in text order, so the last of each run wins.
    std::stable_sort(object.begin(), object.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Object unique;
    unique.reserve(object.size());
    for (auto& member : object) {
        if (!unique.empty() && unique.back().first == member.first) {
            unique.back().second = std::move(member.second);
        } else {
            unique.push_back(std::move(member));
        }
    }
    object = std::move(unique);
}

std::expected<Value, std::string> parse(std::string_view text, bool collapsing) {
    // The parser skips a byte-order mark silently; a document must not carry one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("byte-order mark before the JSON value");
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::unexpected("the text is empty");
    // The parser stops at a zero byte as at an end: say what the bytes are instead.
    if (text.find('\0') != std::string_view::npos) return std::unexpected("it holds binary data, not text");
    TreeBuilder builder(collapsing);
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                              true, false);
    if (!ok) {
        if (builder.too_deep_) return std::unexpected("it nests more than " + std::to_string(max_nesting_depth) + " levels deep");
        return std::unexpected(plain_parse_error(builder.error_));
    }
    return std::move(builder.root);
}

}  // namespace

std::expected<Value, std::string> parse_json(std::string_view text) { return parse(text, false); }

std::expected<Value, std::string> parse_json_collapsed(std::string_view text) { return parse(text, true); }

void collapse_objects(Value& value) {
    if (Array* array = value.as_array()) {
        for (Value& item : *array) collapse_objects(item);
        return;
    }
    Object* object = value.as_object();
    if (!object) return;
    collapse_one_object(*object);
    for (auto& member : *object) collapse_objects(member.second);
}

std::string describe_json_value(const Value& value) {
    struct Describe {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
        std::string operator()(std::uint64_t n) const { return "integer `" + std::to_string(n) + "`"; }
        std::string operator()(std::int64_t n) const { return "integer `" + std::to_string(n) + "`"; }
        std::string operator()(double d) const { return "floating point `" + json_f64_text(d) + "`"; }
        std::string operator()(const std::string& s) const {
            std::string out = "string ";
            append_json_string(out, s);
            return out;
        }
        std::string operator()(const Array&) const { return "sequence"; }
        std::string operator()(const Object&) const { return "map"; }
    };
    return std::visit(Describe{}, value.data);
}

}  // namespace base_core::json
