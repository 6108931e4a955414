/*
 * Holds the open strings of each bass tuning and the names by which tunings are read and written.
 * The pitch tables serve placing and editing notes, and string counts and ranges are derived from
 * them. The tab tables describe tunings in another form and in the opposite string order, so an
 * index from one kind does not fit the other. Unknown names fall back to standard tuning.
 */
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

#include <array>

#include "base-core/unicode_text.hpp"

namespace murrel_quindle_engine::domain::note {
namespace {

// MIDI pitches, with the highest string at index 0. tuning_pitch_range depends on this order.
constexpr std::array<std::int32_t, 4> standard_pitches{43, 38, 33, 28};
constexpr std::array<std::int32_t, 4> drop_d_pitches{43, 38, 33, 26};
constexpr std::array<std::int32_t, 5> five_string_pitches{43, 38, 33, 28, 23};

// Lowest string first, each as a pitch class and an octave: {4, 1} is 4 + 12 * (1 + 1) = 28, the
// last entry of standard_pitches. A change to a tuning has to be made in both tables.
constexpr std::array<TabStringNote, 4> standard_tab{{{4, 1}, {9, 1}, {2, 2}, {7, 2}}};
constexpr std::array<TabStringNote, 4> drop_d_tab{{{2, 1}, {9, 1}, {2, 2}, {7, 2}}};
constexpr std::array<TabStringNote, 5> five_string_tab{{{11, 0}, {4, 1}, {9, 1}, {2, 2}, {7, 2}}};
constexpr std::array<TabStringNote, 6> six_string_tab{{{11, 0}, {4, 1}, {9, 1}, {2, 2}, {7, 2}, {0, 3}}};

bool is_any(std::string_view text, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (base_core::text::equal_ignoring_ascii_case(text, name)) return true;
    }
    return false;
}

}  // namespace

BassTuning parse_tuning_name(std::string_view text) noexcept {
    const std::string_view name = base_core::text::trim_white_space(text);
    if (is_any(name, {"drop-d", "drop_d", "drop d"})) return BassTuning::DropD;
    if (is_any(name, {"5string", "5-string", "standard-5", "standard_5"})) return BassTuning::FiveString;
    return BassTuning::Standard;
}

// Returns names that parse_tuning_name accepts, so a stored tuning survives being written and
// read.
std::string_view bass_tuning_name(BassTuning tuning) noexcept {
    switch (tuning) {
        case BassTuning::DropD: return "drop-d";
        case BassTuning::FiveString: return "standard-5";
        case BassTuning::Standard: break;
    }
    return "standard";
}

// The spans refer to constant tables at namespace scope, so they stay valid after the call.
std::span<const std::int32_t> open_string_pitches(BassTuning tuning) noexcept {
    switch (tuning) {
        case BassTuning::DropD: return drop_d_pitches;
        case BassTuning::FiveString: return five_string_pitches;
        case BassTuning::Standard: break;
    }
    return standard_pitches;
}

std::size_t string_count(BassTuning tuning) noexcept { return open_string_pitches(tuning).size(); }

// An index past the end gives the lowest string, so callers that need a real string must compare
// with string_count first.
std::int32_t open_string_pitch(BassTuning tuning, std::size_t string) noexcept {
    const auto pitches = open_string_pitches(tuning);
    return pitches[std::min(string, pitches.size() - 1)];
}

PitchRange tuning_pitch_range(BassTuning tuning) noexcept {
    const auto pitches = open_string_pitches(tuning);
    // String 0 is the highest and the last string the lowest.
    return PitchRange{pitches.back(), pitches.front() + max_fret};
}

std::span<const TabStringNote> standard_tab_tuning() noexcept { return standard_tab; }
std::span<const TabStringNote> drop_d_tab_tuning() noexcept { return drop_d_tab; }
std::span<const TabStringNote> five_string_tab_tuning() noexcept { return five_string_tab; }
std::span<const TabStringNote> six_string_tab_tuning() noexcept { return six_string_tab; }

std::span<const TabStringNote> tab_tuning_for_name(std::string_view name) noexcept {
    const std::string_view trimmed = base_core::text::trim_white_space(name);
    if (is_any(trimmed, {"drop-d", "drop_d", "drop d"})) return drop_d_tab;
    if (is_any(trimmed, {"standard-5", "standard_5"})) return five_string_tab;
    if (is_any(trimmed, {"standard-6", "standard_6"})) return six_string_tab;
    return standard_tab;
}

}  // namespace murrel_quindle_engine::domain::note
