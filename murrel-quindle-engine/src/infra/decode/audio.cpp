#include <algorithm>
#include <cmath>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "saturating.hpp"

namespace murrel_quindle_engine::infra::decode {

std::expected<pcm_core::AudioBuffer, std::string> decode_audio_path(const std::string& path) {
    auto decoded = codec_core::audio::decode::decode_audio_file(path, engine_decode_limits);
    if (!decoded) {
        return std::unexpected("Failed to decode '" + path + "': " + codec_core::describe_codec_error(decoded.error()));
    }
    return std::move(*decoded);
}

AudioMetadata audio_metadata_of(const std::string& path, const pcm_core::AudioBuffer& buffer) {
    const std::uint64_t frames = buffer.frame_count();
    float peak = 0.0f;
    for (const float x : buffer.samples) {
        if (std::isfinite(x)) peak = std::max(peak, std::fabs(x));
    }
    AudioMetadata m;
    m.path = path;
    m.sample_rate = buffer.sample_rate == 0 ? 1 : buffer.sample_rate;
    m.channels = static_cast<std::uint16_t>(std::min<std::uint64_t>(buffer.channel_count(), 65535));
    m.duration_ms = saturating_round_u64(buffer_seconds(frames, buffer.sample_rate) * 1000.0);
    m.total_frames = frames;
    m.peak_amplitude = peak;
    return m;
}

}  // namespace murrel_quindle_engine::infra::decode
