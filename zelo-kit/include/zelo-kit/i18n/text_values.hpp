#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Filling values into translated texts: placeholders, decimal commas, percent signs and the
// platform lines of the About information.
namespace zelo_kit::i18n {

// Every "{name}" in the text, left to right, replaced by the value.
std::string fill_placeholders(std::string_view text, std::string_view name, std::string_view value);
// A decimal comma for de, fr, es, pt and ru (language values above 4) when the whole text
// is a number; other languages and other texts unchanged.
std::string localize_number(std::string_view number, std::uint8_t language);
// "42 %" with a no-break space for de, fr, es and ru; "42%" otherwise.
std::string format_percent(std::uint8_t language, std::uint32_t value);

struct AboutRow {
    std::string label;
    std::string value;
};
struct AboutInfo {
    std::string product;
    std::string version;
    std::vector<AboutRow> rows;
    std::optional<AboutRow> final_row;
};
// The labels of the About dialog's texts that the copied information uses.
struct AboutLabels {
    std::string build = "Build";
    std::string platform = "Platform";
    std::string build_channel = "Official Direct Release";
};
// The operating system and processor this program runs on, e.g. "Linux · x86_64".
std::string platform_text();
std::string platform_info_text(const AboutInfo& info, const AboutLabels& labels);

}  // namespace zelo_kit::i18n
