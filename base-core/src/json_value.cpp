#include "base-core/json_value.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base-core/json_writer.hpp"

namespace base_core::json {
namespace {

constexpr std::size_t max_nesting_depth = 128;

// Builds the tree in document order, keeping repeated keys.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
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

private:
    // The tree is walked recursively later, so hostile nesting is refused here.
    bool too_deep() {
        if (stack_.size() < max_nesting_depth) return false;
        error_ = "recursion limit exceeded";
        return true;
    }
    bool finish() {
        Value done = std::move(stack_.back());
        stack_.pop_back();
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
};

// "[json.exception.parse_error.101] parse error at …" -> "parse error at …"
std::string strip_exception_tag(std::string text) {
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("] ");
        if (close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

}  // namespace

std::expected<Value, std::string> parse_json(std::string_view text) {
    // The parser skips a byte-order mark silently; a document must not carry one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("byte-order mark before the JSON value");
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                              true, false);
    if (!ok) return std::unexpected(strip_exception_tag(builder.error_.empty() ? "invalid JSON" : builder.error_));
    return std::move(builder.root);
}

void collapse_objects(Value& value) {
    if (Array* array = value.as_array()) {
        for (Value& item : *array) collapse_objects(item);
        return;
    }
    Object* object = value.as_object();
    if (!object) return;
    // Stable sort keeps repeated keys in text order, so the last of each run wins.
    std::stable_sort(object->begin(), object->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Object unique;
    unique.reserve(object->size());
    for (auto& member : *object) {
        if (!unique.empty() && unique.back().first == member.first) {
            unique.back().second = std::move(member.second);
        } else {
            unique.push_back(std::move(member));
        }
    }
    for (auto& member : unique) collapse_objects(member.second);
    *object = std::move(unique);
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
