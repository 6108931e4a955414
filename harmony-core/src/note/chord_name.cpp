/*
 * Turns chord text into a root, an optional bass, a tone list, a quality and a uniform name with
 * sharps. parse_chord_name first tries fast_path, which ignores most differences in case but knows
 * only the spellings of the ChordQuality values. When that finds nothing, parse_extended_chord
 * normalises the text, resolves aliases and searches the larger dictionary, and the chord found is
 * reduced to the closest ChordQuality by its tones. The fast path gives no reason for a miss, so
 * errors reported to callers come from the dictionary parser. The tables are constant, so views
 * into them stay valid.
 */
#include "harmony-core/note/chord_name.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base-core/unicode_text.hpp"

namespace harmony_core::note::pitch {
namespace {

using Q = ChordQuality;
using base_core::text::trim_white_space;

// The array is always seven wide and filled up with zeros. Because 0 is also the root tone, count
// is what tells real tones from padding: "5" has count 2 for {0, 7}.
struct DictionaryEntry {
    std::string_view suffix;
    std::uint8_t count;
    std::array<std::uint8_t, 7> tones;
};

// The suffix is both the search key and the text that ends up in the chord name. It must not
// contain brackets, commas or spaces, which the parser strips from its input. Tones rise in
// semitones and go past the octave for extensions, so a ninth is 14, not 2; the comparison with
// the quality tables goes element by element and relies on this order.
constexpr DictionaryEntry dictionary_entries[] = {
    {"", 3, {0, 4, 7}},
    {"m", 3, {0, 3, 7}},
    {"5", 2, {0, 7}},
    {"dim", 3, {0, 3, 6}},
    {"aug", 3, {0, 4, 8}},
    {"6", 4, {0, 4, 7, 9}},
    {"m6", 4, {0, 3, 7, 9}},
    {"6/9", 5, {0, 4, 7, 9, 14}},
    {"m6/9", 5, {0, 3, 7, 9, 14}},
    {"add9", 4, {0, 4, 7, 14}},
    {"madd9", 4, {0, 3, 7, 14}},
    {"add11", 4, {0, 4, 7, 17}},
    {"madd11", 4, {0, 3, 7, 17}},
    {"add#11", 4, {0, 4, 7, 18}},
    {"addb9", 4, {0, 4, 7, 13}},
    {"7", 4, {0, 4, 7, 10}},
    {"maj7", 4, {0, 4, 7, 11}},
    {"m7", 4, {0, 3, 7, 10}},
    {"mMaj7", 4, {0, 3, 7, 11}},
    {"m7b5", 4, {0, 3, 6, 10}},
    {"dim7", 4, {0, 3, 6, 9}},
    {"9", 5, {0, 4, 7, 10, 14}},
    {"maj9", 5, {0, 4, 7, 11, 14}},
    {"m9", 5, {0, 3, 7, 10, 14}},
    {"mMaj9", 5, {0, 3, 7, 11, 14}},
    {"11", 6, {0, 4, 7, 10, 14, 17}},
    {"m11", 6, {0, 3, 7, 10, 14, 17}},
    {"maj11", 6, {0, 4, 7, 11, 14, 17}},
    {"13", 7, {0, 4, 7, 10, 14, 17, 21}},
    {"maj13", 6, {0, 4, 7, 11, 14, 21}},
    {"m13", 7, {0, 3, 7, 10, 14, 17, 21}},
    {"mMaj13", 6, {0, 3, 7, 11, 14, 21}},
    {"sus2", 3, {0, 2, 7}},
    {"sus4", 3, {0, 5, 7}},
    {"7sus2", 4, {0, 2, 7, 10}},
    {"7sus4", 4, {0, 5, 7, 10}},
    {"9sus4", 5, {0, 5, 7, 10, 14}},
    {"13sus4", 6, {0, 5, 7, 10, 14, 21}},
    {"sus2add6", 4, {0, 2, 7, 9}},
    {"7b5", 4, {0, 4, 6, 10}},
    {"7#5", 4, {0, 4, 8, 10}},
    {"7b9", 5, {0, 4, 7, 10, 13}},
    {"7#9", 5, {0, 4, 7, 10, 15}},
    {"7#11", 5, {0, 4, 7, 10, 18}},
    {"7b13", 5, {0, 4, 7, 10, 20}},
    {"7add11", 5, {0, 4, 7, 10, 17}},
    {"7b9#11", 6, {0, 4, 7, 10, 13, 18}},
    {"7b9b13", 6, {0, 4, 7, 10, 13, 20}},
    {"7#9b13", 6, {0, 4, 7, 10, 15, 20}},
    {"7b9sus4", 5, {0, 5, 7, 10, 13}},
    {"9#5", 5, {0, 4, 8, 10, 14}},
    {"9b5", 5, {0, 4, 6, 10, 14}},
    {"9#11", 6, {0, 4, 7, 10, 14, 18}},
    {"13b9", 6, {0, 4, 7, 10, 13, 21}},
    {"13#9", 6, {0, 4, 7, 10, 15, 21}},
    {"13#11", 7, {0, 4, 7, 10, 14, 18, 21}},
    {"maj7#5", 4, {0, 4, 8, 11}},
    {"maj7b5", 4, {0, 4, 6, 11}},
    {"maj7#11", 5, {0, 4, 7, 11, 18}},
    {"maj9#11", 6, {0, 4, 7, 11, 14, 18}},
    {"maj13#11", 7, {0, 4, 7, 11, 14, 18, 21}},
    {"m7add11", 5, {0, 3, 7, 10, 17}},
    {"m7b9", 5, {0, 3, 7, 10, 13}},
    {"m9b5", 5, {0, 3, 6, 10, 14}},
    {"m11b5", 6, {0, 3, 6, 10, 14, 17}},
    {"mb6", 4, {0, 3, 7, 8}},
    {"m#5", 3, {0, 3, 8}},
    {"m7b6", 5, {0, 3, 7, 10, 20}},
    {"m9b6", 6, {0, 3, 7, 10, 14, 20}},
    {"mMaj11", 6, {0, 3, 7, 11, 14, 17}},
    {"7#9#5", 5, {0, 4, 8, 10, 15}},
    {"7#9b5", 5, {0, 4, 6, 10, 15}},
    {"7#9#11", 6, {0, 4, 7, 10, 15, 18}},
    {"7b9b5", 5, {0, 4, 6, 10, 13}},
    {"7b9#5", 5, {0, 4, 8, 10, 13}},
    {"7b9#9", 6, {0, 4, 7, 10, 13, 15}},
    {"7alt", 7, {0, 4, 6, 8, 10, 13, 15}},
    {"7susadd3", 5, {0, 4, 5, 7, 10}},
    {"7b13sus4", 5, {0, 5, 7, 10, 20}},
    {"maj7#9", 5, {0, 4, 7, 11, 15}},
    {"7add13", 5, {0, 4, 7, 10, 21}},
};

// Keeps the order of the entries and cuts off the zero padding by using count. The spans point
// into dictionary_entries, which has static storage, so a ChordType may be copied and kept freely.
const std::array<ChordType, std::size(dictionary_entries)> dictionary = [] {
    std::array<ChordType, std::size(dictionary_entries)> types{};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const DictionaryEntry& e = dictionary_entries[i];
        types[i] = ChordType{e.suffix, std::span<const std::uint8_t>(e.tones.data(), e.count)};
    }
    return types;
}();

// Aliases are resolved once and not followed further, so the target must itself be a dictionary
// suffix. Case counts: "M7" means maj7, while "m7" is a dictionary entry of its own.
struct Alias {
    std::string_view written, suffix;
};
// The written form has to look as it does after normalising, with "b" and "#" for the accidental
// signs and without brackets or spaces, or it will not match.
constexpr Alias aliases[] = {
    {"M", ""},
    {"maj", ""},
    {"major", ""},
    {"-", "m"},
    {"min", "m"},
    {"minor", "m"},
    {"^", "maj7"},
    {"M7", "maj7"},
    {"^7", "maj7"},
    {"\u03947", "maj7"},
    {"\u25B37", "maj7"},
    {"-7", "m7"},
    {"min7", "m7"},
    {"-^7", "mMaj7"},
    {"mmaj7", "mMaj7"},
    {"min^7", "mMaj7"},
    {"h", "m7b5"},
    {"h7", "m7b5"},
    {"\u00F8", "m7b5"},
    {"\u00F87", "m7b5"},
    {"-7b5", "m7b5"},
    {"o7", "dim7"},
    {"\u00B07", "dim7"},
    {"o", "dim"},
    {"\u00B0", "dim"},
    {"+", "aug"},
    {"2", "sus2"},
    {"sus", "sus4"},
    {"7sus", "7sus4"},
    {"M6", "6"},
    {"-6", "m6"},
    {"69", "6/9"},
    {"-69", "m6/9"},
    {"M9", "maj9"},
    {"^9", "maj9"},
    {"-9", "m9"},
    {"-^9", "mMaj9"},
    {"h9", "m9b5"},
    {"9sus", "9sus4"},
    {"-11", "m11"},
    {"min^11", "mMaj11"},
    {"M13", "maj13"},
    {"^13", "maj13"},
    {"min13", "m13"},
    {"min^13", "mMaj13"},
    {"13sus", "13sus4"},
    {"-b6", "mb6"},
    {"-#5", "m#5"},
    {"min7b6", "m7b6"},
    {"min9b6", "m9b6"},
    {"^7#5", "maj7#5"},
    {"^7#11", "maj7#11"},
    {"^9#11", "maj9#11"},
    {"7b9sus", "7b9sus4"},
    {"7b13sus", "7b13sus4"},
    {"majadd4", "add11"},
    {"minadd4", "madd11"},
};

// The key is compared with input that has been lowered, so its ASCII letters must be lower case;
// an entry such as "mMaj7" could not match here.
struct Spelling {
    std::string_view lowered;
    ChordQuality quality;
};
constexpr Spelling fast_spellings[] = {
    {"", Q::Major},
    {"maj", Q::Major},
    {"major", Q::Major},
    {"m", Q::Minor},
    {"min", Q::Minor},
    {"minor", Q::Minor},
    {"7", Q::Dominant7},
    {"dom7", Q::Dominant7},
    {"maj7", Q::Major7},
    {"ma7", Q::Major7},
    {"major7", Q::Major7},
    {"\u03947", Q::Major7},
    {"\u25B37", Q::Major7},
    {"m7", Q::Minor7},
    {"min7", Q::Minor7},
    {"minor7", Q::Minor7},
    {"mmaj7", Q::MinorMajor7},
    {"minmaj7", Q::MinorMajor7},
    {"minmajor7", Q::MinorMajor7},
    {"m\u03947", Q::MinorMajor7},
    {"m\u25B37", Q::MinorMajor7},
    {"m7b5", Q::HalfDiminished7},
    {"\u00F8", Q::HalfDiminished7},
    {"\u00F87", Q::HalfDiminished7},
    {"halfdim", Q::HalfDiminished7},
    {"half-dim", Q::HalfDiminished7},
    {"dim7", Q::Diminished7},
    {"\u00B07", Q::Diminished7},
    {"dim", Q::Diminished},
    {"\u00B0", Q::Diminished},
    {"aug", Q::Augmented},
    {"+", Q::Augmented},
    {"sus2", Q::Sus2},
    {"sus4", Q::Sus4},
    {"sus", Q::Sus4},
    {"7sus4", Q::SevenSus4},
    {"7sus", Q::SevenSus4},
    {"sus7", Q::SevenSus4},
    {"add9", Q::Add9},
    {"6", Q::Major6},
    {"m6", Q::Minor6},
    {"min6", Q::Minor6},
    {"minor6", Q::Minor6},
    {"9", Q::Dominant9},
    {"maj9", Q::Major9},
    {"ma9", Q::Major9},
    {"major9", Q::Major9},
    {"m9", Q::Minor9},
    {"min9", Q::Minor9},
    {"minor9", Q::Minor9},
    {"11", Q::Dominant11},
    {"13", Q::Dominant13},
};

// Copies the text, because the views passed in may point into strings local to the parser.
ChordParseError error(ChordParseError::Kind kind, std::string_view text) {
    return ChordParseError{kind, std::string(text)};
}

// Root 9, suffix "m7" and bass 7 give "Am7/G". A bass equal to the root is still written, so "C/C"
// keeps its slash.
std::string chord_name(std::uint8_t root, std::string_view suffix, std::uint8_t bass) {
    std::string name(sharp_note_name(root));
    name += suffix;
    if (bass != no_bass) {
        name += '/';
        name += sharp_note_name(bass);
    }
    return name;
}

std::optional<ChordQuality> fast_quality(std::string_view suffix) {
    // The capital M spellings must be tested before lowering, which would turn "M7" into "m7" and
    // a major seventh into a minor one. Others, such as "M13", become "m13", which is not in the
    // table, and so reach the aliases with their case intact.
    if (suffix == "M") return Q::Major;
    if (suffix == "M6") return Q::Major6;
    if (suffix == "M7") return Q::Major7;
    if (suffix == "M9") return Q::Major9;
    const std::string lowered = base_core::text::ascii_lower(suffix);
    for (const Spelling& s : fast_spellings) {
        if (s.lowered == lowered) return s.quality;
    }
    return std::nullopt;
}

// Any failure yields nullopt, which tells the caller to try the dictionary parser and not that the
// text is invalid.
std::optional<ParsedChord> fast_path(std::string_view input) {
    const std::string_view text = trim_white_space(input);
    if (text.empty()) return std::nullopt;
    std::string_view chord_text = text;
    std::uint8_t bass = no_bass;
    // Cuts at the first slash and needs a note name after it. "C6/9" therefore drops out here,
    // since "9" is no note, and is read by the dictionary parser instead.
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const std::string_view bass_text = trim_white_space(text.substr(slash + 1));
        if (bass_text.empty()) return std::nullopt;
        const auto parsed_bass = parse_note_name(bass_text);
        if (!parsed_bass) return std::nullopt;
        bass = *parsed_bass;
        chord_text = trim_white_space(text.substr(0, slash));
    }
    const auto split = split_chord_root(chord_text);
    if (!split) return std::nullopt;
    const auto root = parse_note_name(split->root);
    if (!root) return std::nullopt;
    const auto quality = fast_quality(trim_white_space(split->rest));
    if (!quality) return std::nullopt;
    const auto tones = quality_tones(*quality);
    // The name is rebuilt from the quality's own suffix, so "Cmin7" and "C minor7" both become
    // "Cm7".
    return ParsedChord{chord_name(*root, quality_suffix(*quality), bass),
                       std::vector<std::uint8_t>(tones.begin(), tones.end()), *root, bass, *quality};
}

bool has(std::span<const std::uint8_t> tones, std::uint8_t tone) {
    return std::find(tones.begin(), tones.end(), tone) != tones.end();
}

// Looks for an exact tone match first and then settles for the closest quality, testing the more
// specific patterns earlier. For m9b5, {0, 3, 6, 10, 14}, the half-diminished test must precede
// the Minor7 test, which would match as well. Chords that fit no test, such as "5" with {0, 7},
// count as Major.
ChordQuality quality_of_tones(std::span<const std::uint8_t> tones) {
    // Casting the counter relies on the enum values running from 0 without gaps.
    for (std::size_t q = 0; q < chord_quality_count; ++q) {
        const auto quality = static_cast<ChordQuality>(q);
        if (std::ranges::equal(quality_tones(quality), tones)) return quality;
    }
    if (has(tones, 3) && has(tones, 6) && has(tones, 10)) return Q::HalfDiminished7;
    if (has(tones, 3) && has(tones, 11)) return Q::MinorMajor7;
    if (has(tones, 3) && has(tones, 10)) return Q::Minor7;
    if (has(tones, 3)) return Q::Minor;
    if (has(tones, 11)) return Q::Major7;
    // The check for a missing major third separates 7b9sus4, {0, 5, 7, 10, 13}, from 7susadd3, {0,
    // 4, 5, 7, 10}, which goes on to Dominant7.
    if (has(tones, 5) && has(tones, 10) && !has(tones, 4)) return Q::SevenSus4;
    if (has(tones, 10)) return Q::Dominant7;
    return Q::Major;
}

}  // namespace

std::span<const ChordType> chord_type_dictionary() noexcept { return dictionary; }

std::expected<ExtendedChord, ChordParseError> parse_extended_chord(std::string_view input) {
    std::string text(trim_white_space(input));
    text = base_core::text::replace_all(std::move(text), "\u266D", "b");
    text = base_core::text::replace_all(std::move(text), "\u266F", "#");
    // Removing separators lets "C7(b9, b13)" reach the dictionary as "7b9b13". The accidental
    // signs are already replaced by now, so the rest can match the ASCII spellings.
    std::erase_if(text, [](char c) { return c == '(' || c == ')' || c == ',' || c == ' '; });

    const auto split = split_chord_root(text);
    if (!split) return std::unexpected(split.error());
    const auto root = parse_note_name(split->root);
    if (!root) return std::unexpected(root.error());

    // A view into split->rest, so split has to live until the lookup and the error text are done.
    std::string_view suffix = split->rest;
    std::uint8_t bass = no_bass;
    // Uses the last slash, and only if a note follows. "C6/9" keeps "6/9" as its suffix, while
    // "C6/9/E" gives the bass E and the same suffix. If no note follows, the slash stays in the
    // suffix and the lookup decides.
    if (const auto slash = suffix.rfind('/'); slash != std::string_view::npos) {
        if (const auto parsed = parse_note_name(suffix.substr(slash + 1))) {
            bass = *parsed;
            suffix = suffix.substr(0, slash);
        }
    }
    // Saved before alias resolution so that an error shows the user's suffix, in its normalised
    // form.
    const std::string_view written = suffix;
    for (const Alias& a : aliases) {
        if (a.written == suffix) {
            suffix = a.suffix;
            break;
        }
    }
    // The comparison is exact and respects case, as nothing in this parser lowers the text.
    const auto entry = std::ranges::find(dictionary, suffix, &ChordType::suffix);
    if (entry == dictionary.end()) return std::unexpected(error(ChordParseError::Kind::UnknownQuality, written));
    return ExtendedChord{chord_name(*root, entry->suffix, bass), *entry, *root, bass};
}

// The tones are copied into the result and keep the full chord even where the quality is only an
// approximation. "C7b9" misses the fast path, gets {0, 4, 7, 10, 13} from the dictionary and is
// classed as Dominant7.
std::expected<ParsedChord, ChordParseError> parse_chord_name(std::string_view text) {
    if (auto fast = fast_path(text)) return std::move(*fast);
    auto extended = parse_extended_chord(text);
    if (!extended) return std::unexpected(std::move(extended.error()));
    return ParsedChord{std::move(extended->name),
                       std::vector<std::uint8_t>(extended->type.tones.begin(), extended->type.tones.end()),
                       extended->root, extended->bass, quality_of_tones(extended->type.tones)};
}

}  // namespace harmony_core::note::pitch
