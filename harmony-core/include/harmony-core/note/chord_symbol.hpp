#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harmony-core/note/chord_quality.hpp"

namespace harmony_core::note::pitch {

// Name of a recognised chord ("Am7/G"); none for NoChord. A bass equal to the root is not written.
std::optional<std::string> chord_with_bass(std::uint8_t root, TemplateQuality quality, std::uint8_t bass);

// Scale-degree label of a chord against a key ("57", "6m", "57/#7", "b7maj7").
std::optional<std::string> chord_symbol(std::uint8_t root, std::uint8_t bass, ChordQuality quality,
                                        std::uint8_t tonic, bool minor, std::int8_t transposition);

std::optional<std::string> normalize_degree_label(std::string_view text);

// Degree of a note `interval` semitones (taken modulo 12) above the tonic: "1", "b2" … "7";
// a minor key reads "3" for its third and "b7" for its sixth.
std::string_view scale_degree_label(std::uint8_t interval, bool minor) noexcept;

}  // namespace harmony_core::note::pitch
