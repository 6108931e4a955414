/*
 * Gives a bass note its other forms: a timed note in seconds, a text for its playing technique and
 * a name for its pitch. One spelling table serves both directions, so a row added there is at once
 * accepted when parsing, while writing back stops at the first row of a technique.
 */
#include "murrel-quindle-engine/domain/note/bass_note.hpp"

#include <algorithm>

#include "base-core/unicode_text.hpp"
#include "harmony-core/note/note_name.hpp"

namespace murrel_quindle_engine::domain::note {
namespace {

struct Spelling {
    std::string_view text;
    NoteTechnique technique;
};
// The first spelling of each technique is the one written back.
constexpr Spelling techniques[] = {
    {"ghost", NoteTechnique::Ghost},      {"dead", NoteTechnique::Ghost},     {"muted", NoteTechnique::Ghost},
    {"hammer-on", NoteTechnique::HammerOn}, {"hammer", NoteTechnique::HammerOn}, {"h", NoteTechnique::HammerOn},
    {"pull-off", NoteTechnique::PullOff}, {"pull", NoteTechnique::PullOff},   {"p", NoteTechnique::PullOff},
    {"slide", NoteTechnique::Slide},      {"/", NoteTechnique::Slide},
    {"slap", NoteTechnique::Slap},        {"pop", NoteTechnique::Slap},       {"s", NoteTechnique::Slap},
};

}  // namespace

// A note that does not end after its start counts as 1 ms long, which also keeps the unsigned
// subtraction from wrapping. A note from 1500 to 1750 ms gives start 1.5 and duration 0.25.
TimedNote timed_note_of(const BassNote& note) noexcept {
    const std::uint64_t duration_ms = note.end_ms > note.start_ms ? note.end_ms - note.start_ms : 1;
    return TimedNote{static_cast<double>(note.start_ms) / 1000.0, static_cast<double>(duration_ms) / 1000.0,
                     static_cast<std::uint8_t>(std::clamp(note.pitch, 0, 127)),
                     std::min<std::uint8_t>(note.velocity, 127)};
}

NoteTechnique parse_note_technique(std::optional<std::string_view> text) noexcept {
    if (!text) return NoteTechnique::Normal;
    const std::string_view trimmed = base_core::text::trim_white_space(*text);
    for (const Spelling& s : techniques) {
        if (base_core::text::equal_ignoring_ascii_case(trimmed, s.text)) return s.technique;
    }
    return NoteTechnique::Normal;
}

// Normal has no row in the table and so gives nullopt, which parse_note_technique reads back as
// Normal.
std::optional<std::string_view> note_technique_text(NoteTechnique technique) noexcept {
    for (const Spelling& s : techniques) {
        if (s.technique == technique) return s.text;
    }
    return std::nullopt;
}

std::string midi_note_name(std::int32_t pitch) {
    const int p = std::clamp(pitch, 0, 127);
    std::string name(harmony_core::note::pitch::sharp_note_name(static_cast<std::uint8_t>(p % 12)));
    // Octaves count from -1, so pitch 60 gives 60 / 12 - 1 = 4 and pitch 0 gives -1.
    name += std::to_string(p / 12 - 1);
    return name;
}

}  // namespace murrel_quindle_engine::domain::note
