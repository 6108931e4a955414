/*
 * Turns parsed JSON values into typed ones, or into an error with a text and a key path.
 * read_record matches an object's keys or an array's positions to the fields of a RecordSpec and
 * hands each value to the caller's function, which can use the scalar readers below. An error
 * starts with an empty path at the fault, and each level adds its own segment in front as the
 * error travels outwards.
 */
#include "json_read.hpp"

#include <limits>

namespace murrel_quindle_engine::json_read {

// Built from the inside out: "startMs", then "[3].startMs", then "notes[3].startMs". A path that
// starts with a bracket joins without a dot.
Error Error::inside(std::string_view segment) && {
    if (where.empty()) where = std::string(segment);
    else if (where.front() == '[') where = std::string(segment) + where;
    else where = std::string(segment) + "." + where;
    return std::move(*this);
}

std::string index_segment(std::size_t i) { return "[" + std::to_string(i) + "]"; }

Error invalid_type(const Value& found, std::string_view expected) {
    return "invalid type: " + base_core::json::describe_json_value(found) + ", expected " + std::string(expected);
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

namespace {

// For a number that does not fit the range, where invalid_type is for the wrong kind of value.
Error invalid_value(const Value& found, std::string_view expected) {
    return "invalid value: " + base_core::json::describe_json_value(found) + ", expected " + std::string(expected);
}

Error missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
Error duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string positional_expectation(const RecordSpec& spec) {
    return "struct " + std::string(spec.name) + " with " + std::to_string(spec.keys.size()) +
           (spec.keys.size() == 1 ? " element" : " elements");
}

// For u8, 300 and -1 are invalid values, while a string is an invalid type. With a 64-bit T the
// upper test can never fail.
template <typename T>
Result<T> read_unsigned(const Value& v, std::string_view type_name) {
    if (const auto* u = v.as_unsigned()) {
        if (*u > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(v, type_name));
        return static_cast<T>(*u);
    }
    if (v.as_signed()) return std::unexpected(invalid_value(v, type_name));
    return std::unexpected(invalid_type(v, type_name));
}

}  // namespace

Status read_record(const Value& value, const RecordSpec& spec,
                   const std::function<Status(std::size_t field, const Value& value)>& read) {
    // Indexed by field, so spec.required needs an entry for each key, and alias_of must be a valid
    // field whenever an alias is set.
    std::vector<bool> seen(spec.keys.size(), false);
    if (const auto* object = value.as_object()) {
        for (const auto& [key, item] : *object) {
            // The key count stands for "no such field".
            std::size_t field = spec.keys.size();
            for (std::size_t i = 0; i < spec.keys.size(); ++i) {
                if (spec.keys[i] == key) {
                    field = i;
                    break;
                }
            }
            // The alias shares its field's seen flag, so a record giving both the key and its
            // alias is a duplicate.
            if (field == spec.keys.size() && !spec.alias.empty() && key == spec.alias) field = spec.alias_of;
            if (field == spec.keys.size()) continue;
            // The text names the field's main key, the path the key as written.
            if (seen[field]) return std::unexpected(duplicate_field(spec.keys[field]).inside(key));
            seen[field] = true;
            if (auto status = read(field, item); !status) return std::unexpected(std::move(status.error()).inside(key));
        }
        // Runs after the values are read, so a faulty value is reported before an absent field.
        for (std::size_t i = 0; i < spec.keys.size(); ++i) {
            if (!seen[i] && spec.required[i]) return std::unexpected(missing_field(spec.keys[i]).inside(spec.keys[i]));
        }
        return {};
    }
    if (const auto* array = value.as_array()) {
        // Elements are read before the length is judged, so a bad element is reported first. With
        // three keys and a minimum of two, arrays of two or three pass, while one or four fail. A
        // field left off the end gets no read call.
        const std::size_t count = std::min(array->size(), spec.keys.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (auto status = read(i, (*array)[i]); !status)
                return std::unexpected(std::move(status.error()).inside(spec.keys[i]));
        }
        if (array->size() < spec.positional_minimum) {
            return std::unexpected(invalid_length(array->size(), positional_expectation(spec)));
        }
        if (array->size() > spec.keys.size()) {
            return std::unexpected(invalid_length(array->size(), "fewer elements in array"));
        }
        return {};
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(spec.name)));
}

Result<std::uint64_t> read_u64(const Value& v) { return read_unsigned<std::uint64_t>(v, "u64"); }
Result<std::uint32_t> read_u32(const Value& v) { return read_unsigned<std::uint32_t>(v, "u32"); }
Result<std::uint16_t> read_u16(const Value& v) { return read_unsigned<std::uint16_t>(v, "u16"); }
Result<std::uint8_t> read_u8(const Value& v) { return read_unsigned<std::uint8_t>(v, "u8"); }

Result<std::int32_t> read_i32(const Value& v) {
    if (const auto* u = v.as_unsigned()) {
        // 2147483647 passes and 2147483648 is an invalid value. The limit is widened to compare as
        // unsigned.
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return std::unexpected(invalid_value(v, "i32"));
        }
        return static_cast<std::int32_t>(*u);
    }
    if (const auto* i = v.as_signed()) {
        if (*i < std::numeric_limits<std::int32_t>::min()) return std::unexpected(invalid_value(v, "i32"));
        return static_cast<std::int32_t>(*i);
    }
    return std::unexpected(invalid_type(v, "i32"));
}

// Whole numbers are accepted too; beyond 2^53 they may be rounded.
Result<double> read_f64(const Value& v) {
    if (const auto* d = v.as_float()) return *d;
    if (const auto* u = v.as_unsigned()) return static_cast<double>(*u);
    if (const auto* i = v.as_signed()) return static_cast<double>(*i);
    return std::unexpected(invalid_type(v, "f64"));
}

// Rounds to float precision without an error: 16777217 reads as 16777216.
Result<float> read_f32(const Value& v) {
    if (const auto* d = v.as_float()) return static_cast<float>(*d);
    if (const auto* u = v.as_unsigned()) return static_cast<float>(*u);
    if (const auto* i = v.as_signed()) return static_cast<float>(*i);
    return std::unexpected(invalid_type(v, "f32"));
}

// Nothing is converted: 0, 1 and "true" are refused.
Result<bool> read_bool(const Value& v) {
    if (const auto* b = v.as_bool()) return *b;
    return std::unexpected(invalid_type(v, "a boolean"));
}

Result<std::string> read_string(const Value& v) {
    if (const auto* s = v.as_string()) return *s;
    return std::unexpected(invalid_type(v, "a string"));
}

}  // namespace murrel_quindle_engine::json_read
