#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace codec_core::error {

// The one error type of decoding, the AIFF check and WAV writing.
struct CodecError {
    struct Io {
        std::error_code code;
    };
    struct Decode {
        std::string text;
    };
    struct Encode {
        std::string text;
    };
    struct UnsupportedChannelLayout {
        std::string text;
    };
    struct InvalidInput {
        std::string text;
    };
    struct LimitExceeded {
        std::string_view what;
        unsigned __int128 actual = 0;
        unsigned __int128 limit = 0;
    };
    struct AllocationFailed {
        std::string_view what;
        unsigned __int128 bytes = 0;
    };
    using Value = std::variant<Io, Decode, Encode, UnsupportedChannelLayout, InvalidInput, LimitExceeded, AllocationFailed>;

    Value value;

    static CodecError io(std::error_code code) { return {Io{code}}; }
    static CodecError io_errno(int err) { return {Io{std::error_code(err, std::generic_category())}}; }
    static CodecError decode(std::string text) { return {Decode{std::move(text)}}; }
    static CodecError encode(std::string text) { return {Encode{std::move(text)}}; }
    static CodecError unsupported_channel_layout(std::string text) { return {UnsupportedChannelLayout{std::move(text)}}; }
    static CodecError invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }
    static CodecError limit_exceeded(std::string_view what, unsigned __int128 actual, unsigned __int128 limit) {
        return {LimitExceeded{what, actual, limit}};
    }
    static CodecError allocation_failed(std::string_view what, unsigned __int128 bytes) {
        return {AllocationFailed{what, bytes}};
    }

    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
};

// One English line per error, e.g. "audio decoded frame count exceeds its limit (44101 > 44100)".
std::string describe_codec_error(const CodecError& error);
// The same for a user, a file system fault in plain words ("the disk is full").
std::string describe_codec_cause(const CodecError& error);

}  // namespace codec_core::error

namespace codec_core {
using error::CodecError;
using error::describe_codec_cause;
using error::describe_codec_error;
}  // namespace codec_core
