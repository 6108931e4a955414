/*
 * Cuts a run of samples into fixed-size frames, one starting every hop, with zeros wherever a
 * frame runs past the end. The number of frames depends on length and hop alone, so frames near
 * the end can be mostly padding. slice_frames takes that count, then fills and time-stamps each
 * frame through the same helpers a caller can use to cut one frame at a time.
 */
#include "fft-core/frame_slicing.hpp"

#include <algorithm>
#include <limits>

namespace fft_core::frame {
namespace {

// Sticks at the maximum instead of wrapping; comparing a with max - b keeps the test itself from
// overflowing.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::uint64_t frame_count(std::uint64_t length, const FrameConfig& config) noexcept {
    if (length == 0 || config.frame_size == 0 || config.hop == 0) return 0;
    // Rounds up without adding to length, which could wrap for a huge hop: 10 samples at hop 4
    // give 2 + 1 = 3 frames.
    return length / config.hop + (length % config.hop != 0 ? 1 : 0);
}

float frame_start_time(std::uint64_t start_sample, std::uint32_t sample_rate) noexcept {
    if (sample_rate == 0) return 0.0f;
    return static_cast<float>(static_cast<std::int64_t>(start_sample)) / static_cast<float>(sample_rate);
}

void copy_frame(std::span<const float> samples, std::uint64_t start_sample, std::uint64_t frame_size,
                std::vector<float>& out) {
    // One pass: the samples, then zeros for what lies past the end (not zeros first, then the
    // samples over them).
    out.resize(frame_size);
    // The comparison comes first because the unsigned subtraction would wrap for a start past the
    // end.
    const std::uint64_t count =
        start_sample >= samples.size() ? 0 : std::min<std::uint64_t>(frame_size, samples.size() - start_sample);
    if (count > 0) std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start_sample), count, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(count), out.end(), 0.0f);
}

std::vector<AnalysisFrame> slice_frames(std::span<const float> samples, const FrameConfig& config) {
    std::vector<AnalysisFrame> frames;
    const std::uint64_t count = frame_count(samples.size(), config);
    frames.reserve(count);
    std::uint64_t start = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        AnalysisFrame& f = frames.emplace_back();
        copy_frame(samples, start, config.frame_size, f.samples);
        f.index = index;
        f.start_sample = start;
        f.start_time = frame_start_time(start, config.sample_rate);
        start = saturating_add(start, config.hop);
    }
    return frames;
}

}  // namespace fft_core::frame
