#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "codec-core/decode_limits.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "pcm-core/audio_buffer.hpp"

// The engine's one door to the decoders and the WAV writer.
namespace murrel_quindle_engine::infra::decode {

using domain::session::AudioMetadata;
using WaveformBucket = domain::session::WaveformPoint;

// A song longer than a session can hold (two hours) is refused before it fills memory.
inline constexpr codec_core::audio::decode::DecodeLimits engine_decode_limits{
    .max_encoded_bytes = 1ull << 33,
    .max_channels = 32,
    .max_duration_secs = 2 * 60 * 60,
    .max_frames = 2ull * 60 * 60 * 768'000,
    .max_samples = 1ull << 30,
    .min_sample_rate = 1,
    .max_sample_rate = 768'000,
};

struct WaveformOverview {
    std::vector<WaveformBucket> buckets;
    std::vector<std::vector<WaveformBucket>> levels;  // level 0 equals buckets; the last has at most 256
    friend bool operator==(const WaveformOverview&, const WaveformOverview&) = default;
};

// "Failed to decode '<path>': " and the decoder's text on failure.
std::expected<pcm_core::AudioBuffer, std::string> decode_audio_path(const std::string& path);

AudioMetadata audio_metadata_of(const std::string& path, const pcm_core::AudioBuffer& buffer);

// 40 buckets a second, clamped to [480, 4096].
std::uint64_t waveform_bucket_count(const pcm_core::AudioBuffer& buffer);

// One bucket per span of the channel-averaged signal; never more buckets than frames.
std::expected<std::vector<WaveformBucket>, std::string> build_waveform_overview(const pcm_core::AudioBuffer& buffer,
                                                                                std::uint64_t bucket_count);

// Halving levels down to at most 256 buckets.
std::vector<std::vector<WaveformBucket>> build_waveform_levels(const std::vector<WaveformBucket>& buckets);

// 16-bit WAV staged as ".murrel-wav-XXXXXX.wav" beside the target and moved onto it when complete;
// on failure the target is left as it was and the staged file is removed.
std::expected<void, std::string> write_stem_wav(const std::string& target, const pcm_core::AudioBuffer& buffer);

}  // namespace murrel_quindle_engine::infra::decode
