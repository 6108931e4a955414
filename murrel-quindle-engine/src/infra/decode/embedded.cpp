#include "murrel-quindle-engine/infra/decode/embedded.hpp"

#include <sys/stat.h>

#include <cerrno>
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
    codec_core::audio::decode::source::ByteSource& source, const codec_core::audio::decode::DecodeWatch& watch) {
    auto decoded = codec_core::audio::decode::decode_audio_source(source, project_audio_limits, watch);
    if (!decoded) return std::unexpected("Failed to decode embedded audio: " + codec_core::describe_codec_error(decoded.error()));
    return std::move(decoded->audio);
}

std::expected<pcm_core::AudioBuffer, std::string> decode_legacy_source_audio(
    const std::string& path, const codec_core::audio::decode::DecodeWatch& watch) {
    const std::string prefix = "The project's source audio was not loaded: ";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(prefix + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(prefix + "'" + base_core::file::printable_path(path) + "' is not a regular file");
    auto decoded = codec_core::audio::decode::decode_audio_file_watched(path, project_audio_limits, watch);
    if (!decoded) return std::unexpected(prefix + codec_core::describe_codec_error(decoded.error()));
    return std::move(decoded->audio);
}

}  // namespace murrel_quindle_engine::infra::decode
