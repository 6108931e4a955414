#pragma once

// Reading records from parsed JSON: an object by key, an array by position, with the error
// texts every stored record shares.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base-core/json_value.hpp"

namespace murrel_quindle_engine::json_read {

using base_core::json::Value;

// The reader's one-line text, and where the fault lies as a key path: "notes[3].startMs" from
// the record read, empty when the value given is itself at fault. The text never holds the
// path, so a fault in the fortieth note reads as one in the first.
struct Error {
    std::string text;
    std::string where;
    Error(std::string t) : text(std::move(t)) {}  // NOLINT: every reader's text converts
    Error(const char* t) : text(t) {}             // NOLINT
    // The fault lies inside `segment` (a key, or "[i]" for a list element).
    Error inside(std::string_view segment) &&;
};
template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

Error invalid_type(const Value& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);

struct RecordSpec {
    std::string_view name;                // "LoopRegion"
    std::span<const std::string_view> keys;  // read order
    std::span<const bool> required;       // object form: absence fails
    std::size_t positional_minimum;       // array form: elements that must be there
    std::string_view alias = {};          // another key for alias_of
    std::size_t alias_of = 0;
};

// Calls read(field, value) for every given field in the order the value holds them, skipping
// unknown keys unseen; then reports the first absent required field. A field given twice is a
// duplicate-field error.
Status read_record(const Value& value, const RecordSpec& spec,
                   const std::function<Status(std::size_t field, const Value& value)>& read);

Result<std::uint64_t> read_u64(const Value& v);
Result<std::uint32_t> read_u32(const Value& v);
Result<std::uint16_t> read_u16(const Value& v);
Result<std::uint8_t> read_u8(const Value& v);
Result<std::int32_t> read_i32(const Value& v);
Result<float> read_f32(const Value& v);
Result<double> read_f64(const Value& v);
Result<bool> read_bool(const Value& v);
Result<std::string> read_string(const Value& v);

template <typename T, typename E>
Status into(T& target, std::expected<E, Error> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    target = std::move(*result);
    return {};
}

// Null reads as none.
template <typename T, typename Reader>
Status into_optional(std::optional<T>& target, const Value& v, Reader&& reader) {
    if (v.is_null()) {
        target.reset();
        return {};
    }
    auto result = reader(v);
    if (!result) return std::unexpected(std::move(result.error()));
    target = std::move(*result);
    return {};
}

std::string index_segment(std::size_t i);

template <typename T, typename Reader>
Result<std::vector<T>> read_list(const Value& v, Reader&& reader) {
    const auto* array = v.as_array();
    if (!array) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(array->size());
    for (const Value& item : *array) {
        auto element = reader(item);
        if (!element) return std::unexpected(std::move(element.error()).inside(index_segment(out.size())));
        out.push_back(std::move(*element));
    }
    return out;
}

// An object of values; a repeated key keeps its later value.
template <typename T, typename Reader>
Result<std::map<std::string, T>> read_map(const Value& v, Reader&& reader) {
    const auto* object = v.as_object();
    if (!object) return std::unexpected(invalid_type(v, "a map"));
    std::map<std::string, T> out;
    for (const auto& [key, item] : *object) {
        auto element = reader(item);
        if (!element) return std::unexpected(std::move(element.error()).inside(key));
        out.insert_or_assign(key, std::move(*element));
    }
    return out;
}

}  // namespace murrel_quindle_engine::json_read
