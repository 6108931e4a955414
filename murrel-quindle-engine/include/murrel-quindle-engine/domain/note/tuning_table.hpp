#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace murrel_quindle_engine::domain::note {

enum class BassTuning : std::uint8_t { Standard, DropD, FiveString };

inline constexpr std::uint8_t max_fret = 24;

// Never fails: every unknown text is Standard.
BassTuning parse_tuning_name(std::string_view text) noexcept;
std::string_view bass_tuning_name(BassTuning tuning) noexcept;
std::size_t string_count(BassTuning tuning) noexcept;
// Open-string MIDI pitches, string 0 (highest) first.
std::span<const std::int32_t> open_string_pitches(BassTuning tuning) noexcept;
// Open pitch of a string; an index past the last string reads the last string.
std::int32_t open_string_pitch(BassTuning tuning, std::size_t string) noexcept;

struct PitchRange {
    std::int32_t lowest;
    std::int32_t highest;
    friend bool operator==(PitchRange, PitchRange) = default;
};
PitchRange tuning_pitch_range(BassTuning tuning) noexcept;

// One open string of a tab staff, lowest string first.
struct TabStringNote {
    std::uint8_t pitch_class;
    std::uint8_t octave;
    friend bool operator==(TabStringNote, TabStringNote) = default;
};
std::span<const TabStringNote> standard_tab_tuning() noexcept;
std::span<const TabStringNote> drop_d_tab_tuning() noexcept;
std::span<const TabStringNote> five_string_tab_tuning() noexcept;
std::span<const TabStringNote> six_string_tab_tuning() noexcept;
std::span<const TabStringNote> tab_tuning_for_name(std::string_view name) noexcept;

}  // namespace murrel_quindle_engine::domain::note
