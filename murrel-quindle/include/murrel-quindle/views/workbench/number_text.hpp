#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number texts the views share: gains, frequencies and the localised numbers of the fields.
namespace murrel_quindle::views {

// "-∞ dB" at or below 0.0005; else 20·log10(gain) with one decimal and " dB", "+" from 0.05.
std::string format_gain_db(float gain);
// One decimal below 100 Hz ("41.2 Hz"), none from 100 on ("110 Hz").
std::string format_frequency_hz(float hz);
// 440 · 2^((p − 69) / 12) with the pitch clamped to the MIDI range.
float midi_pitch_frequency(std::int32_t pitch);

// German, French, Spanish, Portuguese and Russian (kit languages 5 to 9) write a decimal comma.
bool uses_decimal_comma(std::uint8_t language);
// The first '.' made a ',' for the comma languages.
std::string localize_decimal(std::string_view text, std::uint8_t language);
// The shortest decimal text that reads back as the value.
std::string shortest_decimal_text(double value);
// Typed text to a number: white space removed, ',' read as '.', U+2212 as '-'. None for text
// that is not a finite decimal number.
std::optional<double> parse_localized_number(std::string_view text);

}  // namespace murrel_quindle::views
