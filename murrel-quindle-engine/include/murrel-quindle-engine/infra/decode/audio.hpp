#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "codec-core/decode_limits.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "pcm-core/audio_buffer.hpp"

// The engine's one door to the decoders and the WAV writer.
namespace murrel_quindle_engine::infra::decode {

using domain::session::AudioMetadata;
using WaveformBucket = domain::session::WaveformPoint;

// The longest song the session accepts, and the decoded samples it may cost: two hours of
// stereo at 48 kHz (691,200,000 samples, 2.6 GiB as floats). A file that would decode to more,
// however few bytes it has, fails with the decoder's limit text before buffers grow past it.
inline constexpr std::uint64_t max_song_seconds = 2 * 60 * 60;
inline constexpr std::uint64_t song_sample_budget = max_song_seconds * 48'000 * 2;

// The lowest sample rate a song may have. Below it no recording exists, and a rate like 1 Hz
// makes a few kilobytes of samples last an hour, which every stage after the decode (resampling
// to the models' rates, the waveform, the lanes) then pays for.
inline constexpr std::uint32_t lowest_song_rate = 4000;

inline constexpr codec_core::audio::decode::DecodeLimits engine_decode_limits{
    .max_encoded_bytes = 1ull << 34,
    .max_channels = 32,
    .max_duration_secs = max_song_seconds,
    .max_frames = max_song_seconds * 768'000,
    .max_samples = song_sample_budget,
    .min_sample_rate = lowest_song_rate,
    .max_sample_rate = 768'000,
};

// What a decode fails with, in place of the decoder's text, once its samples would take more
// than the memory it was given: a file that declares no length (or less than it holds) gets
// no further than one that declares it. The caller says which file and how much.
inline constexpr std::string_view over_memory_budget_text = "the decoded audio would take more memory than it may use";

// `limits` holding at most `budget_bytes` of float samples.
codec_core::audio::decode::DecodeLimits limits_within(codec_core::audio::decode::DecodeLimits limits,
                                                      std::uint64_t budget_bytes) noexcept;
// Whether a decode under `limits_within(limits, budget)` failed on the budget, not on `limits`.
bool failed_on_budget(const codec_core::CodecError& error, const codec_core::audio::decode::DecodeLimits& limits,
                      const codec_core::audio::decode::DecodeLimits& within) noexcept;

struct WaveformOverview {
    std::vector<WaveformBucket> buckets;
    std::vector<std::vector<WaveformBucket>> levels;  // level 0 equals buckets; the last has at most 256
    friend bool operator==(const WaveformOverview&, const WaveformOverview&) = default;
};

// "Failed to decode '<path>': " and the decoder's text on failure.
std::expected<pcm_core::AudioBuffer, std::string> decode_audio_path(const std::string& path);

// A file that holds less audio than its container declares (cut off while copying, say).
struct EarlyEnd {
    double decoded_seconds = 0.0;
    double declared_seconds = 0.0;
    friend bool operator==(const EarlyEnd&, const EarlyEnd&) = default;
};

// Short by at least this much, and by more than the codec's priming, padding and last frame
// (DecodedAudio::codec_slack_frames): less is no missing audio.
inline constexpr double early_end_min_seconds = 0.1;

std::optional<EarlyEnd> early_end_of(const codec_core::audio::decode::DecodedAudio& decoded);

struct DecodedFile {
    pcm_core::AudioBuffer buffer;
    std::optional<EarlyEnd> early_end;
};

// decode_audio_path, watched, and telling whether the file ends early; past `memory_budget`
// bytes of samples it fails with over_memory_budget_text.
std::expected<DecodedFile, std::string> decode_audio_path_watched(const std::string& path,
                                                                   const codec_core::audio::decode::DecodeWatch& watch,
                                                                   std::uint64_t memory_budget = UINT64_MAX);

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
