/*
 * Scores the 24 major and minor keys against chroma frames and turns the scores into a detected
 * key with a confidence. Each profile is rotated to all twelve tonics, every frame is multiplied
 * with every rotation, and the sums are scaled, raised for neighbours on the circle of fifths and
 * sorted. Until the sort, a score's position tells its key; afterwards only the key stored beside
 * it does. The helpers for sorting, building a result and measuring clarity also serve callers
 * that combine several score lists.
 */
#include "velmora-dsp/features/key/detector.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::key {

// The order, twelve major keys and then twelve minor, must match key_index, because callers add to
// this list by position.
std::vector<KeyScore> zero_key_scores() {
    std::vector<KeyScore> out;
    out.reserve(24);
    for (std::uint32_t t = 0; t < 12; ++t) out.push_back({DetectedKey::major(t), 0.0f});
    for (std::uint32_t t = 0; t < 12; ++t) out.push_back({DetectedKey::minor(t), 0.0f});
    return out;
}

// The position of a key in an unsorted list: minor with tonic 9 is at 21. The modulo keeps it
// below 24 for any tonic.
std::size_t key_index(DetectedKey key) { return (key.mode == Mode::Minor ? 12u : 0u) + key.tonic % 12u; }

namespace templates {

namespace {

// Each profile lists twelve weights by semitones above the tonic, with the tonic itself at index
// 0.
constexpr Template krumhansl_major{6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr Template krumhansl_minor{6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};
constexpr Template second_major{5.0f, 2.0f, 3.5f, 2.0f, 4.5f, 4.0f, 2.0f, 4.5f, 2.0f, 3.5f, 1.5f, 4.0f};
constexpr Template second_minor{5.0f, 2.0f, 3.5f, 5.0f, 2.0f, 3.5f, 2.0f, 4.5f, 3.5f, 2.0f, 4.0f, 3.5f};

// Entry t is the profile moved up to tonic t and scaled to length 1. Without the scaling, a
// profile with larger numbers would win by size, not by shape.
std::array<Template, 12> rotations(const Template& profile) {
    std::array<Template, 12> out{};
    for (std::size_t t = 0; t < 12; ++t) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < 12; ++i) {
            // Adding 12 first keeps the unsigned index from wrapping: for t = 2, pitch class 2
            // reads weight 0 and pitch class 0 reads weight 10.
            out[t][i] = profile[(i + 12 - t) % 12];
            sum += out[t][i] * out[t][i];
        }
        const float norm = std::sqrt(sum);
        if (norm > 1e-12f) {
            for (float& v : out[t]) v /= norm;
        }
    }
    return out;
}

float dot(std::span<const float> a, std::span<const float> b) {
    float sum = 0.0f;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace

KeyTemplates build_key_templates(bool second_profiles) {
    return second_profiles ? KeyTemplates{rotations(second_major), rotations(second_minor)}
                           : KeyTemplates{rotations(krumhansl_major), rotations(krumhansl_minor)};
}

// Sums the match over all frames without dividing, so scores grow with the frame count and the
// weights. Only scores from the same frames and weights can be compared directly.
float template_score(ChromaFrames frames, const FrameWeights& weights, std::span<const float> key_template) {
    float score = 0.0f;
    if (!weights) {
        for (const auto& frame : frames) score += dot(frame, key_template);
        return score;
    }
    const std::size_t n = std::min(weights->size(), frames.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Frames with a zero, negative or NaN weight are left out.
        if ((*weights)[i] > 0.0f) score += (*weights)[i] * dot(frames[i], key_template);
    }
    return score;
}

}  // namespace templates

namespace detector {

// Puts the highest score first, which result_from_sorted and compute_key_clarity rely on.
void sort_scores(std::vector<KeyScore>& scores) {
    stable_sort_by(scores, [](const KeyScore& a, const KeyScore& b) { return a.score > b.score; });
}

// Needs a list sorted from high to low. The confidence is the leader's lead as a share of its own
// score: 1.0 against 0.8 gives 0.2. An empty list or a leader not above zero gives 0.
KeyDetectionResult result_from_sorted(std::vector<KeyScore> sorted) {
    KeyDetectionResult out;
    if (!sorted.empty()) out.key = sorted[0].key;
    const float s1 = sorted.empty() ? 0.0f : sorted[0].score;
    const float s2 = sorted.size() > 1 ? sorted[1].score : 0.0f;
    out.confidence = s1 > 0.0f ? std::clamp((s1 - s2) / s1, 0.0f, 1.0f) : 0.0f;
    out.top_keys.assign(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, sorted.size())));
    out.scores = std::move(sorted);
    return out;
}

namespace {

// Steps of seven semitones become neighbours: tonics 0, 7 and 2 map to 0, 1 and 2.
int fifths(std::uint32_t tonic) { return static_cast<int>((7 * tonic) % 12); }

// Raises keys of one mode that lie close to that mode's best key. begin is 0 or 12, and the list
// must still be in key_index order.
void add_fifths_bonus(std::vector<KeyScore>& scores, std::size_t begin) {
    std::size_t reference = begin;
    for (std::size_t i = begin; i < begin + 12; ++i) {
        if (scores[i].score >= scores[reference].score) reference = i;  // ties: the higher tonic
    }
    const float level = scores[reference].score;
    if (!(level > 1e-9f)) return;
    const int ref = fifths(scores[reference].key.tonic);
    for (std::size_t i = begin; i < begin + 12; ++i) {
        int d = std::abs(fifths(scores[i].key.tonic) - ref);
        // The circle closes, so positions 11 and 0 are 1 apart, not 11.
        d = std::min(d, 12 - d);
        // The best key gains 20% of its score and its direct neighbours gain 10% of that same
        // score; at distance 2 the gain is 0. A neighbour starts no higher than the best key and
        // gains less, so it cannot overtake it.
        if (d <= 2) scores[i].score += level * 0.2f * (1.0f - 0.5f * static_cast<float>(d));
    }
}

}  // namespace

// Every frame must have 12 values and the weights, if given, one entry per frame. Both are checked
// before any scoring, which indexes on that basis.
Expected<KeyDetectionResult> detect_key(ChromaFrames frames, const templates::KeyTemplates& templates,
                                        const FrameWeights& weights) {
    if (frames.empty()) return fail(AnalysisError::invalid_input("Empty chroma vectors"));
    if (frames[0].size() != 12) {
        return fail(AnalysisError::invalid_input("Chroma vectors must have 12 elements, got " + std::to_string(frames[0].size())));
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].size() != 12) {
            return fail(AnalysisError::invalid_input("Chroma vector at index " + std::to_string(i) + " has " +
                                                     std::to_string(frames[i].size()) + " elements, expected 12"));
        }
    }
    if (weights && weights->size() != frames.size()) {
        return fail(AnalysisError::invalid_input("frame_weights length mismatch: got " + std::to_string(weights->size()) +
                                                 ", expected " + std::to_string(frames.size())));
    }

    std::vector<KeyScore> scores = zero_key_scores();
    for (std::size_t t = 0; t < 12; ++t) {
        scores[t].score = templates::template_score(frames, weights, templates.major[t]);
        scores[12 + t].score = templates::template_score(frames, weights, templates.minor[t]);
    }
    // One scale for both modes: the best key scores 1.0 and the other mode keeps its distance.
    // Scaling each mode to its own best would give the best major and the best minor key the same
    // score, so the mode would fall to the sort order and the confidence would always be 0.
    float best_major = 0.0f, best_minor = 0.0f;
    for (std::size_t t = 0; t < 12; ++t) {
        best_major = std::max(best_major, scores[t].score);
        best_minor = std::max(best_minor, scores[12 + t].score);
    }
    // The raw sums stay as they are when either mode has no score above zero.
    if (best_major > 1e-9f && best_minor > 1e-9f) {
        const float best = std::max(best_major, best_minor);
        for (auto& s : scores) s.score /= best;
    }
    // Each mode gets its bonus from its own best key. Both leaders grow by the same fifth, so the
    // relative distance between them is kept.
    add_fifths_bonus(scores, 0);
    add_fifths_bonus(scores, 12);
    sort_scores(scores);

    // Among three close leaders the largest relative vote wins; that is the first entry unless
    // scores tie exactly, so the first entry is kept.
    KeyDetectionResult out;
    out.key = scores[0].key;
    const float s_key = scores[0].score;
    float s_other = 0.0f;
    // Each key occurs once, so this finds the second entry, the runner-up.
    for (const auto& s : scores) {
        if (!(s.key == out.key)) {
            s_other = s.score;
            break;
        }
    }
    out.confidence = s_key > 0.0f ? std::clamp((s_key - s_other) / s_key, 0.0f, 1.0f) : 0.0f;
    out.top_keys.assign(scores.begin(), scores.begin() + 3);
    out.scores = std::move(scores);
    return out;
}

}  // namespace detector

namespace key_clarity {

float compute_key_clarity(std::span<const KeyScore> scores) {
    if (scores.size() < 2) return 0.0f;
    const float first = scores[0].score;
    float sum = 0.0f, lo = scores[0].score, hi = scores[0].score;
    for (const auto& s : scores) {
        sum += s.score;
        lo = std::min(lo, s.score);
        hi = std::max(hi, s.score);
    }
    const float mean = sum / static_cast<float>(scores.size());
    const float spread = hi - lo;
    return spread > 1e-10f ? std::clamp((first - mean) / spread, 0.0f, 1.0f) : 0.0f;
}

}  // namespace key_clarity

}  // namespace velmora_dsp::features::key
