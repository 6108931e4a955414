#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrel_quindle::state {

// "startMs of chord 2" for "project.chords[1].startMs": the key the user finds in the file and
// the record it belongs to, counted from 1.
std::string document_field_name(std::string_view field);

// The project reader's words ("invalid type: floating point `1500.0`, expected u64") for the
// field at `field`, in plain words: "startMs of chord 2 is 1500.0, where a whole number
// belongs (project.chords[1].startMs)". None when the words are not the reader's.
std::optional<std::string> document_fault_cause(std::string_view reader_text, std::string_view field);

}  // namespace murrel_quindle::state
