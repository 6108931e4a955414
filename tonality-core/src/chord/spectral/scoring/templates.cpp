/*
 * Holds the tones and weights of each chord quality and looks them up by the quality's numeric
 * value. The returned spans view constant arrays that last as long as the program, so callers may
 * keep them.
 */
#include <array>

#include "tonality-core/chord/spectral/candidates.hpp"

namespace tonality_core::chord::spectral {
namespace {

// Each entry is semitones above the root, then weight, with the root first at full weight. The
// scorer divides by the sum of the weights, here 2.85, so only their proportions matter in that
// term.
constexpr TemplateTone major[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}};
constexpr TemplateTone minor[] = {{0, 1.0f}, {3, 0.9f}, {7, 0.95f}};
constexpr TemplateTone diminished[] = {{0, 1.0f}, {3, 0.9f}, {6, 0.9f}};
constexpr TemplateTone diminished7[] = {{0, 1.0f}, {3, 0.9f}, {6, 0.9f}, {9, 0.76f}};
constexpr TemplateTone half_diminished7[] = {{0, 1.0f}, {3, 0.9f}, {6, 0.9f}, {10, 0.76f}};
constexpr TemplateTone augmented[] = {{0, 1.0f}, {4, 0.9f}, {8, 0.9f}};
constexpr TemplateTone sus2[] = {{0, 1.0f}, {2, 0.86f}, {7, 0.95f}};
constexpr TemplateTone sus4[] = {{0, 1.0f}, {5, 0.86f}, {7, 0.95f}};
constexpr TemplateTone seven_sus4[] = {{0, 1.0f}, {5, 0.86f}, {7, 0.95f}, {10, 0.78f}};
constexpr TemplateTone dominant7[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {10, 0.78f}};
constexpr TemplateTone major7[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {11, 0.78f}};
constexpr TemplateTone minor7[] = {{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {10, 0.78f}};
constexpr TemplateTone minor_major7[] = {{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {11, 0.74f}};
// The ninth is stored as 2 rather than 14, because the chroma has no octaves; its low weight makes
// it a lesser part of the match than the triad.
constexpr TemplateTone add9[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {2, 0.55f}};
constexpr TemplateTone major6[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {9, 0.68f}};
constexpr TemplateTone minor6[] = {{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {9, 0.68f}};
constexpr TemplateTone dominant9[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {10, 0.78f}, {2, 0.55f}};
constexpr TemplateTone major9[] = {{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {11, 0.78f}, {2, 0.55f}};
constexpr TemplateTone minor9[] = {{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {10, 0.78f}, {2, 0.55f}};
// The eleventh is folded to 5. Third, fifth and seventh weigh slightly less here than in
// dominant9.
constexpr TemplateTone dominant11[] = {{0, 1.0f}, {4, 0.86f}, {7, 0.92f}, {10, 0.76f}, {2, 0.45f}, {5, 0.52f}};
constexpr TemplateTone dominant13[] = {{0, 1.0f},  {4, 0.86f}, {7, 0.92f}, {10, 0.76f},
                                       {2, 0.42f}, {5, 0.46f}, {9, 0.52f}};

// The order must follow the numeric values of TemplateQuality, since lookup is by position. A
// missing entry at the end would still compile and leave an empty span, so a new quality needs its
// row here at the matching place.
constexpr std::array<std::span<const TemplateTone>, chord_quality_count> templates{
    major,     minor,     diminished, diminished7, half_diminished7, augmented, sus2,
    sus4,      seven_sus4, dominant7, major7,      minor7,           minor_major7, add9,
    major6,    minor6,    dominant9,  major9,      minor9,           dominant11, dominant13};

}  // namespace

std::span<const TemplateTone> template_tones(TemplateQuality quality) noexcept {
    const auto index = static_cast<std::size_t>(quality);
    // A value past the table gives an empty span, which candidate_score turns into a score of
    // zero; loops over the tones simply do not run.
    return index < templates.size() ? templates[index] : std::span<const TemplateTone>{};
}

}  // namespace tonality_core::chord::spectral
