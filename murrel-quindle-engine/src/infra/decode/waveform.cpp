/*
 * Reduces audio to a list of peak and RMS buckets, then to a stack of ever coarser lists. The
 * bucket count is proposed from the duration, the samples are scanned once to fill that many
 * buckets, and the coarser levels are built from the finished buckets alone, without going back to
 * the audio.
 */
#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "saturating.hpp"

namespace murrel_quindle_engine::infra::decode {
namespace {

constexpr std::uint64_t kMinBuckets = 480;
constexpr std::uint64_t kMaxBuckets = 4096;
constexpr std::size_t kCoarsestLevel = 256;

// b is null for the last bucket of an odd-sized level, which then passes through alone. A NaN peak
// is skipped and a NaN mean falls back to the peak. The rms is the plain average of the two
// values, not the root of averaged squares: 0.2 and 0.4 give 0.3.
WaveformBucket merge_pair(const WaveformBucket* a, const WaveformBucket* b) {
    float peak = 0.0f;
    if (!std::isnan(a->peak)) peak = std::max(peak, a->peak);
    if (b && !std::isnan(b->peak)) peak = std::max(peak, b->peak);
    const float mean = b ? (a->rms + b->rms) / 2.0f : a->rms;
    return {peak, std::isnan(mean) ? peak : std::min(peak, mean)};
}

}  // namespace

std::uint64_t waveform_bucket_count(const pcm_core::AudioBuffer& buffer) {
    // Forty buckets per second: 60 s gives 2400, anything under 12 s is raised to 480, and
    // anything over 102.4 s is held at 4096.
    const std::uint64_t count = saturating_round_u64(buffer_seconds(buffer.frame_count(), buffer.sample_rate) * 40.0);
    return std::clamp(count, kMinBuckets, kMaxBuckets);
}

std::expected<std::vector<WaveformBucket>, std::string> build_waveform_overview(const pcm_core::AudioBuffer& buffer,
                                                                                std::uint64_t bucket_count) {
    // Planar input is copied so that one frame's samples lie side by side; interleaved input is
    // read in place.
    const pcm_core::AudioBuffer interleaved_copy = buffer.planar ? pcm_core::to_interleaved(buffer) : pcm_core::AudioBuffer{};
    const pcm_core::AudioBuffer& source = buffer.planar ? interleaved_copy : buffer;
    const std::uint64_t frames = source.frame_count();
    std::vector<WaveformBucket> buckets;
    if (bucket_count == 0 || frames == 0) return buckets;
    // With no more buckets than frames, each bucket covers at least one frame and the division by
    // end - first below cannot hit zero.
    const std::uint64_t count = std::min(bucket_count, frames);
    const std::uint64_t channels = source.channel_count();
    const float divisor = static_cast<float>(channels);
    buckets.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // The 128-bit product cannot overflow, and each bucket starts where the previous one
        // ended: 10 frames in 4 buckets split at 0, 2, 5, 7 and 10.
        const std::uint64_t first = static_cast<std::uint64_t>(static_cast<unsigned __int128>(frames) * i / count);
        std::uint64_t end = static_cast<std::uint64_t>(static_cast<unsigned __int128>(frames) * (i + 1) / count);
        end = std::min(std::max(end, first + 1), frames);
        float peak = 0.0f;
        double squares = 0.0;
        for (std::uint64_t f = first; f < end; ++f) {
            float sum = 0.0f;
            const float* frame = source.samples.data() + f * channels;
            for (std::uint64_t c = 0; c < channels; ++c) {
                // A non-finite sample adds nothing, yet its channel still counts in the divisor.
                if (std::isfinite(frame[c])) sum += frame[c];
            }
            const float value = sum / divisor;
            // The peak is taken after the channels are averaged, so 0.5 and -0.5 in one frame give
            // 0.
            peak = std::max(peak, std::fabs(value));
            squares += static_cast<double>(value) * static_cast<double>(value);
        }
        const double rms = std::sqrt(squares / static_cast<double>(end - first));
        buckets.push_back({std::min(peak, 1.0f), static_cast<float>(std::min(static_cast<double>(peak), rms))});
    }
    return buckets;
}

std::vector<std::vector<WaveformBucket>> build_waveform_levels(const std::vector<WaveformBucket>& buckets) {
    std::vector<std::vector<WaveformBucket>> levels;
    if (buckets.empty()) return levels;
    levels.push_back(buckets);
    // Halves until a level has at most 256 buckets: 1000 gives levels of 1000, 500 and 250.
    while (levels.back().size() > kCoarsestLevel) {
        const std::vector<WaveformBucket>& last = levels.back();
        std::vector<WaveformBucket> next;
        next.reserve((last.size() + 1) / 2);
        for (std::size_t i = 0; i < last.size(); i += 2) {
            next.push_back(merge_pair(&last[i], i + 1 < last.size() ? &last[i + 1] : nullptr));
        }
        // This may reallocate levels and leave last dangling, so next has to be complete by now.
        levels.push_back(std::move(next));
    }
    return levels;
}

}  // namespace murrel_quindle_engine::infra::decode
