/*
 * Turns a document reader's error text and the key path it points to into a sentence for the user.
 * document_fault_cause recognises the kind of error and splits off what was found and what was
 * expected; found_words and expected_words put those into plain language. document_field_name
 * splits the path into segments and names them from the innermost outwards, counting list entries
 * from 1. An error of an unknown form gives no sentence, which leaves the wording to the caller.
 */
#include "document_faults.hpp"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "base-core/unicode_text.hpp"

namespace murrel_quindle::state {
namespace {

// One step of a key path, either a key or a bracketed index; number has a meaning just for an
// index.
struct Segment {
    bool index = false;
    std::string text;        // the key, or the index as written
    std::size_t number = 0;  // an index's value
};

// "tracks[2].pitch" gives the key "tracks", the index 2 and the key "pitch". Dots merely separate,
// so doubled or leading ones add no empty segment.
std::vector<Segment> split_field(std::string_view field) {
    std::vector<Segment> out;
    std::size_t i = 0;
    while (i < field.size()) {
        if (field[i] == '.') {
            ++i;
        } else if (field[i] == '[') {
            const std::size_t close = field.find(']', i);
            // A bracket that is never closed ends the split; the segments found so far are kept.
            if (close == std::string_view::npos) break;
            Segment s{true, std::string(field.substr(i + 1, close - i - 1)), 0};
            // When the text is not a number or is too large, from_chars leaves the value alone and
            // it stays 0.
            std::from_chars(s.text.data(), s.text.data() + s.text.size(), s.number);
            out.push_back(std::move(s));
            i = close + 1;
        } else {
            const std::size_t end = field.find_first_of(".[", i);
            const std::size_t stop = end == std::string_view::npos ? field.size() : end;
            out.push_back(Segment{false, std::string(field.substr(i, stop - i)), 0});
            i = stop;
        }
    }
    return out;
}

// What one element of a list is called; an element of an element is a tab string's note.
std::string element_noun(const std::vector<Segment>& path, std::size_t at) {
    // An index at the very start has no list before it to take a noun from.
    if (at == 0) return "entry";
    if (path[at - 1].index) return "note";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> nouns{{
        {"chords", "chord"}, {"notes", "note"}, {"tracks", "track"}, {"drumHits", "drum hit"},
        {"lanes", "drum lane"}, {"hits", "hit"}, {"strings", "tab string"},
    }};
    for (const auto& [list, noun] : nouns)
        if (path[at - 1].text == list) return std::string(noun);
    if (path[at - 1].text == "stemMix") return "stem mix lane";
    return "entry of " + path[at - 1].text;
}

// An index names its list: the key before it is spoken for.
bool names_a_list(const std::vector<Segment>& path, std::size_t at) {
    return at + 1 < path.size() && path[at + 1].index && !path[at].index;
}

// Indices count from 0 and the spoken names from 1, so "tracks[2]" is "track 3".
std::string element_name(const std::vector<Segment>& path, std::size_t at) {
    return element_noun(path, at) + " " + std::to_string(path[at].number + 1);
}

// "floating point `1500.0`" -> "1500.0", "string \"x\"" -> the text "x", "sequence" -> a list.
std::string found_words(std::string_view found) {
    if (found == "null") return "empty (null)";
    if (found == "sequence") return "a list";
    if (found == "map") return "a group of values";
    if (found.starts_with("string ")) {
        std::vector<char32_t> points = base_core::text::decode_utf8(found.substr(7));
        // The count is in code points, so a cut never splits a character, and it includes both
        // quotes: 42 points are 40 characters of text. A longer text keeps its opening quote and
        // 39 characters, and the closing quote is put back after the ellipsis.
        if (points.size() > 42) {
            points.resize(40);
            std::string cut;
            for (char32_t c : points) base_core::text::append_utf8(cut, c);
            return "the text " + cut + "…\"";
        }
        return "the text " + std::string(found.substr(7));
    }
    const auto open = found.find('`'), close = found.rfind('`');
    if (open != std::string_view::npos && close > open) return std::string(found.substr(open + 1, close - open - 1));
    return std::string(found);
}

// What belongs at a field, from the reader's "expected" words; an invalid value says its range.
std::string expected_words(std::string_view expected, bool range) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> ranges{{
        {"u64", "a whole number of 0 or more"},
        {"u32", "a whole number from 0 to 4294967295"},
        {"u16", "a whole number from 0 to 65535"},
        {"u8", "a whole number from 0 to 255"},
        {"i32", "a whole number from -2147483648 to 2147483647"},
    }};
    // A wrong type is told simply "a whole number"; the limits are added when the type was right
    // and the value was not.
    for (const auto& [type, words] : ranges)
        if (expected == type) return range ? std::string(words) : "a whole number";
    if (expected == "f32" || expected == "f64") return "a number";
    if (expected == "a boolean") return "true or false";
    if (expected == "a string") return "a text";
    if (expected == "a sequence") return "a list";
    if (expected == "a map" || expected.starts_with("struct ")) return "a group of values";
    if (expected.starts_with("an array of length ")) return "a list of " + std::string(expected.substr(19));
    return std::string(expected);
}

}  // namespace

// "project.tracks[2].notes[0].pitch" becomes "pitch of note 1 of track 3". A path without
// segments, such as an empty one, stands for the document as a whole.
std::string document_field_name(std::string_view field) {
    const std::vector<Segment> path = split_field(field);
    if (path.empty()) return "the project document";
    std::size_t last = path.size() - 1;
    std::string name;
    if (path[last].index) {
        name = element_name(path, last);
        if (last > 0 && !path[last - 1].index) --last;  // the list's key is spoken for
    } else {
        name = path[last].text;
    }
    // Walks outwards from the segment before the one already named. The test and the decrement are
    // one step because the index is unsigned and must not drop below 0.
    for (std::size_t i = last; i-- > 0;) {
        if (names_a_list(path, i)) continue;
        if (path[i].index) {
            name += " of " + element_name(path, i);
        } else if (i == 0 && path[i].text == "project") {
            // the document's main record goes without saying
        } else if (i == 0 && (path[i].text == "session" || path[i].text == "workspace")) {
            name += " of the " + path[i].text;
        } else {
            name += " of " + path[i].text;
        }
    }
    return name;
}

// "invalid type: string "x", expected u32" at "tracks[0].volume" becomes "volume of track 1 is the
// text "x", where a whole number belongs (tracks[0].volume)". The path is repeated in brackets
// when there is one.
std::optional<std::string> document_fault_cause(std::string_view text, std::string_view field) {
    // Without a key path the reader's words still name a missing or doubled key.
    std::string name = field.empty() ? "a value" : document_field_name(field);
    if (field.empty() && (text.starts_with("missing field `") || text.starts_with("duplicate field `"))) {
        const auto open = text.find('`'), close = text.rfind('`');
        // With a single backquote both searches find the same place, and the name stays "a value".
        if (close > open) name = std::string(text.substr(open + 1, close - open - 1));
    }
    const std::string where = field.empty() ? std::string() : " (" + std::string(field) + ")";
    const auto split = [&](std::string_view prefix) -> std::optional<std::pair<std::string_view, std::string_view>> {
        if (!text.starts_with(prefix)) return std::nullopt;
        const std::string_view rest = text.substr(prefix.size());
        // The last match is taken, since a quoted text from the document may contain the same
        // words.
        const auto at = rest.rfind(", expected ");
        if (at == std::string_view::npos) return std::nullopt;
        return std::pair{rest.substr(0, at), rest.substr(at + 11)};
    };
    if (auto parts = split("invalid type: "))
        return name + " is " + found_words(parts->first) + ", where " + expected_words(parts->second, false) +
               " belongs" + where;
    if (auto parts = split("invalid value: "))
        return name + " is " + found_words(parts->first) + ", where " + expected_words(parts->second, true) +
               " belongs" + where;
    if (text.starts_with("missing field `")) return name + " is missing" + where;
    if (text.starts_with("duplicate field `")) return name + " is given twice" + where;
    if (auto parts = split("invalid length ")) {
        const std::string count(parts->first);
        const std::string_view expected = parts->second;
        if (expected == "fewer elements in array") return name + " holds " + count + " values, more than it may" + where;
        if (expected.starts_with("an array of length "))
            return name + " holds " + count + " entries, where " + std::string(expected.substr(19)) + " belong" + where;
        if (const auto with = expected.find(" with "); with != std::string_view::npos) {
            // "struct S with 2 elements" leaves "2 elements" here, and the cut at the space keeps
            // the "2".
            std::string_view n = expected.substr(with + 6);
            if (const auto space = n.find(' '); space != std::string_view::npos) n = n.substr(0, space);
            return name + " holds " + count + " values, where " + std::string(n) + " belong" + where;
        }
    }
    return std::nullopt;
}

}  // namespace murrel_quindle::state
