/*
 * Turns audio values into short display text and typed text back into numbers. The two directions
 * meet at the decimal comma: localize_decimal writes it for some languages, and
 * parse_localized_number accepts comma or dot regardless of language. Parsing is strict once white
 * space is gone, so leftover characters reject the whole input instead of yielding a partial
 * value.
 */
#include "murrel-quindle/views/workbench/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "zelo-kit/primitives/numeric.hpp"

namespace murrel_quindle::views {

namespace {
std::string fixed(double v, unsigned decimals) { return zelo_kit::primitives::format_number_text(v, decimals, "", false); }
}  // namespace

std::string format_gain_db(float gain) {
    // The negated test sends NaN, zero and negative gains here too, before log10 sees them. The
    // limit is about -66 dB.
    if (!(gain > 0.0005f)) return "-\u221E dB";
    const float d = 20.0f * std::log10(gain);
    // The plus appears only from 0.05 up, where one decimal rounds to at least 0.1, so unity gain
    // gets no sign.
    return std::string(d >= 0.05f ? "+" : "") + fixed(d, 1) + " dB";
}

std::string format_frequency_hz(float hz) {
    return fixed(hz, hz < 100.0f ? 1 : 0) + " Hz";
}

float midi_pitch_frequency(std::int32_t pitch) {
    const float p = float(std::clamp(pitch, 0, 127));
    // Pitch 69 is 440 Hz and each 12 steps double it, so pitch 33, three octaves lower, is 55 Hz.
    return 440.0f * std::pow(2.0f, (p - 69.0f) / 12.0f);
}

// Relies on the numeric order of the language values; inserting one before or inside 5 to 9 shifts
// the range.
bool uses_decimal_comma(std::uint8_t language) { return language >= 5 && language <= 9; }

std::string localize_decimal(std::string_view text, std::uint8_t language) {
    std::string out(text);
    if (!uses_decimal_comma(language)) return out;
    if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
    return out;
}

std::string shortest_decimal_text(double value) {
    std::array<char, 64> buf{};
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // double, well within 64 characters.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), res.ptr);
}

namespace {

// Length of a Unicode white-space character at the start of s, 0 when there is none.
std::size_t white_space_length(std::string_view s) {
    // char may be signed, and then bytes from 0x80 up would not equal constants such as 0xC2.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() >= 3 && c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (s.size() >= 3 && c == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    if (s.size() >= 3 && c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (s.size() >= 3 && c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

}  // namespace

// White space is dropped anywhere, so "1 234,5" gives 1234.5. A comma always becomes a dot, so
// "1,234.5" ends up with two dots and is rejected.
std::optional<double> parse_localized_number(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    while (!text.empty()) {
        if (const std::size_t ws = white_space_length(text)) {
            text.remove_prefix(ws);
        } else if (text.starts_with("\u2212")) {
            clean += '-';
            // The Unicode minus sign takes three bytes in UTF-8.
            text.remove_prefix(3);
        } else {
            clean += text.front() == ',' ? '.' : text.front();
            text.remove_prefix(1);
        }
    }
    std::string_view body = clean;
    if (body.starts_with('+')) {
        body.remove_prefix(1);
        // from_chars takes no leading plus, so one is removed above. Without this check "+-5"
        // would then pass as -5.
        if (body.starts_with('-') || body.starts_with('+')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars stops quietly at the first character it cannot use, so the end pointer is
    // compared as well. It also accepts "inf" and "nan", which the finite check turns away.
    if (res.ec != std::errc{} || res.ptr != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace murrel_quindle::views
