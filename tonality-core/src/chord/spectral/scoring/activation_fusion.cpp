/*
 * Blends a classifier's timed class probabilities into the scores and confidences of the chord
 * candidates for the interval from t0 to t1. The probabilities are averaged by overlap, then split
 * into how likely each root is and how well each quality does on its root. Both enter the score as
 * weighted logarithms, scaled by how much of the interval is covered and how little falls in the
 * discarded class. The candidates are changed in place and keep their order, so the list may no
 * longer be sorted afterwards.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/candidates.hpp"
#include "tonality-core/chord/spectral/refinement.hpp"

namespace tonality_core::chord::spectral {
namespace {

using detail::epsilon;
// Classes 0 to 167 are twelve roots of fourteen qualities, found at 14 * root + k, and these two
// follow them.
constexpr std::size_t discarded_class = 168;
constexpr std::size_t no_chord_class = 169;

// The classifier's class k of a quality, none for the qualities it does not know.
std::optional<std::size_t> activation_class(TemplateQuality quality) {
    switch (quality) {
        case TemplateQuality::Minor: return 0;
        case TemplateQuality::Major: return 1;
        case TemplateQuality::Diminished: return 2;
        case TemplateQuality::Augmented: return 3;
        case TemplateQuality::Minor6: return 4;
        case TemplateQuality::Major6: return 5;
        case TemplateQuality::Minor7: return 6;
        case TemplateQuality::MinorMajor7: return 7;
        case TemplateQuality::Major7: return 8;
        case TemplateQuality::Dominant7: return 9;
        case TemplateQuality::Diminished7: return 10;
        case TemplateQuality::HalfDiminished7: return 11;
        case TemplateQuality::Sus2: return 12;
        case TemplateQuality::Sus4: return 13;
        default: return std::nullopt;
    }
}

// Clear chroma evidence for a chord with a third cuts the classifier's quality objection.
float quality_damping(TemplateQuality quality, std::uint8_t root, const std::array<float, 12>& chroma, float w) {
    // Written as a negation so that a NaN peak also leaves the objection at full weight.
    if (!(w > epsilon)) return 1.0f;
    const std::span<const TemplateTone> tones = template_tones(quality);
    bool has_third = false, every_tone = true;
    float sum = 0.0f;
    for (const TemplateTone& tone : tones) {
        if (tone.semitone == 3 || tone.semitone == 4) has_third = true;
        const float v = chroma[(root + tone.semitone) % 12];
        sum += v;
        if (!(v >= 0.15f * w)) every_tone = false;
    }
    if (!has_third || !every_tone) return 1.0f;
    // A tone sum of 0.8 or less changes nothing, 0.875 leaves 0.525 of the objection, and 0.95 or
    // more leaves 0.05.
    return 1.0f - 0.95f * detail::clamp((sum - 0.8f) / 0.15f, 0.0f, 1.0f);
}

}  // namespace

void fuse_chord_activations(float t0, float t1, std::vector<ChordCandidate>& list,
                            std::span<const ChordActivation> activations, const std::array<float, 12>& chroma) {
    const bool any_chord = std::any_of(list.begin(), list.end(), [](const ChordCandidate& c) {
        return c.quality != TemplateQuality::NoChord;
    });
    if (!any_chord) return;
    // A binary search, so activations must be ordered by end. The loop below stops at the first
    // one starting at or after t1, so starts must ascend too.
    const auto first = std::partition_point(activations.begin(), activations.end(),
                                            [&](const ChordActivation& a) { return a.end <= t0; });
    if (first == activations.end()) return;

    std::array<float, activation_class_count> p{};
    float total = 0.0f;
    for (auto it = first; it != activations.end() && t1 > it->start; ++it) {
        const float overlap = detail::fmax(detail::fmin(t1, it->end) - detail::fmax(t0, it->start), 0.0f);
        for (std::size_t k = 0; k < activation_class_count; ++k) p[k] += overlap * it->probabilities[k];
        total += overlap;
    }
    if (!(total > 0.0f)) return;
    // Turns the sums into a mean weighted by time: 0.1 s at 0.8 and 0.3 s at 0.4 give 0.5.
    for (float& v : p) v /= total;

    const float g = detail::clamp(1.0f - p[discarded_class], 0.0f, 1.0f);
    // Nearly everything was discarded, so the candidates stay as they are and the divisions by g
    // below stay away from zero.
    if (g <= 0.01f) return;
    std::array<float, 12> root_probability{};
    for (std::size_t r = 0; r < 12; ++r) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < 14; ++k) sum += p[14 * r + k];
        root_probability[r] = sum / g;
    }
    // Activations covering 0.5 s of a 2 s interval count for a quarter. The cap matters when
    // activations overlap each other.
    const float coverage = detail::fmin(1.0f, total / detail::fmax(t1 - t0, epsilon));
    const float big_g = coverage * g;
    const float root_weight = 0.3f * big_g;
    const float quality_weight = 0.12f * big_g;
    const float w = chroma_peak(chroma);

    for (ChordCandidate& c : list) {
        if (c.quality == TemplateQuality::NoChord) {
            c.score += std::log(detail::fmax(p[no_chord_class] / g, 0.0001f)) * root_weight;
            continue;
        }
        // Guards the root and class indexing below; such a candidate keeps its score and
        // confidence.
        if (static_cast<std::size_t>(c.quality) >= chord_quality_count || c.root >= 12) continue;
        const std::size_t r = c.root;
        const float s = c.score + std::log(detail::fmax(root_probability[r], 0.0001f)) * root_weight;
        // A quality the classifier has no class for, such as Add9, keeps this lowest value.
        float term = -3.0f;
        if (const auto k = activation_class(c.quality)) {
            float m = 0.0f;
            for (std::size_t j = 0; j < 14; ++j) m = detail::fmax(m, p[14 * r + j]);
            // Measured against the strongest quality on the same root, so that one costs nothing:
            // 0.1 against 0.4 gives ln 0.25, about -1.39.
            term = detail::clamp(std::log(detail::fmax(p[14 * r + *k], 0.0001f) / detail::fmax(m, 0.0001f)), -3.0f, 0.0f);
        }
        c.score = s + (term * quality_weight) * quality_damping(c.quality, c.root, chroma, w);
        // With big_g at 1, a root probability of 0.25 halves the confidence; as big_g nears 0 the
        // confidence is left alone.
        c.confidence = std::sqrt(root_probability[r] * big_g + (1.0f - big_g)) * c.confidence;
    }
}

}  // namespace tonality_core::chord::spectral
