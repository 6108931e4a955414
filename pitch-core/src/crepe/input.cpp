/*
 * Cuts a mono recording into the overlapping frames that CREPE reads. Frame t is centred on sample
 * t * frame_hop, so frames near either end reach outside the recording. The loudness measure and
 * the matrix builder share one clipped span for each frame, and the selection uses the measure to
 * pick the frame numbers that the builder later turns into rows.
 */
#include "pitch-core/transcription/crepe/input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch_core::transcription::crepe {

namespace {

constexpr std::uint64_t half_frame = frame_length / 2;

// Saturates instead of wrapping, so a huge frame number lands past the recording and gets an empty
// span, not a wrong place near the start.
std::uint64_t frame_centre(std::uint64_t frame) noexcept {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return frame > max / frame_hop ? max : frame * frame_hop;
}

// Half-open range of samples; begin equal to end means the frame has none.
struct Span {
    std::uint64_t begin, end;
};

// The part of the frame's span that lies inside the recording.
Span frame_span(std::uint64_t frame, std::uint64_t samples) noexcept {
    const std::uint64_t c = frame_centre(frame);
    const std::uint64_t begin = c > half_frame ? c - half_frame : 0;
    // Compares by subtraction because c + half_frame could wrap for a saturated centre. With
    // half_frame 4 and 10 samples, centre 0 gives [0, 4) and centre 8 gives [4, 10).
    const std::uint64_t end = samples - std::min(samples, c) < half_frame ? samples : c + half_frame;
    return {std::min(begin, end), end};
}

// Frames past the end of a short mask count as unwanted.
bool mask_wants(std::span<const std::uint8_t> mask, std::uint64_t first, std::uint64_t last_excl) noexcept {
    for (std::uint64_t t = first; t < last_excl && t < mask.size(); ++t)
        if (mask[t] != 0) return true;
    return false;
}

}  // namespace

// Frame 0 sits on sample 0, hence the extra one: with a hop of 100, 250 samples give 3 frames,
// centred on 0, 100 and 200.
std::uint64_t crepe_frame_count(std::uint64_t samples) noexcept { return samples == 0 ? 0 : samples / frame_hop + 1; }

float crepe_frame_rms(std::span<const float> samples, std::uint64_t frame) noexcept {
    const Span span = frame_span(frame, samples.size());
    if (span.end <= span.begin) return 0.0f;
    float sum = 0.0f;
    for (std::uint64_t i = span.begin; i < span.end; ++i) sum += samples[i] * samples[i];
    // Divides by the samples really present, so the missing half of an edge frame does not make it
    // look quieter.
    return std::sqrt(sum / static_cast<float>(span.end - span.begin));
}

std::vector<std::uint64_t> select_crepe_frames(std::span<const float> samples,
                                               std::optional<std::span<const std::uint8_t>> mask, float rms_gate,
                                               std::uint64_t stride) {
    const std::uint64_t frames = crepe_frame_count(samples.size());
    const std::uint64_t s = std::max<std::uint64_t>(stride, 1);
    std::vector<std::uint64_t> selected;
    for (std::uint64_t t = 0; t < frames; t += s) {
        // One wanted frame anywhere in the stride is enough to run its first frame, since that row
        // will stand for the whole stride. The gate below measures only the first frame.
        if (mask && !mask_wants(*mask, t, std::min(frames, t + s))) continue;
        if (rms_gate > 0.0f && rms_gate > crepe_frame_rms(samples, t)) continue;
        selected.push_back(t);
    }
    return selected;
}

void build_crepe_frames(std::span<const float> samples, std::span<const std::uint64_t> frames,
                        std::vector<float>& matrix) {
    matrix.assign(frames.size() * frame_length, 0.0f);
    for (std::size_t r = 0; r < frames.size(); ++r) {
        const std::uint64_t c = frame_centre(frames[r]);
        const Span span = frame_span(frames[r], samples.size());
        if (span.end <= span.begin) continue;
        // Keeps the centre at column half_frame. With half_frame 4, centre 0 is copied from column
        // 4 on and centre 1 from column 3; the columns around the copy stay zero.
        const std::uint64_t column = half_frame - std::min(c, half_frame);
        std::copy(samples.begin() + static_cast<std::ptrdiff_t>(span.begin),
                  samples.begin() + static_cast<std::ptrdiff_t>(span.end),
                  matrix.begin() + static_cast<std::ptrdiff_t>(r * frame_length + column));
    }
}

}  // namespace pitch_core::transcription::crepe
