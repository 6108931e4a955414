/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the back, first build,
 * then pre-release, then the three numbers, and returns nothing on any malformed part. Comparison
 * goes the other way, from major down to build, and stops at the first difference. Identifiers
 * stay as text throughout, so a numeric one can be longer than 64 bits and still compare by value.
 */
#include "update-kit/release/version.hpp"

#include <algorithm>
#include <charconv>

namespace update_kit::release {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::optional<std::uint64_t> parse_number(std::string_view s) {
    // A lone "0" passes, but "01" does not, so each number has one spelling.
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // All characters are digits by now, so what this catches is a value too large for 64 bits.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_without_leading_zero) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        // An empty part covers an empty list, a doubled dot and a trailing dot, such as "a..b" or
        // "a.".
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
        // Applies to pre-release only: "1.0.0-01" is refused, while "1.0.0+01" is accepted.
        if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
        out.emplace_back(part);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers of any length.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Leading zeros are cut so that length decides first: "10" beats "9" by 2 digits to 1. For
        // all zeros find_first_not_of gives npos, and min turns that into an empty view instead of
        // an out-of-range substr.
        const std::string_view as = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view bs = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        if (as.size() != bs.size()) return as.size() <=> bs.size();
        return as.compare(bs) <=> 0;
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    // With an equal start the longer list ranks higher: alpha comes before alpha.1.
    return a.size() <=> b.size();
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out.push_back(i == 0 ? lead : '.');
        out += parts[i];
    }
}

}  // namespace

std::string SemVer::canonical() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    append_joined(out, '-', pre_release);
    append_joined(out, '+', build);
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // Build goes first because it may itself hold a hyphen: in "1.0.0+a-b" a search for '-' would
    // otherwise find a pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto number = parse_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *fields[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (const auto c = a.major <=> b.major; c != 0) return c;
    if (const auto c = a.minor <=> b.minor; c != 0) return c;
    if (const auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its own pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (const auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
    // Semantic Versioning gives build metadata no precedence, but here it breaks ties: 1.0.0 ranks
    // below 1.0.0+1.
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return compare_identifiers(a.build, b.build);
}

bool version_not_newer(const SemVer& latest, const SemVer& current) { return compare_semver(latest, current) <= 0; }

}  // namespace update_kit::release
