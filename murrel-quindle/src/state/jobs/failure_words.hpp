#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "murrel-quindle/state/settings/settings.hpp"

// What the window shows of a failure, in each of its languages. The engine and the window's
// own checks name a failure in English (the log and the console tool keep that); the words
// are looked up by it, so that the English text is its own key.
namespace murrel_quindle::state {

struct FailureWords {
    std::string_view english;
    std::array<std::string_view, 9> translations;  // Locale 1 to 9
};

std::span<const FailureWords> failure_word_table();

// The words in the locale's language; the English text itself for the English locale and for
// a text the table does not hold.
std::string_view failure_words(std::string_view english, Locale locale);

// The same with each "{name}" filled in one pass: a value (a file name) that holds "{...}"
// itself stays as it is.
std::string failure_words_filled(std::string_view english, Locale locale,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The translation of words the table holds, none for others or for English.
bool has_translation(std::string_view english, Locale locale);

}  // namespace murrel_quindle::state
