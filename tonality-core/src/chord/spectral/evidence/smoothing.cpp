/*
 * Averages each frame's chroma and bass with its neighbours, weighting them by how alike their
 * chroma is, so noise evens out while a chord change stays sharp. Concentration and the
 * single-note flag are then worked out again from the result; level and times stay as they were.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"

namespace tonality_core::chord::spectral {
namespace {

using detail::epsilon;

// Index of the largest value, the highest index on ties.
std::size_t strongest_class(const std::array<float, 12>& chroma) {
    std::size_t best = 0;
    for (std::size_t p = 1; p < 12; ++p)
        if (!detail::total_less(chroma[p], chroma[best])) best = p;
    return best;
}

// Cosine similarity to the eighth power: 0.9 still weighs about 0.43, but 0.5 only about 0.004. A
// silent frame has no direction and weighs 0.
float similarity_weight(const std::array<float, 12>& a, const std::array<float, 12>& b) {
    float dot = 0.0f, aa = 0.0f, bb = 0.0f;
    for (std::size_t p = 0; p < 12; ++p) {
        dot += a[p] * b[p];
        aa += a[p] * a[p];
        bb += b[p] * b[p];
    }
    const float denominator = std::sqrt(aa * bb);
    if (!(denominator > 1e-8f)) return 0.0f;
    const float x = detail::clamp(dot / denominator, 0.0f, 1.0f);
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x4;
}

void normalize(std::array<float, 12>& values) {
    float sum = 0.0f;
    for (float v : values) sum += v;
    if (sum > epsilon)
        for (float& v : values) v /= sum;
}

}  // namespace

void smooth_evidence(std::vector<FrameEvidence>& frames, float window_seconds) {
    // Reads come from this copy, so a frame already smoothed never feeds into the next.
    const std::vector<FrameEvidence> snapshot = frames;
    const std::size_t n = snapshot.size();
    // Frames come about ten a second and half the window lies on each side: 0.6 s gives a radius
    // of 3. It stays between 1 and 10.
    const std::size_t radius = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(detail::to_index(std::round(window_seconds * 10.0f * 0.5f)), 1, 10));
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t first = j >= radius ? j - radius : 0;
        const std::size_t last = std::min(n - 1, j + radius);
        std::array<float, 12> chroma{}, bass{};
        float total = 0.0f;
        std::uint16_t maxima = 0;
        for (std::size_t k = first; k <= last; ++k) {
            const float w = similarity_weight(snapshot[j].chroma, snapshot[k].chroma);
            total += w;
            for (std::size_t p = 0; p < 12; ++p) {
                chroma[p] += w * snapshot[k].chroma[p];
                bass[p] += w * snapshot[k].bass[p];
            }
            // Collects one bit per strongest pitch class in the window. Three or more different
            // ones mean moving notes, and the single-note flag is cleared below.
            maxima = static_cast<std::uint16_t>(maxima | (1u << strongest_class(snapshot[k].chroma)));
        }
        const float k_norm = detail::fmax(total, 1e-8f);
        for (std::size_t p = 0; p < 12; ++p) {
            chroma[p] /= k_norm;
            bass[p] /= k_norm;
        }
        normalize(chroma);
        normalize(bass);
        FrameEvidence& out = frames[j];
        out.chroma = chroma;
        out.bass = bass;
        out.concentration = chroma_concentration(chroma, out.rms);
        out.single_note = snapshot[j].single_note && std::popcount(maxima) < 3;
    }
}

}  // namespace tonality_core::chord::spectral
