#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrel_quindle_engine::domain::note {

enum class NoteTechnique : std::uint8_t { Normal, Ghost, HammerOn, PullOff, Slide, Slap };

// One note of the working session; string 0 is the highest string of the tuning.
struct BassNote {
    std::string id;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::int32_t pitch = 0;
    std::uint8_t velocity = 0;
    float confidence = 0.0f;
    std::size_t string = 0;
    std::uint8_t fret = 0;
    std::optional<float> bend_cents;
    NoteTechnique technique = NoteTechnique::Normal;
    std::optional<std::string> source_stem;

    friend bool operator==(const BassNote&, const BassNote&) = default;
};

// A note in seconds, as transcription delivers it and fingering reads it.
struct TimedNote {
    double start = 0.0;
    double duration = 0.0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;

    friend bool operator==(const TimedNote&, const TimedNote&) = default;
};

TimedNote timed_note_of(const BassNote& note) noexcept;

// Never fails: no text, an empty or an unknown text is Normal.
NoteTechnique parse_note_technique(std::optional<std::string_view> text) noexcept;
// Canonical text; none for Normal.
std::optional<std::string_view> note_technique_text(NoteTechnique technique) noexcept;

// "C-1" … "G9"; the pitch is clamped to 0..127.
std::string midi_note_name(std::int32_t pitch);

}  // namespace murrel_quindle_engine::domain::note
