/*
 * Looks up a failure's translation by its exact English text and then fills named placeholders.
 * The filler goes through the plain lookup, so a template missing from the table is still filled,
 * in English.
 */
#include "failure_words.hpp"

#include <algorithm>

namespace murrel_quindle::state {
namespace {

// The first row that matches byte for byte wins; null when none does.
const FailureWords* row_of(std::string_view english) {
    const std::span<const FailureWords> table = failure_word_table();
    const auto it = std::find_if(table.begin(), table.end(), [&](const FailureWords& w) { return w.english == english; });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::string_view failure_words(std::string_view english, Locale locale) {
    const auto index = static_cast<std::size_t>(locale);
    // Keeps the index inside the nine translations: locale 3 reads element 2.
    if (index == 0 || index > 9) return english;
    const FailureWords* row = row_of(english);
    return row ? row->translations[index - 1] : english;
}

// Tells a known text from one failure_words would hand back unchanged.
bool has_translation(std::string_view english, Locale locale) {
    return locale != Locale::En && static_cast<std::size_t>(locale) <= 9 && row_of(english) != nullptr;
}

std::string failure_words_filled(std::string_view english, Locale locale,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    // Looked up before filling, since the key holds the placeholders, not their values.
    const std::string_view text = failure_words(english, locale);
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::size_t close = text.find('}', open);
        const std::string_view name = close == std::string_view::npos ? std::string_view{} : text.substr(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        // An unclosed or unknown name keeps its brace, and scanning resumes right after it: "{a
        // {file}" with file=x gives "{a x".
        if (close == std::string_view::npos || value == values.end()) {
            out += '{';
            at = open + 1;
            continue;
        }
        out += value->second;
        at = close + 1;
    }
    return out;
}

}  // namespace murrel_quindle::state
