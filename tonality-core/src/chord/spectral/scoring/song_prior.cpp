/*
 * Favours the chord qualities a song uses clearly and often on each root. A first pass counts the
 * frames whose leading candidate passes a strict test, by root and quality; a second pass raises
 * matching candidates in all the lists. Counting finishes before scores change, so the result does
 * not depend on frame order.
 */
#include <array>
#include <cmath>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/candidates.hpp"
#include "tonality-core/chord/spectral/refinement.hpp"

namespace tonality_core::chord::spectral {
namespace {

bool is_chord(const ChordCandidate& c) {
    return static_cast<std::size_t>(c.quality) < chord_quality_count && c.root < 12;
}

// A best chord that is confident and whose tones all sound and carry most of the chroma.
bool counts(const ChordCandidate& best, const std::array<float, 12>& chroma) {
    if (!is_chord(best) || !(best.confidence > 0.82f)) return false;
    const float w = chroma_peak(chroma);
    float sum = 0.0f;
    bool every_tone = true;
    for (const TemplateTone& tone : template_tones(best.quality)) {
        const float v = chroma[(best.root + tone.semitone) % 12];
        sum += v;
        // The negated comparison also fails a silent chroma, where tone and peak are both zero.
        if (!(v > 0.04f * w)) every_tone = false;
    }
    return sum > 0.8f && every_tone;
}

}  // namespace

void song_chord_prior(std::span<const FrameEvidence> frames, std::span<std::vector<ChordCandidate>> lists) {
    std::array<std::array<float, chord_quality_count>, 12> table{};
    const std::size_t counted = std::min(frames.size(), lists.size());
    for (std::size_t i = 0; i < counted; ++i) {
        if (lists[i].empty()) continue;
        // Takes the first entry as the best, so the lists must arrive with their leading chord in
        // front.
        const ChordCandidate& best = lists[i].front();
        if (counts(best, frames[i].chroma)) table[best.root][static_cast<std::size_t>(best.quality)] += 1.0f;
    }
    std::array<float, 12> row_peak{};
    for (std::size_t r = 0; r < 12; ++r) row_peak[r] = detail::largest_nonnegative(table[r]);
    for (std::vector<ChordCandidate>& list : lists)
        for (ChordCandidate& c : list) {
            if (!is_chord(c)) continue;
            const float h = row_peak[c.root];
            // Roots whose commonest quality was counted fewer than five times are left alone. With
            // 8 major and 2 minor counts on a root, major gains 0.08 and minor 0.08 * sqrt(0.25) =
            // 0.04; an uncounted quality gains nothing.
            if (h >= 5.0f) c.score += 0.08f * std::sqrt(table[c.root][static_cast<std::size_t>(c.quality)] / h);
        }
}

}  // namespace tonality_core::chord::spectral
