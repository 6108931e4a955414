#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base_core::json {

// Pretty JSON text with two blanks of indentation per level, members and elements one per
// line, "{}" and "[]" for empty containers, LF line breaks and no break after the root. The
// caller writes keys and values in the order it wants them.
class PrettyWriter {
public:
    PrettyWriter();

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void string(std::string_view text);
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);
    // Shortest text that reads back to the same value of that width, ".0" on whole values;
    // a non-finite value is written null.
    void f32(float value);
    void f64(double value);
    void boolean(bool value);
    void null();

    const std::string& text() const noexcept { return out_; }
    std::string take() noexcept { return std::move(out_); }

private:
    void before_value();
    void close(char bracket);

    struct Frame {
        bool object;
        std::size_t count;
    };
    std::string out_;
    std::vector<Frame> stack_;
    bool after_key_ = false;
};

// A JSON string literal: quote and backslash escaped, \b \t \n \f \r, other controls as
// \u00xx, everything else as its bytes.
void append_json_string(std::string& out, std::string_view text);
// Number texts as the writer makes them.
std::string json_f32_text(float value);
std::string json_f64_text(double value);

}  // namespace base_core::json
