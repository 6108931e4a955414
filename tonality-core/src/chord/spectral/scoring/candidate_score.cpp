/*
 * Scores each root and quality against one frame's chroma and bass and turns the result into a
 * ranked candidate list. frame_chord_candidates first rejects frames that are too quiet or too
 * sparse, then calls candidate_score for each template, adds the key bonus and sorts. The best
 * match decides a common boost for the chord scores and the level that the closing no-chord entry
 * is set against. Confidence comes from the scores before that boost.
 */
#include <algorithm>
#include <array>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/candidates.hpp"

namespace tonality_core::chord::spectral {
namespace {

using detail::epsilon;

float quality_penalty(TemplateQuality quality) noexcept {
    // Comes on top of the charge per extra tone in candidate_score, so large chords must earn
    // their place twice.
    switch (quality) {
        case TemplateQuality::Add9: return 0.014f;
        case TemplateQuality::Dominant9:
        case TemplateQuality::Major9:
        case TemplateQuality::Minor9: return 0.026f;
        case TemplateQuality::Dominant11: return 0.042f;
        case TemplateQuality::Dominant13: return 0.058f;
        default: return 0.0f;
    }
}

std::size_t tone_class(std::uint64_t root, const TemplateTone& tone) noexcept {
    return static_cast<std::size_t>((root + tone.semitone) % 12);
}

ChordCandidate no_chord() { return ChordCandidate{0.0f, 0.0f, TemplateQuality::NoChord, 0}; }

}  // namespace

float chroma_peak(const std::array<float, 12>& chroma) noexcept { return detail::largest_nonnegative(chroma); }

float confidence_temperature(const ChordAnalysisConfig& config) noexcept {
    // A confidence_scale of 0.2 gives 0.084. Lower temperatures make both parts of
    // margin_confidence saturate sooner.
    return detail::clamp(0.42f * config.confidence_scale, 0.035f, 0.16f);
}

float candidate_score(const FrameEvidence& frame, std::uint8_t root, TemplateQuality quality,
                      const ChordAnalysisConfig& config) {
    const std::span<const TemplateTone> tones = template_tones(quality);
    // A quality without a template scores zero, which also keeps n from being zero in the division
    // below.
    if (tones.empty()) return 0.0f;
    const auto& c = frame.chroma;
    const std::size_t r = root % 12;
    float total = 0.0f, weighted = 0.0f, weight_sum = 0.0f;
    std::uint32_t hits = 0;
    std::array<bool, 12> in_chord{};
    for (const TemplateTone& tone : tones) {
        const std::size_t p = tone_class(r, tone);
        const float v = c[p];
        total += v;
        if (v > 0.035f) ++hits;
        weighted += v * tone.weight;
        weight_sum += tone.weight;
        in_chord[p] = true;
    }
    float outside = 0.0f;
    for (std::size_t p = 0; p < 12; ++p)
        if (!in_chord[p]) outside += c[p];
    const float n = static_cast<float>(tones.size());
    // The size charge is zero for three tones and grows with each further one. A plain major triad
    // with a third of the chroma on each tone and all the bass on its root gets 0.273 + 0.3 +
    // 0.027 + 0.09 + 0.08 = 0.77.
    const float score = 0.82f * (weighted / detail::fmax(weight_sum, epsilon)) + 0.3f * total + 0.08f * c[r] +
                        0.09f * frame.bass[r] + 0.08f * static_cast<float>(hits) / n - 0.3f * outside -
                        ((config.extension_penalty + 0.005f) * (n - 3.0f) + quality_penalty(quality)) -
                        (c[r] < 0.025f ? 0.035f : 0.0f);
    return detail::fmax(score, 0.0f);
}

float margin_confidence(float a, float b, float temperature) noexcept {
    if (a <= 0.0f) return 0.0f;
    // For a = 0.5, b = 0.45 and a temperature of 0.1 the margin is 0.5. The strength is capped at
    // 1, being full from 4.5 temperatures up, so the result is 0.14 + 0.72 = 0.86.
    const float margin = detail::fmin(1.0f, detail::fmax(a - b, 0.0f) / detail::fmax(temperature, 0.001f));
    const float strength = detail::fmin(1.0f, detail::fmax(a / (4.5f * temperature), 0.0f));
    return detail::clamp(0.28f * margin + 0.72f * strength, 0.0f, 1.0f);
}

float key_degree_bonus(std::uint8_t root, TemplateQuality quality, const key::KeySegment& key) noexcept {
    if (quality == TemplateQuality::NoChord || !key::has_key(key.mode)) return 0.0f;
    // The root's distance above the tonic, used as a bit number: root 7 in a key on 2 gives 5,
    // which both scales contain.
    const std::uint8_t d = detail::pitch_class(static_cast<std::int64_t>(root) - key.tonic);
    constexpr std::uint16_t major_scale = 1u << 0 | 1u << 2 | 1u << 4 | 1u << 5 | 1u << 7 | 1u << 9 | 1u << 11;
    constexpr std::uint16_t minor_scale = 1u << 0 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 7 | 1u << 8 | 1u << 10;
    // A mode with a key that is not Major is read with the minor scale.
    const std::uint16_t scale = key.mode == key::KeyMode::Major ? major_scale : minor_scale;
    // Only the root is tested, so a chord with other tones outside the scale still gets the bonus.
    // The penalty is much smaller than the bonus.
    return (scale >> d & 1u) != 0 ? 0.018f * key.confidence : -0.004f * key.confidence;
}

std::vector<ChordCandidate> frame_chord_candidates(const FrameEvidence& frame, const ChordAnalysisConfig& config,
                                                   std::span<const key::KeySegment> keys) {
    const auto& c = frame.chroma;
    const float w = chroma_peak(c);
    float bass_sum = 0.0f;
    for (float b : frame.bass) bass_sum += b;
    std::size_t present = 0;
    for (float v : c)
        if (v >= 0.18f * w) ++present;
    // Without bass at least three pitch classes must reach 18% of the peak. A rejected frame
    // returns the no-chord entry alone, so callers cannot count on a chord being in the list.
    if (frame.rms < config.min_rms || (bass_sum == 0.0f && present < 3) || frame.single_note) return {no_chord()};

    std::vector<TemplateMatch> matches;
    matches.reserve(12 * chord_quality_count);
    for (std::uint8_t r = 0; r < 12; ++r)
        for (std::size_t q = 0; q < chord_quality_count; ++q) {
            const auto quality = static_cast<TemplateQuality>(q);
            matches.push_back({r, quality, candidate_score(frame, r, quality, config)});
        }

    // The bonus must be added before the sort so that it can change which chord leads. The key is
    // looked up at the middle of the frame.
    if (!keys.empty())
        if (const key::KeySegment* key = key::key_segment_at(keys, (frame.time + frame.end) * 0.5f))
            for (TemplateMatch& m : matches)
                m.score += key_degree_bonus(static_cast<std::uint8_t>(m.root), m.quality, *key);

    // Stable, so equal scores keep the order of root, then quality, and the winner is repeatable.
    std::stable_sort(matches.begin(), matches.end(), [](const TemplateMatch& a, const TemplateMatch& b) {
        return detail::total_less(b.score, a.score);
    });

    // A best chord whose tones carry nearly all the chroma is boosted up to threefold.
    const TemplateMatch& best = matches.front();
    float f = 0.0f;
    bool every_tone = true;
    for (const TemplateTone& tone : template_tones(best.quality)) {
        const float v = c[tone_class(best.root, tone)];
        f += v;
        if (v < 0.15f * w) every_tone = false;
    }
    // A tone sum of 0.875 doubles the scores and 0.95 or more triples them, provided each tone
    // reaches 15% of the peak.
    const float boost = every_tone ? 1.0f + 2.0f * detail::clamp((f - 0.8f) / 0.15f, 0.0f, 1.0f) : 1.0f;
    // The runner-up is the rival for every match, so only the leader can earn a margin; the others
    // rest on strength alone.
    const float rival = matches.size() > 1 ? matches[1].score : 0.0f;
    const float temperature = confidence_temperature(config);

    std::vector<ChordCandidate> out;
    out.reserve(matches.size() + 1);
    for (const TemplateMatch& m : matches)
        out.push_back({m.score * boost, margin_confidence(m.score, rival, temperature), m.quality,
                       static_cast<std::uint8_t>(m.root)});
    const float g = out.front().score + 0.18f * out.front().confidence;
    const float z = frame.concentration;
    // Placed relative to the best chord: with w below 0.8 and z at 0.5, a tone sum of 1 puts it
    // 0.264 below g, while 0.4 puts it 0.096 above.
    const float none = g + (detail::fmax(w - 0.8f, 0.0f) * 0.5f + ((0.5f - z) * 0.2f + (0.56f - f) * 0.6f));
    // Appended last whatever its score, so the front is still the best chord even when this entry
    // scores higher.
    out.push_back({none, 0.0f, TemplateQuality::NoChord, 0});
    return out;
}

}  // namespace tonality_core::chord::spectral
