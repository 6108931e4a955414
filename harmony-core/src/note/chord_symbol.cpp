/*
 * Turns numeric chords into text in two notations: letter names with an optional slash bass, and
 * scale degrees counted from a tonic. Degree labels come from a major or a minor row of twelve,
 * indexed by the distance from the tonic. chord_symbol sends what it builds through
 * normalize_degree_label, so built labels and labels given as text follow the same spelling rules.
 */
#include "harmony-core/note/chord_symbol.hpp"

#include <array>
#include <vector>

#include "base-core/unicode_text.hpp"
#include "harmony-core/note/note_name.hpp"

namespace harmony_core::note::pitch {
namespace {

constexpr std::array<std::string_view, 12> major_degrees{"1",  "b2", "2", "b3", "3", "4",
                                                         "#4", "5",  "b6", "6",  "b7", "7"};
// A minor key counts its third as "3" and its seventh as "b7" from the natural minor scale.
constexpr std::array<std::string_view, 12> minor_degrees{"1",  "b2", "2", "3",  "#3", "4",
                                                         "#4", "5",  "6", "b7", "7",  "#7"};

// The remainder of a negative int is negative in C++, so 12 is added before the second remainder:
// -5 gives -5, then 7. The result is 0..11 and can index either row.
std::uint8_t pitch_class(int value) noexcept { return static_cast<std::uint8_t>(((value % 12) + 12) % 12); }

std::string_view degree(int interval, bool minor) noexcept {
    return (minor ? minor_degrees : major_degrees)[pitch_class(interval)];
}

}  // namespace

std::optional<std::string> chord_with_bass(std::uint8_t root, TemplateQuality quality, std::uint8_t bass) {
    if (quality == TemplateQuality::NoChord) return std::nullopt;
    std::string name(sharp_note_name(root));
    name += template_suffix(quality);
    if (bass != no_bass && bass != root) {
        name += '/';
        name += sharp_note_name(bass);
    }
    return name;
}

std::optional<std::string> chord_symbol(std::uint8_t root, std::uint8_t bass, ChordQuality quality,
                                        std::uint8_t tonic, bool minor, std::int8_t transposition) {
    // Root and tonic move by the same amount, so the shift cancels in r - k. Root 7, tonic 0 and
    // transposition 5 give r = 0 and k = 5; the interval -5 wraps to 7, degree "5".
    const int r = pitch_class(root + transposition);
    const int k = pitch_class(tonic + transposition);
    const std::string_view root_label = degree(r - k, minor);
    std::string label(root_label);
    label += degree_suffix(quality);
    // The marker must be tested before transposing, because pitch_class would turn it into an
    // ordinary note.
    if (bass != no_bass) {
        const std::string_view bass_label = degree(pitch_class(bass + transposition) - k, minor);
        // Labels within a row are distinct, so equal labels mean the same pitch class.
        if (bass_label != root_label) {
            label += '/';
            label += bass_label;
        }
    }
    return normalize_degree_label(label);
}

std::string_view scale_degree_label(std::uint8_t interval, bool minor) noexcept { return degree(interval, minor); }

std::optional<std::string> normalize_degree_label(std::string_view input) {
    if (base_core::text::ascii_lower(input).find("unknown") != std::string::npos) return std::nullopt;
    std::string text = base_core::text::replace_all(std::string(input), "\u266F", "#");
    text = base_core::text::replace_all(std::move(text), "\u266D", "b");

    std::string_view body = text;
    // Just one accidental is skipped, so "##4" fails the digit test below.
    if (body.starts_with('#') || body.starts_with('b')) body.remove_prefix(1);
    if (body.empty() || body[0] < '1' || body[0] > '7') return std::nullopt;

    // "5/5": a bass on the chord's own degree is no slash chord.
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        const std::string_view after = std::string_view(text).substr(slash + 1);
        // Compares a single byte with the label's first byte: "b3/b" becomes "b3", while "5/55"
        // stays whole.
        if (after.size() == 1 && static_cast<unsigned char>(after[0]) < 0x80 && after[0] == text[0]) {
            return text.substr(0, slash);
        }
    }
    return text;
}

}  // namespace harmony_core::note::pitch
