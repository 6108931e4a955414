/*
 * Formats short texts for display: filled placeholders, decimal numbers, percentages and a
 * plain-text block about the product and platform. Languages arrive as the numbers that
 * language_code indexes, so 0 to 4 are en, zh-CN, zh-Hant, ja and ko, and 5 to 9 are de, fr, es,
 * pt and ru.
 */
#include "zelo-kit/i18n/text_values.hpp"

#include <sys/utsname.h>

#include <cctype>

#include "base-core/unicode_text.hpp"

namespace zelo_kit::i18n {
namespace {

constexpr std::string_view minus_sign = "\u2212";
constexpr std::string_view no_break_space = "\u00A0";

// True for an empty string, so callers must check the length themselves where digits are required.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// An optional sign, then "inf", "infinity", "nan" (any case) or digits with at most one
// point (at least one digit) and an optional exponent.
bool reads_as_float(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    const std::string lower = base_core::text::ascii_lower(s);
    if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
    std::string_view mantissa = s, exponent;
    if (const auto e = s.find_first_of("eE"); e != std::string_view::npos) {
        // "1.5e-3" splits into mantissa "1.5" and exponent "3"; "1e" is refused for its empty
        // exponent.
        mantissa = s.substr(0, e);
        exponent = s.substr(e + 1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
        if (exponent.empty() || !all_digits(exponent)) return false;
    }
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view frac = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    // "5." and ".5" pass and "." fails. "1.2.3" fails too, because the fraction is then "2.3".
    return whole.size() + frac.size() > 0 && all_digits(whole) && all_digits(frac);
}

}  // namespace

std::string fill_placeholders(std::string_view text, std::string_view name, std::string_view value) {
    // With name "n" and value "3", "{n} files" becomes "3 files".
    const std::string pattern = "{" + std::string(name) + "}";
    return base_core::text::replace_all(std::string(text), pattern, value);
}

std::string localize_number(std::string_view number, std::uint8_t language) {
    // These languages keep the decimal point.
    if (language <= 4) return std::string(number);
    const auto point = number.find('.');
    if (point == std::string_view::npos) return std::string(number);
    std::string_view body = number;
    // reads_as_float knows only the ASCII signs, so U+2212 is taken off for the check; the output
    // keeps it.
    if (body.starts_with(minus_sign)) body.remove_prefix(minus_sign.size());
    // Text that is not purely a number, such as "1.5 GB", is returned unchanged.
    if (!reads_as_float(body)) return std::string(number);
    std::string out(number);
    // The index was found in the full number, not in body, so it still fits after the sign was
    // stripped.
    out[point] = ',';
    return out;
}

std::string format_percent(std::uint8_t language, std::uint32_t value) {
    // 40 gives "40 %" with a no-break space in de, fr, es and ru, but "40%" in pt and the others.
    const bool spaced = language == 5 || language == 6 || language == 7 || language == 9;
    return std::to_string(value) + (spaced ? std::string(no_break_space) : std::string()) + "%";
}

std::string platform_text() {
    struct utsname u {};
    if (::uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " \u00B7 " + u.machine;
}

std::string platform_info_text(const AboutInfo& info, const AboutLabels& labels) {
    std::string out;
    // Every row ends in a newline; the loop at the end trims the last one, along with the space
    // left by an empty last value.
    auto row = [&](std::string_view label, std::string_view value) {
        out.append(label).append(": ").append(value).append("\n");
    };
    out += info.product + " v" + info.version + "\n";
    row(labels.build, labels.build_channel);
    row(labels.platform, platform_text());
    for (const AboutRow& r : info.rows) row(r.label, r.value);
    if (info.final_row) row(info.final_row->label, info.final_row->value);
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

}  // namespace zelo_kit::i18n
