#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engrave_core::tab::bass {

// Technique mark drawn above a fret number.
enum class TabMark : std::uint8_t {
    HammerOn = 0,
    PullOff = 1,
    SlideUp = 2,
    SlideDown = 3,
    Ghost = 4,
    PalmMute = 5,
    Slap = 6,
    Pop = 7,
    None = 8,
};

// The text drawn for a mark; empty for None and for values outside the model.
const char* tab_mark_text(std::uint8_t mark);

// (pitch class 0 = C .. 11 = B, octave)
using StringPitch = std::pair<std::uint8_t, std::uint8_t>;

struct TabChordRequest {
    std::string name;  // "N" means no chord
    std::uint64_t start = 0;  // ms
};

struct TabExportRequest {
    std::string time_signature;
    std::vector<StringPitch> tuning;  // lowest string first
    std::vector<TabChordRequest> chords;
    std::optional<std::string> title;
    std::optional<std::string> key;
    std::optional<std::string> footer;
    std::optional<float> tempo;
    std::optional<float> quantize_grid;
    // Where measure 1 begins (ms); notes before it go into pickup measures numbered 0, -1, ...
    std::uint64_t grid_origin_ms = 0;
};

struct TabSourceNote {
    std::uint64_t start = 0;     // ms
    std::uint64_t duration = 0;  // ms
    std::uint8_t fret = 0;
    std::uint8_t mark = static_cast<std::uint8_t>(TabMark::None);
};

struct TabNote {
    float position = 0.0f;  // beats from the start of the measure
    float duration = 0.0f;  // beats
    std::uint8_t string_number = 0;  // 1 = bottom line
    std::uint8_t fret = 0;
    std::uint8_t mark = static_cast<std::uint8_t>(TabMark::None);
};

// A chord name from its position on; kNoChord marks where the chord before stops (never printed).
inline constexpr std::string_view kNoChord = "N";
struct TabChord {
    std::string name;
    float position = 0.0f;
};

struct TabMeasure {
    std::vector<TabNote> notes;
    std::vector<TabChord> chords;
    std::optional<std::string> label;
    std::int32_t number = 1;  // 0 and below for the pickup measures before measure 1
};

struct BassTabDocument {
    std::vector<StringPitch> tuning;  // lowest string first
    std::vector<TabMeasure> measures;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> key;
    std::optional<std::string> footer;
    std::optional<float> tempo;
    std::optional<float> quantize_grid;
    std::uint8_t beats_per_measure = 4;
    std::uint8_t beat_unit = 4;
};

}  // namespace engrave_core::tab::bass
