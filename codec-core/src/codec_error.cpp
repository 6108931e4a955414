/*
 * Turns a CodecError into text for people to read. Both functions branch on the alternative held
 * by the error's variant: describe_codec_error has a wording for each kind, and
 * describe_codec_cause words I/O errors differently and leaves the rest to it.
 */
#include "codec-core/codec_error.hpp"

#include "base-core/number_text.hpp"
#include "base-core/os_error_text.hpp"

namespace codec_core::error {

std::string describe_codec_error(const CodecError& error) {
    using base_core::text::u128_text;
    // One overload per alternative and no catch-all, so an alternative added to the variant
    // without a text here makes std::visit fail to compile.
    struct Text {
        std::string operator()(const CodecError::Io& e) const { return "io error: " + e.code.message(); }
        std::string operator()(const CodecError::Decode& e) const { return "decode failed: " + e.text; }
        std::string operator()(const CodecError::Encode& e) const { return "encode failed: " + e.text; }
        std::string operator()(const CodecError::UnsupportedChannelLayout& e) const {
            return "unsupported channel layout: " + e.text;
        }
        std::string operator()(const CodecError::InvalidInput& e) const { return "invalid input: " + e.text; }
        std::string operator()(const CodecError::LimitExceeded& e) const {
            return "audio " + std::string(e.what) + " exceeds its limit (" + u128_text(e.actual) + " > " +
                   u128_text(e.limit) + ")";
        }
        std::string operator()(const CodecError::AllocationFailed& e) const {
            return "audio allocation failed for " + std::string(e.what) + " (" + u128_text(e.bytes) +
                   " bytes requested)";
        }
    };
    return std::visit(Text{}, error.value);
}

std::string describe_codec_cause(const CodecError& error) {
    // Passes on just the number of the code, so its category has no part in this text, unlike the
    // message() call above.
    if (const auto* io = std::get_if<CodecError::Io>(&error.value)) return base_core::file::plain_os_error(io->code.value());
    return describe_codec_error(error);
}

}  // namespace codec_core::error
