/*
 * Parses chord and key texts into pitch classes and builds the labels shown for them, as letters
 * or as scale degrees. chord_display_label ties the parts together: it parses each region's name,
 * writes both label forms, clips the span and joins neighbours that read alike. Transposition
 * applies to letter names only, because degrees stay the same when chords and key move together.
 * Parse failures come back as empty optionals, and the display functions answer them by skipping
 * the region or returning an empty label.
 */
#include "murrel-quindle-engine/domain/harmony/labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base-core/unicode_text.hpp"
#include "harmony-core/note/chord_symbol.hpp"
#include "harmony-core/note/note_name.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"

namespace murrel_quindle_engine::domain::harmony {
namespace {

using base_core::text::equal_ignoring_ascii_case;
using base_core::text::trim_white_space;
using harmony_core::note::pitch::scale_degree_label;
using harmony_core::note::pitch::sharp_note_name;

// Both signs take three bytes in UTF-8; the root scan in parse_chord_label relies on their sizes
// being equal.
constexpr std::string_view sharp_sign = "\u266F";
constexpr std::string_view flat_sign = "\u266D";

// Spellings kept as the user wrote them. Anything rarer is respelled with sharps, so "Cb" becomes
// "B".
constexpr std::array<std::string_view, 10> common_tonics{"C#", "Db", "D#", "Eb", "F#", "Gb", "G#", "Ab", "A#", "Bb"};

std::optional<int> letter_value(char c) noexcept {
    switch (c) {
        case 'C': case 'c': return 0;
        case 'D': case 'd': return 2;
        case 'E': case 'e': return 4;
        case 'F': case 'f': return 5;
        case 'G': case 'g': return 7;
        case 'A': case 'a': return 9;
        case 'B': case 'b': return 11;
        default: return std::nullopt;
    }
}

// The whole rest must match an entry: an empty rest is a natural and gives 0, while a mixture such
// as "#b" gives nothing.
std::optional<int> accidental_shift(std::string_view rest) {
    struct Accidental {
        std::string_view text;
        int shift;
    };
    static constexpr Accidental accidentals[] = {
        {"", 0},         {"#", 1},          {"b", -1},       {"x", 2},
        {"##", 2},       {"bb", -2},        {"\u266F", 1},   {"\u266D", -1},
        {"\u266F\u266F", 2}, {"\u266D\u266D", -2},
    };
    for (const Accidental& a : accidentals) {
        if (a.text == rest) return a.shift;
    }
    return std::nullopt;
}

// The remainder of a negative number is negative in C++, hence the second step: -1 becomes 11. The
// 64-bit argument leaves room for a root plus any 32-bit shift.
std::uint8_t wrap12(std::int64_t value) noexcept { return static_cast<std::uint8_t>(((value % 12) + 12) % 12); }

std::string sharp_name(std::int64_t pitch_class) { return std::string(sharp_note_name(wrap12(pitch_class))); }

// The pitch shift in whole semitones: halves away from zero, NaN as 0, saturated to i32.
std::int32_t whole_semitones(float shift) noexcept {
    if (std::isnan(shift)) return 0;
    const double rounded = std::round(static_cast<double>(shift));
    // Clamping comes before the cast, since converting an out-of-range double to an integer is
    // undefined. A double holds both 32-bit limits exactly, which a float does not, and infinities
    // end at the limits too.
    return static_cast<std::int32_t>(std::clamp(rounded, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

std::size_t code_point_count(std::string_view text) { return base_core::text::decode_utf8(text).size(); }

// Shortens a quality for display after a degree. Tests run on a lower-case copy, but a quality
// that matches none of them is returned with its own capitals.
std::string degree_quality(const std::string& quality) {
    if (quality.empty()) return "";
    const std::string w = base_core::text::ascii_lower(quality);
    const std::size_t length = code_point_count(w);
    if (length == 1 && (w == "m" || w == "-")) return "m";
    if (length == 2 && w.starts_with('-')) return "m";
    // Only "min7" keeps its seventh here; longer forms such as "min9" or "-7b5" shorten to "m".
    // "m7" does not reach this branch's result and passes through unchanged.
    if (length >= 3 && (w.starts_with("min") || w.starts_with('-')) && !w.starts_with("maj")) {
        return w == "min7" ? "m7" : "m";
    }
    if (w.find("dim") != std::string::npos) return "dim";
    if (w.find("aug") != std::string::npos) return "aug";
    // Parentheses keep a leading figure apart from the degree written before it: "7" becomes
    // "(7)".
    if (quality[0] >= '0' && quality[0] <= '9') return "(" + quality + ")";
    return quality;
}

// Without a shift the parsed spelling is kept; with one, names are rebuilt with sharps. "Bb/D" up
// 3 gives "C#/F", and even a shift of 12 turns "Bb" into "A#".
std::string letter_label(const ChordLabelParts& parts, std::int32_t shift) {
    const std::uint8_t q = wrap12(std::int64_t{parts.root} + shift);
    std::string label = shift == 0 ? parts.root_name : sharp_name(q);
    label += parts.quality;
    if (parts.bass_name) {
        const std::uint8_t b = wrap12(std::int64_t{parts.bass} + shift);
        // A bass on the root's own pitch class adds nothing, so "C/C" reads "C".
        if (b != q) {
            label += '/';
            label += shift == 0 ? *parts.bass_name : sharp_name(b);
        }
    }
    return label;
}

// Takes the unshifted chord and the unshifted tonic; shifting only one of them would change the
// degree.
std::string degree_label(const ChordLabelParts& parts, std::uint8_t tonic) {
    // Display degrees count from the major scale in either mode.
    std::string label(scale_degree_label(wrap12(std::int64_t{parts.root} - tonic), false));
    label += degree_quality(parts.quality);
    if (parts.bass_name && parts.bass != parts.root) {
        label += '/';
        label += scale_degree_label(wrap12(std::int64_t{parts.bass} - tonic), false);
    }
    return label;
}

}  // namespace

// Accepts a letter in either case plus an accidental, with nothing after it. Wrapping carries
// across the octave: "Cb" is 11 and "B#" is 0.
std::optional<std::uint8_t> parse_pitch_class(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    if (t.empty()) return std::nullopt;
    const auto letter = letter_value(t[0]);
    if (!letter) return std::nullopt;
    const auto shift = accidental_shift(t.substr(1));
    if (!shift) return std::nullopt;
    return wrap12(*letter + *shift);
}

std::optional<std::string> canonical_tonic_name(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    std::string spelled = base_core::text::replace_all(std::string(t), sharp_sign, "#");
    spelled = base_core::text::replace_all(std::move(spelled), flat_sign, "b");
    if (std::ranges::find(common_tonics, spelled) != common_tonics.end()) return spelled;
    // Only a capital natural is returned as it stands. Lower-case input goes through its pitch
    // class instead: "c" becomes "C" and "db" becomes "C#".
    if (t.size() == 1 && t[0] >= 'A' && t[0] <= 'G') return std::string(t);
    if (const auto pc = parse_pitch_class(t)) return sharp_name(*pc);
    return std::nullopt;
}

// Gives nothing for the no-chord marks or an unreadable root. An unreadable bass only leaves
// bass_name empty, so callers check bass_name before using bass.
std::optional<ChordLabelParts> parse_chord_label(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    if (t.empty() || t == "n" || t == "N" || (t.size() == 4 && equal_ignoring_ascii_case(t, "n.c."))) {
        return std::nullopt;
    }
    std::string_view chord_text = t;
    std::optional<std::string_view> bass_text;
    if (const auto slash = t.find('/'); slash != std::string_view::npos) {
        chord_text = trim_white_space(t.substr(0, slash));
        bass_text = trim_white_space(t.substr(slash + 1));
    }
    if (chord_text.empty() || !letter_value(chord_text[0])) return std::nullopt;

    // Takes each accidental that follows the letter, so "Bb7" splits into "Bb" and "7". A run that
    // names no known accidental, such as "C###", makes the root, and with it the whole label,
    // unreadable.
    std::size_t root_length = 1;
    while (true) {
        const std::string_view rest = chord_text.substr(root_length);
        if (rest.starts_with('#') || rest.starts_with('b')) {
            root_length += 1;
        } else if (rest.starts_with(sharp_sign) || rest.starts_with(flat_sign)) {
            root_length += sharp_sign.size();
        } else {
            break;
        }
    }
    const std::string_view root_text = chord_text.substr(0, root_length);
    const auto root = parse_pitch_class(root_text);
    if (!root) return std::nullopt;

    ChordLabelParts parts;
    parts.root = *root;
    parts.root_name = canonical_tonic_name(root_text).value_or(sharp_name(*root));
    if (bass_text) {
        if (const auto bass = parse_pitch_class(*bass_text)) {
            parts.bass = *bass;
            parts.bass_name = canonical_tonic_name(*bass_text).value_or(sharp_name(*bass));
        }
    }
    std::string_view quality = trim_white_space(chord_text.substr(root_length));
    while (quality.starts_with(':')) quality.remove_prefix(1);
    // Only the complete word is folded: "C:maj" ends with an empty quality and "A:min" with "m",
    // while "maj7" stays whole. This lets different spellings of a plain triad compare equal
    // later.
    if (equal_ignoring_ascii_case(quality, "maj") || equal_ignoring_ascii_case(quality, "major")) {
        quality = "";
    } else if (equal_ignoring_ascii_case(quality, "min") || equal_ignoring_ascii_case(quality, "minor")) {
        quality = "m";
    }
    parts.quality = std::string(quality);
    return parts;
}

// Expects regions in time order, since each is joined only with the item before it. Regions that
// do not parse leave a gap in the result.
std::vector<ChordLaneLabel> chord_display_label(std::span<const ChordRegion> regions, std::uint64_t limit_ms,
                                                float pitch_shift, const std::optional<KeySignature>& key,
                                                bool degree_mode, std::uint64_t position_ms) {
    const std::int32_t shift = whole_semitones(pitch_shift);
    // With no readable tonic, the degree form falls back to letters, even in degree mode.
    const std::optional<std::uint8_t> tonic = key ? parse_pitch_class(key->tonic) : std::nullopt;
    std::vector<ChordLaneLabel> items;
    for (const ChordRegion& region : regions) {
        const std::uint64_t s = std::min(limit_ms, region.start_ms);
        // Gives an empty span one millisecond, then clips it to the limit: with a limit of 5000,
        // 4000–6000 becomes 4000–5000. Regions starting at or past the limit are dropped by the
        // next check.
        const std::uint64_t e = std::min(limit_ms, std::max(region.end_ms, note::saturating_add(s, 1)));
        if (region.start_ms >= e) continue;
        const auto parts = parse_chord_label(region.name());
        if (!parts) continue;

        std::string letter = letter_label(*parts, shift);
        std::string alt = tonic ? degree_label(*parts, *tonic) : letter;
        std::string text = degree_mode ? alt : std::move(letter);

        // Neighbours that read the same and nearly touch become one item.
        if (!items.empty() && items.back().text == text && s <= note::saturating_add(items.back().end_ms, 80)) {
            ChordLaneLabel& previous = items.back();
            previous.end_ms = std::max(previous.end_ms, e);
            // Must be worked out again after the end moves, or a position in the added part or the
            // bridged gap would not mark the item current. The end itself is outside the span.
            previous.current = previous.start_ms <= position_ms && position_ms < previous.end_ms;
            continue;
        }
        items.push_back(ChordLaneLabel{std::move(text), std::move(alt), s, e, s <= position_ms && position_ms < e});
    }
    return items;
}

// Returns an empty string for a missing key, an unreadable tonic or a mode other than major and
// minor. "Bb" major up 2 reads "C maj"; unshifted it keeps its flat.
std::string transposed_key_label(const std::optional<KeySignature>& key, float pitch_shift) {
    if (!key) return "";
    const auto tonic = parse_pitch_class(key->tonic);
    if (!tonic) return "";
    const std::int32_t shift = whole_semitones(pitch_shift);
    std::string label = shift == 0 ? canonical_tonic_name(key->tonic).value_or(sharp_name(*tonic))
                                   : sharp_name(std::int64_t{*tonic} + shift);
    const std::string mode = base_core::text::ascii_lower(trim_white_space(key->mode));
    if (mode != "major" && mode != "minor") return "";
    label += mode == "major" ? " maj" : " min";
    return label;
}

}  // namespace murrel_quindle_engine::domain::harmony
