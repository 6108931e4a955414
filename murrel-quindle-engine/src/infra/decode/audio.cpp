/*
 * Decodes audio files into float buffers under a memory budget and derives the figures the engine
 * keeps about them. The budget first narrows the engine's sample limit, the decoder runs with the
 * narrower one, and a limit error is then traced back to the budget or to other causes. A
 * successful decode is also held against its declared length, so a file that stops early still
 * yields its audio, together with the two durations.
 */
#include <algorithm>
#include <cmath>

#include "base-core/os_error_text.hpp"
#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "saturating.hpp"

namespace murrel_quindle_engine::infra::decode {

std::expected<pcm_core::AudioBuffer, std::string> decode_audio_path(const std::string& path) {
    auto decoded = decode_audio_path_watched(path, {});
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return std::move(decoded->buffer);
}

std::optional<EarlyEnd> early_end_of(const codec_core::audio::decode::DecodedAudio& decoded) {
    const std::uint32_t rate = decoded.audio.sample_rate;
    // A rate of 0 has to stop here, because buffer_seconds reads it as 1 and would count frames as
    // seconds.
    if (!decoded.declared_frames || rate == 0) return std::nullopt;
    const std::uint64_t frames = decoded.audio.frame_count();
    // The codec's priming, padding and last frame are no missing audio.
    if (frames + decoded.codec_slack_frames >= *decoded.declared_frames) return std::nullopt;
    const double declared = buffer_seconds(*decoded.declared_frames, rate);
    const double got = buffer_seconds(frames, rate);
    if (declared - got < early_end_min_seconds) return std::nullopt;
    return EarlyEnd{got, declared};
}

// The budget counts bytes of decoded floats, so 4096 bytes allow 1024 samples. It can lower
// max_samples but not raise it, and the clamp needs an incoming limit of at least 1.
codec_core::audio::decode::DecodeLimits limits_within(codec_core::audio::decode::DecodeLimits limits,
                                                      std::uint64_t budget_bytes) noexcept {
    // A budget under one sample still lets the decoder start; its first block fails on it.
    limits.max_samples = std::clamp<std::uint64_t>(budget_bytes / sizeof(float), 1, limits.max_samples);
    return limits;
}

bool failed_on_budget(const codec_core::CodecError& error, const codec_core::audio::decode::DecodeLimits& limits,
                      const codec_core::audio::decode::DecodeLimits& within) noexcept {
    // When the budget did not tighten the limit, a limit error belongs to the caller's own ceiling
    // and keeps its ordinary text.
    if (within.max_samples >= limits.max_samples) return false;
    const auto* exceeded = std::get_if<codec_core::CodecError::LimitExceeded>(&error.value);
    return exceeded && exceeded->limit == within.max_samples;
}

std::expected<DecodedFile, std::string> decode_audio_path_watched(const std::string& path,
                                                                   const codec_core::audio::decode::DecodeWatch& watch,
                                                                   std::uint64_t memory_budget) {
    const auto limits = limits_within(engine_decode_limits, memory_budget);
    auto decoded = codec_core::audio::decode::decode_audio_file_watched(path, limits, watch);
    if (!decoded) {
        if (failed_on_budget(decoded.error(), engine_decode_limits, limits)) return std::unexpected(std::string(over_memory_budget_text));
        return std::unexpected("Failed to decode '" + base_core::file::printable_path(path) + "': " + codec_core::describe_codec_error(decoded.error()));
    }
    // Must run before the audio is moved out on the next line, as it reads the buffer's rate and
    // frame count.
    auto early = early_end_of(*decoded);
    return DecodedFile{std::move(decoded->audio), early};
}

AudioMetadata audio_metadata_of(const std::string& path, const pcm_core::AudioBuffer& buffer) {
    const std::uint64_t frames = buffer.frame_count();
    float peak = 0.0f;
    for (const float x : buffer.samples) {
        // One NaN or infinite sample would otherwise spoil the peak of the whole buffer.
        if (std::isfinite(x)) peak = std::max(peak, std::fabs(x));
    }
    AudioMetadata m;
    m.path = path;
    // Matches buffer_seconds, which also takes 0 as 1, so the stored rate agrees with the duration
    // below.
    m.sample_rate = buffer.sample_rate == 0 ? 1 : buffer.sample_rate;
    m.channels = static_cast<std::uint16_t>(std::min<std::uint64_t>(buffer.channel_count(), 65535));
    // 66150 frames at 44100 Hz are 1.5 seconds and give 1500.
    m.duration_ms = saturating_round_u64(buffer_seconds(frames, buffer.sample_rate) * 1000.0);
    m.total_frames = frames;
    m.peak_amplitude = peak;
    return m;
}

}  // namespace murrel_quindle_engine::infra::decode
