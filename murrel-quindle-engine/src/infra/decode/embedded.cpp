/*
 * Decodes the audio that belongs to a project, from bytes in memory, a byte source or a path, and
 * can tell beforehand how much memory a decode would take. The decoding functions share the
 * project's limits, and those with a budget narrow them first and report a budget failure with its
 * own text. The size query uses a sink that reads the declared format and then stops the decoder
 * with a deliberate error.
 */
#include "murrel-quindle-engine/infra/decode/embedded.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base-core/os_error_text.hpp"
#include "codec-core/decode.hpp"

namespace murrel_quindle_engine::infra::decode {

std::expected<pcm_core::AudioBuffer, std::string> decode_embedded_audio(std::span<const std::byte> bytes) {
    auto decoded = codec_core::audio::decode::decode_audio_snapshot(bytes, project_audio_limits);
    if (!decoded) return std::unexpected("Failed to decode embedded audio: " + codec_core::describe_codec_error(decoded.error()));
    return std::move(*decoded);
}

std::expected<pcm_core::AudioBuffer, std::string> decode_embedded_source(
    codec_core::audio::decode::source::ByteSource& source, const codec_core::audio::decode::DecodeWatch& watch,
    std::uint64_t memory_budget) {
    const auto limits = limits_within(project_audio_limits, memory_budget);
    auto decoded = codec_core::audio::decode::decode_audio_source(source, limits, watch);
    // Tested before the general failure, which would otherwise hide the budget as the cause.
    if (!decoded && failed_on_budget(decoded.error(), project_audio_limits, limits))
        return std::unexpected(std::string(over_memory_budget_text));
    if (!decoded) return std::unexpected("Failed to decode embedded audio: " + codec_core::describe_codec_error(decoded.error()));
    return std::move(decoded->audio);
}

std::expected<pcm_core::AudioBuffer, std::string> decode_legacy_source_audio(
    const std::string& path, const codec_core::audio::decode::DecodeWatch& watch, std::uint64_t memory_budget) {
    const std::string prefix = "The project's source audio was not loaded: ";
    struct stat st {};
    // Follows symbolic links, so a link to a regular file passes the check below.
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(prefix + std::strerror(errno));
    // Opening a pipe, for example, could block until something writes to it, so this comes before
    // the decoder touches the path.
    if (!S_ISREG(st.st_mode)) return std::unexpected(prefix + "'" + base_core::file::printable_path(path) + "' is not a regular file");
    const auto limits = limits_within(project_audio_limits, memory_budget);
    auto decoded = codec_core::audio::decode::decode_audio_file_watched(path, limits, watch);
    if (!decoded && failed_on_budget(decoded.error(), project_audio_limits, limits))
        return std::unexpected(std::string(over_memory_budget_text));
    if (!decoded) return std::unexpected(prefix + codec_core::describe_codec_error(decoded.error()));
    return std::move(decoded->audio);
}

namespace {

namespace decode_ns = codec_core::audio::decode;

// Takes the stream's format and then ends the decode: no sample is kept.
class DeclarationSink final : public decode_ns::DecodeSink {
public:
    // Size is counted as decoded floats, the same unit limits_within uses: 44100 stereo frames are
    // 352800 bytes. Without a declared length the size stays 0.
    std::expected<void, codec_core::CodecError> start(const decode_ns::StreamFormat& format) override {
        const std::uint64_t frame_bytes = format.channels * sizeof(float);
        // On overflow the builtin has already stored the wrapped product, so it must be replaced.
        if (format.declared_frames && __builtin_mul_overflow(*format.declared_frames, frame_bytes, &bytes_))
            bytes_ = UINT64_MAX;  // beyond any budget
        // Marks the error returned next as the intended stop, which outcome tells apart from a
        // real failure by this flag.
        started_ = true;
        return std::unexpected(codec_core::CodecError::decode("read far enough"));
    }
    std::expected<void, codec_core::CodecError> take(std::span<const float>) override { return {}; }

    // Checks the flag before the result, because a successful query also arrives here as an error.
    // A 0 therefore means that no length was declared or no stream started, not that the audio is
    // empty.
    std::expected<std::uint64_t, std::string> outcome(
        const std::expected<decode_ns::StreamedAudio, codec_core::CodecError>& decoded) const {
        if (started_) return bytes_;
        if (!decoded) return std::unexpected(codec_core::describe_codec_error(decoded.error()));
        return 0;
    }

private:
    bool started_ = false;
    std::uint64_t bytes_ = 0;
};

}  // namespace

std::expected<std::uint64_t, std::string> declared_decoded_bytes(decode_ns::source::ByteSource& source) {
    DeclarationSink sink;
    // The decode is an argument, so it has finished and filled the sink before outcome reads it.
    return sink.outcome(decode_ns::decode_audio_source_to(source, project_audio_limits, {}, sink));
}

std::expected<std::uint64_t, std::string> declared_decoded_bytes(const std::string& path) {
    DeclarationSink sink;
    return sink.outcome(decode_ns::decode_audio_file_to(path, project_audio_limits, {}, sink));
}

}  // namespace murrel_quindle_engine::infra::decode
