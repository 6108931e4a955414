#include "audio_failures.hpp"

#include <cerrno>
#include <cstring>

#include "base-core/os_error_text.hpp"
#include "codec-core/decode.hpp"

namespace murrel_quindle::state {
namespace {

constexpr std::string_view decode_prefix = "Failed to decode '";

// The decoder's message after the quoted path. The path may itself hold "': ", so the
// message is the last part that starts like one.
std::optional<std::string_view> decoder_message(std::string_view detail) {
    if (!detail.starts_with(decode_prefix)) return std::nullopt;
    constexpr std::string_view kinds[] = {"io error: ",   "decode failed: ",          "invalid input: ",
                                          "encode failed: ", "unsupported channel layout: ", "audio "};
    for (std::size_t at = detail.rfind("': "); at != std::string_view::npos && at >= decode_prefix.size();
         at = at == 0 ? std::string_view::npos : detail.rfind("': ", at - 1)) {
        const std::string_view message = detail.substr(at + 3);
        for (std::string_view kind : kinds)
            if (message.starts_with(kind)) return message;
    }
    return std::nullopt;
}

// The system's text of a file error back to its plain words.
std::string plain_io_cause(std::string_view system_text) {
    constexpr int known[] = {ENOENT, EACCES,   EPERM,  EISDIR, ENOTDIR,  ENAMETOOLONG, EIO,      EMFILE, ENFILE,
                             ENOMEM, ELOOP,    EBUSY,  ENODEV, ENXIO,    ENOTCONN,     ESTALE,   ETIMEDOUT, EHOSTDOWN};
    for (int error_number : known)
        if (system_text == std::strerror(error_number)) return base_core::file::plain_os_error(error_number);
    return std::string(system_text);
}

}  // namespace

std::optional<std::string> audio_open_cause(std::string_view detail) {
    const auto message = decoder_message(detail);
    if (!message) return std::nullopt;
    return decoder_cause(*message);
}

std::optional<std::string> decoder_cause(std::string_view decoder_text) {
    const std::optional<std::string_view> message = decoder_text;
    const auto after = [&](std::string_view kind) { return message->substr(kind.size()); };
    if (message->starts_with("io error: ")) return plain_io_cause(after("io error: "));
    if (message->starts_with("decode failed: ")) {
        const std::string_view what = after("decode failed: ");
        if (what.starts_with("Packet error: ") || what.starts_with("Decode error: ")) return "its audio data is damaged";
        // The container read, but none of its streams is sound (a video without a sound track).
        if (what == codec_core::audio::decode::no_audio_stream_text) return "it holds no audio track";
        // The format was known, and the file ended inside its header: a copy or a download cut
        // short, not a file of another format.
        if (what == "Probe failed: End of file") return std::string(cut_before_sound_cause);
        return std::string(not_audio_cause);
    }
    // "decoded sample rate 1 Hz is outside 4000..=768000 Hz"
    if (constexpr std::string_view rate = "invalid input: decoded sample rate "; message->starts_with(rate)) {
        const std::string_view what = message->substr(rate.size());
        const auto hz = what.find(" Hz is outside "), range = what.find("..=");
        if (hz != std::string_view::npos && range != std::string_view::npos && what.ends_with(" Hz")) {
            const std::size_t low = hz + 15;
            return "its sample rate of " + std::string(what.substr(0, hz)) + " Hz is not one audio is recorded at (" +
                   std::string(what.substr(low, range - low)) + " to " +
                   std::string(what.substr(range + 3, what.size() - range - 6)) + " Hz)";
        }
    }
    if (message->starts_with("invalid input: ") && message->ends_with("is not a regular file"))
        return "it is not a regular file";
    if (message->starts_with("unsupported channel layout: "))
        return "its channel layout (" + std::string(after("unsupported channel layout: ")) + ") is not supported";
    if (message->starts_with("audio allocation failed")) return "not enough memory";
    if (message->starts_with("audio ") && message->find(" exceeds its limit") != std::string_view::npos) {
        if (message->find("channel count") != std::string_view::npos) {
            // "(65535 > 8)": the limit of this decode (a bundle's embedded audio takes fewer).
            const auto gt = message->rfind(" > "), close = message->rfind(')');
            const std::string limit = gt != std::string_view::npos && close > gt ? std::string(message->substr(gt + 3, close - gt - 3)) : "32";
            return "it has more than " + limit + " channels";
        }
        if (message->find("encoded byte count") != std::string_view::npos) return "the file is larger than 16 GiB";
        return "it is too long for a session (two hours of stereo at most)";
    }
    return std::nullopt;
}

}  // namespace murrel_quindle::state
