#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle_engine::domain::tuning {

using note::BassTuning;
using note::TimedNote;

struct FretPosition {
    std::size_t string = 0;
    std::uint8_t fret = 0;
    friend bool operator==(FretPosition, FretPosition) = default;
};

// The note placed just before, and when its sound ended.
struct PreviousPosition {
    std::size_t string = 0;
    std::uint8_t fret = 0;
    std::uint64_t end_ms = 0;
};

// The frets the fretting hand has just covered: the fretted notes since the last open string,
// at most one hand's reach apart (four frets, one finger each). With a single note behind it,
// or an open string (fret 0: open position), both are that note's fret.
struct HandReach {
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0;
    friend bool operator==(HandReach, HandReach) = default;
};

// The reach once a note at `fret` is played: a fretted note joins it and, when the span would
// grow past one hand, the far side is let go; an open string starts it again at fret 0.
HandReach reach_after(const std::optional<HandReach>& hand, std::uint8_t fret) noexcept;

// A note already placed in the same pass.
struct StringSpan {
    std::size_t string = 0;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};

// Every place the pitch can be played, highest string first.
std::vector<FretPosition> playable_positions(BassTuning tuning, std::int32_t pitch);
std::vector<FretPosition> playable_positions(std::span<const std::int32_t> open_pitches, std::int32_t pitch);

// Lowest fret anywhere; out of range, the nearest place (lowest string at 0, or string 0 at 24).
FretPosition best_string_fret(std::int32_t pitch, std::span<const std::int32_t> open_pitches) noexcept;

// Stays on the preferred string (clamped to the last) when the pitch is playable there.
FretPosition choose_string_fret(BassTuning tuning, std::int32_t pitch, std::optional<std::size_t> preferred) noexcept;

// Cost of playing a note at (string, fret); lower is better.
float fingering_cost(std::size_t string, std::uint8_t fret, const std::optional<PreviousPosition>& previous,
                     std::span<const StringSpan> spans, std::uint64_t start_ms, std::uint64_t end_ms) noexcept;

// The cost-model placement of one note. With a `hand`, a fretted candidate's hand movement is
// counted from the nearest fret of that reach instead of the previous note's fret.
FretPosition choose_ergonomic_position(const TimedNote& note, std::span<const std::int32_t> open_pitches,
                                       const std::optional<PreviousPosition>& previous,
                                       std::span<const StringSpan> spans,
                                       const std::optional<HandReach>& hand = std::nullopt);

// Places notes one after another, avoiding strings that still ring and following the hand
// (its reach over the recent fretted notes). The spans of every placed note stay for the
// whole pass.
class PlacementPass {
public:
    explicit PlacementPass(std::span<const std::int32_t> open_pitches);

    // Places `note` and records it as sounding on its string from span_start to span_end.
    FretPosition place(const TimedNote& note, std::uint64_t span_start_ms, std::uint64_t span_end_ms);

private:
    bool busy(std::size_t string, std::uint64_t start_ms, std::uint64_t end_ms) const noexcept;

    std::span<const std::int32_t> open_pitches_;
    // Spans by string, each with the latest end among them, so a free string is seen at once.
    std::vector<std::vector<StringSpan>> spans_by_string_;
    std::vector<std::uint64_t> latest_end_;
    std::optional<PreviousPosition> previous_;
    std::optional<HandReach> hand_;
};

}  // namespace murrel_quindle_engine::domain::tuning
