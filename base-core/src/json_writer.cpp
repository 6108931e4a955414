/*
 * Builds indented JSON text in one string. Keys and values first pass through before_value, which
 * writes the comma, line break and indentation their place needs. It works from a stack of open
 * containers, each with its item count, and from a flag that keeps a value on the line of its key.
 * Calls must balance: an end call needs an open container, and inside an object each value needs a
 * key before it.
 */
#include "base-core/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "base-core/number_text.hpp"

namespace base_core::json {
namespace {

// Plain decimals between 1e-5 and 1e16, exponent notation outside (as "1e20", "2.5e-7").
template <typename T>
std::string float_json(T value) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value)) return "null";
    const T magnitude = std::fabs(value);
    std::string text;
    // Zero is below the lower limit, so it needs its own test to stay plain.
    if (magnitude == 0 || (magnitude >= T(1e-5) && magnitude < T(1e16))) {
        if constexpr (sizeof(T) == 4) {
            text = text::float_text(value, text::Notation::fixed);
        } else {
            text = text::double_text(value, text::Notation::fixed);
        }
        // Keeps a whole number readable as floating point: 3 becomes "3.0".
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    std::array<char, 64> buf;
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    text.assign(buf.data(), result.ptr);
    // "1.5e+20" -> "1.5e20", "1e-07" -> "1e-7"
    const auto e = text.find('e');
    // to_chars in scientific form always writes a sign and at least two exponent digits; both are
    // trimmed here.
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '+' || negative) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent.front() == '0') exponent.erase(0, 1);
    return text.substr(0, e) + "e" + (negative ? "-" : "") + exponent;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    // Bytes from 0x80 up pass unchanged, so the output is valid UTF-8 only if the
                    // input is.
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string json_f32_text(float value) { return float_json(value); }
std::string json_f64_text(double value) { return float_json(value); }

PrettyWriter::PrettyWriter() { out_.reserve(128); }

void PrettyWriter::before_value() {
    // The key already wrote the separator and raised the count, so a key and its value count as
    // one item.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Frame& frame = stack_.back();
    if (frame.count++ > 0) out_ += ',';
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
}

void PrettyWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void PrettyWriter::begin_object() {
    before_value();
    out_ += '{';
    // Pushed after before_value, so the container counts as an item of its parent and its bracket
    // gets the parent's indentation.
    stack_.push_back({true, 0});
}

void PrettyWriter::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back({false, 0});
}

void PrettyWriter::close(char bracket) {
    const Frame frame = stack_.back();
    // Popped before indenting, so the closing bracket lines up with the line that opened it; an
    // empty container stays on one line, as "[]".
    stack_.pop_back();
    if (frame.count > 0) {
        out_ += '\n';
        out_.append(2 * stack_.size(), ' ');
    }
    out_ += bracket;
}

void PrettyWriter::end_object() { close('}'); }
void PrettyWriter::end_array() { close(']'); }

void PrettyWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void PrettyWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void PrettyWriter::signed_integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void PrettyWriter::f32(float value) {
    before_value();
    // Stays a float: widened to double, 0.1f would show as 0.10000000149011612.
    out_ += float_json(value);
}

void PrettyWriter::f64(double value) {
    before_value();
    out_ += float_json(value);
}

void PrettyWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void PrettyWriter::null() {
    before_value();
    out_ += "null";
}

}  // namespace base_core::json
