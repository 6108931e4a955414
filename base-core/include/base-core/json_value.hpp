#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace base_core::json {

struct Value;
struct Member;
using Array = std::vector<Value>;
// Members in the order the text gives them, repeated keys included. (A vector of a type that is
// still incomplete here, not of std::pair, which would need Value complete.)
using Object = std::vector<Member>;

// A parsed JSON value; numbers keep the form they were written in: a non-negative integer, a
// negative integer, or a float (anything with a fraction or an exponent).
struct Value {
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;

    bool is_null() const noexcept { return data.index() == 0; }
    const bool* as_bool() const noexcept { return std::get_if<bool>(&data); }
    const std::uint64_t* as_unsigned() const noexcept { return std::get_if<std::uint64_t>(&data); }
    const std::int64_t* as_signed() const noexcept { return std::get_if<std::int64_t>(&data); }
    const double* as_float() const noexcept { return std::get_if<double>(&data); }
    const std::string* as_string() const noexcept { return std::get_if<std::string>(&data); }
    const Array* as_array() const noexcept { return std::get_if<Array>(&data); }
    const Object* as_object() const noexcept { return std::get_if<Object>(&data); }
    Array* as_array() noexcept { return std::get_if<Array>(&data); }
    Object* as_object() noexcept { return std::get_if<Object>(&data); }
};

// One member of an object, named like the pair it stands for.
struct Member {
    std::string first;
    Value second;
};

// Exactly one JSON value with optional white space around it: a byte-order mark, trailing
// text, NaN literals and numbers past the double range are syntax errors. The error says in plain
// words what is wrong and where ("unexpected ',' at line 1, column 37", "the text is empty").
std::expected<Value, std::string> parse_json(std::string_view text);

// Every object of the tree reduced to one member per key, the last occurrence winning, in
// ascending byte order of the keys.
void collapse_objects(Value& value);

// parse_json's tree with collapse_objects done on it, reduced while it is read: the tree of a
// large document never holds the room its vectors grew into or its repeated keys all at once.
std::expected<Value, std::string> parse_json_collapsed(std::string_view text);

// How a value names itself in a type error: "null", "boolean `true`", "integer `-3`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const Value& value);

}  // namespace base_core::json
