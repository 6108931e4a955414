#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace harmony_core::note::pitch {

// Quality order of the chord vocabulary (stored in projects by its name suffix).
enum class ChordQuality : std::uint8_t {
    Major,
    Minor,
    Dominant7,
    Major7,
    Minor7,
    MinorMajor7,
    HalfDiminished7,
    Diminished7,
    Diminished,
    Augmented,
    Sus2,
    Sus4,
    SevenSus4,
    Add9,
    Major6,
    Minor6,
    Dominant9,
    Major9,
    Minor9,
    Dominant11,
    Dominant13,
};
inline constexpr std::size_t chord_quality_count = 21;

// Quality order of the chord recognition templates; NoChord marks a stretch without chord.
enum class TemplateQuality : std::uint8_t {
    Major,
    Minor,
    Diminished,
    Diminished7,
    HalfDiminished7,
    Augmented,
    Sus2,
    Sus4,
    SevenSus4,
    Dominant7,
    Major7,
    Minor7,
    MinorMajor7,
    Add9,
    Major6,
    Minor6,
    Dominant9,
    Major9,
    Minor9,
    Dominant11,
    Dominant13,
    NoChord,
};

std::span<const std::uint8_t> quality_tones(ChordQuality quality) noexcept;
std::string_view quality_suffix(ChordQuality quality) noexcept;  // "m7b5", "mMaj7" …
std::string_view degree_suffix(ChordQuality quality) noexcept;   // shorter for m7, mMaj7, m6, m9, dim7
std::string_view template_suffix(TemplateQuality quality) noexcept;  // empty for NoChord

}  // namespace harmony_core::note::pitch
