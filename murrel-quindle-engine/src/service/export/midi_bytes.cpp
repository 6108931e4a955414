/*
 * Encodes the low-level pieces of a MIDI track: variable-length numbers, meta events built on
 * them, and key signature values.
 */
#include <array>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"

namespace murrel_quindle_engine::service::exports {

// Collects seven bits at a time from the low end, then emits them in reverse, with the high bit
// set on all but the last byte. 480 becomes 83 60, and 0 still yields one byte.
void write_vlq(std::string& out, std::uint32_t value) {
    // Five groups hold 35 bits, enough for any 32-bit value.
    std::array<char, 5> groups{};
    std::size_t n = 0;
    groups[n++] = static_cast<char>(value & 0x7F);
    while ((value >>= 7) != 0) groups[n++] = static_cast<char>((value & 0x7F) | 0x80);
    while (n > 0) out.push_back(groups[--n]);
}

void write_meta_event(std::string& track, std::uint32_t delta, std::uint8_t type, std::string_view data) {
    write_vlq(track, delta);
    track.push_back('\xFF');
    track.push_back(static_cast<char>(type));
    write_vlq(track, static_cast<std::uint32_t>(data.size()));
    track.append(data);
}

// Returns sharps (negative for flats) and 0 for major or 1 for minor. Mode ignores case, but the
// tonic must be a capital letter, so "c" gives no signature.
std::optional<std::pair<std::int8_t, std::uint8_t>> midi_key_signature(std::string_view tonic, std::string_view mode) {
    const std::string m = base_core::text::ascii_lower(base_core::text::trim_white_space(mode));
    std::uint8_t mi = 0;
    if (m == "major") mi = 0;
    else if (m == "minor") mi = 1;
    else return std::nullopt;

    const std::string_view t = base_core::text::trim_white_space(tonic);
    // Sharps per natural letter A..G, major and minor.
    static constexpr std::int8_t kMajor[] = {3, 5, 0, 2, 4, -1, 1};
    static constexpr std::int8_t kMinor[] = {0, 2, -3, -1, 1, -4, -2};
    struct Accidental {
        const char* tonic;
        std::int8_t major;
        std::int8_t minor;
    };
    // Keys that would need more than seven accidentals take their enharmonic twin: D# major uses
    // Eb major's -3.
    static constexpr Accidental kAccidentals[] = {
        {"C#", 7, 4},   {"Db", -5, 4}, {"D#", -3, 6}, {"Eb", -3, -6}, {"E#", -1, -4}, {"Fb", 4, 1},   {"F#", 6, 3},
        {"Gb", -6, 3},  {"G#", -4, 5}, {"Ab", -4, -7}, {"A#", -2, 7}, {"Bb", -2, -5}, {"B#", 0, -3}, {"Cb", -7, 2},
    };
    if (t.size() == 1 && t[0] >= 'A' && t[0] <= 'G') {
        const int letter = t[0] - 'A';
        return std::pair{mi == 0 ? kMajor[letter] : kMinor[letter], mi};
    }
    if (t.size() == 2) {
        for (const Accidental& a : kAccidentals) {
            if (t == a.tonic) return std::pair{mi == 0 ? a.major : a.minor, mi};
        }
    }
    return std::nullopt;
}

}  // namespace murrel_quindle_engine::service::exports
