/*
 * Conditions chroma frames in two independent ways: raising a frame to a power and rescaling it to
 * unit length, and running a median over time in each bin.
 */
#include "velmora-dsp/features/chroma/conditioning.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora_dsp::features::chroma {

namespace normalization {

std::vector<float> sharpen_chroma(std::span<const float> frame, float power) {
    std::vector<float> s(frame.size());
    if (frame.empty()) return s;
    float sum = 0.0f;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // A power above 1 favours strong bins: with 2, the values 0.8 and 0.4 become 0.64 and
        // 0.16, a ratio of 4 instead of 2.
        s[i] = std::pow(frame[i], power);
        sum += s[i] * s[i];
    }
    const float norm = std::sqrt(sum);
    if (norm > 1e-10f) {
        for (float& v : s) v /= norm;
    } else {
        // A silent frame becomes flat but still has unit length: 12 bins of 0.289 each.
        const float flat = 1.0f / std::sqrt(static_cast<float>(frame.size()));
        std::fill(s.begin(), s.end(), flat);
    }
    return s;
}

}  // namespace normalization

namespace smoothing {

template <class Frame>
std::vector<Frame> smooth_chroma(const std::vector<Frame>& frames, std::uint64_t window) {
    if (frames.empty() || window < 2) return frames;
    // An even window is widened to the next odd one: 4 gives a span of 5 and a half of 2, frames t
    // - 2 to t + 2.
    const std::uint64_t span = window | 1u;
    const std::uint64_t half = window / 2;
    const std::size_t bins = frames[0].size();
    const std::uint64_t n = frames.size();
    std::vector<Frame> out(frames.size(), frames[0]);
    std::vector<float> values;
    for (std::uint64_t t = 0; t < n; ++t) {
        // Subtracting the minimum keeps the unsigned index from wrapping below frame 0.
        const std::uint64_t from = t - std::min(t, half);
        // Frames t - half .. t - half + span - 1 that exist.
        const std::uint64_t to = std::min(n, t + (span - half));
        for (std::size_t b = 0; b < bins; ++b) {
            values.clear();
            for (std::uint64_t k = from; k < to; ++k) values.push_back(frames[k][b]);
            std::sort(values.begin(), values.end());
            // Near the ends the count can be even, and the upper of the two middle values is
            // taken.
            out[t][b] = values[values.size() / 2];
        }
    }
    return out;
}

// The template is defined in this source file, so other frame types need their own instantiation
// here to link.
template std::vector<std::vector<float>> smooth_chroma(const std::vector<std::vector<float>>&, std::uint64_t);
template std::vector<std::array<float, 12>> smooth_chroma(const std::vector<std::array<float, 12>>&, std::uint64_t);

}  // namespace smoothing

}  // namespace velmora_dsp::features::chroma
