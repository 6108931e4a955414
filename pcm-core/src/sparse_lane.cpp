/*
 * Presents separate sounding parts as shared audio whose silence takes no memory until a caller
 * needs one plain buffer. Length, rate and parts are answered from the lane itself; the first
 * audio() call writes the parts over zeroed samples and keeps the result beside the lane.
 * Single-frame lookup is a binary search, so the parts must be sorted by start.
 */
#include "pcm-core/sparse_lane.hpp"

#include <algorithm>
#include <mutex>

namespace pcm_core::buffer {
namespace {

class SparseAudio final : public SharedAudio {
public:
    explicit SparseAudio(SparseLane lane) noexcept : lane_(std::move(lane)) {}
    // Only readers that cannot take the parts ask for this; memory exhaustion here aborts.
    const AudioBuffer& audio() const noexcept override {
        // audio() is const and may be called from several threads at once: one builds while the
        // others wait, and dense_ is not written again afterwards.
        std::call_once(built_, [this] { dense_ = dense_audio(lane_); });
        return dense_;
    }
    const SparseLane* sparse_lane() const noexcept override { return &lane_; }
    std::uint64_t frame_count() const noexcept override { return lane_.frames; }
    std::uint32_t sample_rate() const noexcept override { return lane_.sample_rate; }

private:
    const SparseLane lane_;
    mutable std::once_flag built_;
    mutable AudioBuffer dense_;
};

// The lane with its silence written, each frame's sample on every one of `channels`.
AudioBuffer written_out(const SparseLane& lane, ChannelLayout layout, std::size_t channels) {
    AudioBuffer out{std::move(layout), std::vector<float>(lane.frames * channels, 0.0f), lane.sample_rate, false};
    for (const LanePart& p : lane.parts) {
        if (p.start >= lane.frames) continue;
        // Clips a part that runs past the end: in a lane of 10 frames, a part at 8 with 5 samples
        // writes 2. The check above keeps the subtraction from wrapping.
        const std::uint64_t n = std::min<std::uint64_t>(p.samples.size(), lane.frames - p.start);
        float* to = out.samples.data() + channels * p.start;
        for (std::uint64_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < channels; ++c) to[channels * i + c] = p.samples[i];
    }
    return out;
}

}  // namespace

std::uint64_t held_samples(const SparseLane& lane) noexcept {
    std::uint64_t n = 0;
    for (const LanePart& p : lane.parts) n += p.samples.size();
    return n;
}

float lane_sample(const SparseLane& lane, std::uint64_t frame) noexcept {
    if (frame >= lane.frames) return 0.0f;
    // The last part that starts at or before the frame.
    const auto after = std::upper_bound(lane.parts.begin(), lane.parts.end(), frame,
                                        [](std::uint64_t f, const LanePart& p) { return f < p.start; });
    if (after == lane.parts.begin()) return 0.0f;
    // With parts at 10 and 50, frame 30 finds the one at 50 and steps back to 10; offset 20 is
    // silence unless that part holds more than 20 samples.
    const LanePart& p = *(after - 1);
    const std::uint64_t at = frame - p.start;
    return at < p.samples.size() ? p.samples[at] : 0.0f;
}

AudioBuffer dense_audio(const SparseLane& lane) { return written_out(lane, Mono{}, 1); }

AudioBuffer dense_stereo_audio(const SparseLane& lane) { return written_out(lane, Stereo{}, 2); }

SharedAudioBuffer share_sparse_lane(SparseLane lane) {
    return SharedAudioBuffer(std::make_shared<const SparseAudio>(std::move(lane)));
}

}  // namespace pcm_core::buffer
