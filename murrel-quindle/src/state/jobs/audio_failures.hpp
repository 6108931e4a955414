#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrel_quindle::state {

// A file whose container is known but ends within its header.
inline constexpr std::string_view cut_before_sound_cause = "the file is cut short: it ends before its first sound";

// The cause given for a file the decoder cannot read at all.
inline constexpr std::string_view not_audio_cause = "it is not an audio file, or its format is not supported";

// Why an audio file did not open, in plain words, from the engine's decoding text
// ("Failed to decode '<path>': <decoder message>"); none when the text is no such failure.
// The decoder's own wording stays in the console line.
std::optional<std::string> audio_open_cause(std::string_view detail);
// The same for the decoder's message alone ("decode failed: …", "audio … exceeds its limit …").
std::optional<std::string> decoder_cause(std::string_view decoder_text);

}  // namespace murrel_quindle::state
