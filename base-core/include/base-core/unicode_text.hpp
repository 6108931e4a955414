#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base_core::text {

// Unicode White_Space property (the 25 code points of the standard).
bool is_white_space(char32_t c) noexcept;

// The text without Unicode white space at either end; bytes that are no valid UTF-8 are kept.
std::string_view trim_white_space(std::string_view text) noexcept;

// Code points of UTF-8 text; every byte of an invalid sequence becomes U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view text) noexcept;
// The text with every byte of an invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// ASCII A-Z to a-z; every other byte stays as it is.
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// The text as one line: C0 and C1 control characters and line or paragraph separators become
// spaces; invalid UTF-8 becomes U+FFFD.
std::string one_line(std::string_view text);

// The marks, embeddings, overrides and isolates that reorder text shown around them (U+061C,
// U+200E/F, U+202A-E, U+2066-9) and the zero-width no-break space that hides between letters.
bool is_bidi_control(char32_t c) noexcept;

// one_line without those: text from a file's tags shown in the order it is stored, so a title
// cannot turn the words after it around or hide them.
std::string shown_line(std::string_view text);

// Text of more than `longest` code points as its first `head` and last `tail` with "…" between;
// shorter text as it is (invalid UTF-8 becomes U+FFFD either way).
std::string elide_middle(std::string_view text, std::size_t longest, std::size_t head, std::size_t tail);

// Every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace base_core::text
