/*
 * Checks the chord path decoder against a slow but simple reference, and pins down its rules by
 * hand-made cases. The reference scores each pair of neighbouring candidates, keeps back pointers
 * and walks them from the best last candidate to the first frame. Random lattices go through both
 * decoders and must give the same indices, so tie-breaking counts as much as the score. The
 * remaining tests cover empty input, ties and the transition values themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tonality-core/chord/spectral/sequence.hpp"

namespace {

using namespace tonality_core::chord::spectral;

ChordCandidate chord(std::uint8_t root, TemplateQuality q, float score, float confidence = 0.0f) {
    return {score, confidence, q, root};
}
ChordCandidate none(float score) { return {score, 0.0f, TemplateQuality::NoChord, 0}; }

// Orders floats by their bits, so NaN and signed zeros have a fixed place too: -0 sorts below +0,
// and a positive NaN above infinity.
bool total_less(float a, float b) {
    auto key = [](float v) {
        const auto i = std::bit_cast<std::int32_t>(v);
        // For a negative value the mask is 0x7FFFFFFF, which flips all bits but the sign, so a
        // larger magnitude sorts lower: -2.0f becomes 0xBFFFFFFF, below 0xC07FFFFF for -1.0f.
        // Non-negative values get mask 0 and stay as they are.
        return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
    };
    return key(a) < key(b);
}

// The plain Viterbi over every pair, kept as the oracle of the grouped decoder.
std::vector<std::size_t> brute_force_path(const std::vector<std::vector<ChordCandidate>>& lists) {
    if (lists.empty()) return {};
    for (const auto& l : lists)
        if (l.empty()) return {};
    // Best score of a path ending at each candidate of the current frame.
    std::vector<float> delta;
    for (const auto& c : lists[0]) delta.push_back(ranking_score(c));
    std::vector<std::vector<std::size_t>> back(lists.size());
    back[0].assign(lists[0].size(), 0);
    for (std::size_t t = 1; t < lists.size(); ++t) {
        // A candidate that no predecessor can reach stays at minus infinity with back pointer 0,
        // so the walk back still has a valid index.
        std::vector<float> next(lists[t].size(), -std::numeric_limits<float>::infinity());
        back[t].assign(lists[t].size(), 0);
        for (std::size_t i = 0; i < lists[t].size(); ++i) {
            const float e = ranking_score(lists[t][i]);
            for (std::size_t j = 0; j < lists[t - 1].size(); ++j) {
                if (std::isnan(delta[j])) continue;
                // The order of the additions matters: float sums round differently when regrouped,
                // which could make or break an exact tie.
                const float v = (delta[j] + e) + chord_transition(lists[t - 1][j], lists[t][i]);
                if (std::isnan(v) || v == -std::numeric_limits<float>::infinity()) continue;
                // Since j rises, the first of several equal predecessors is kept.
                if (v > next[i] || (v == next[i] && j < back[t][i])) {
                    next[i] = v;
                    back[t][i] = j;
                }
            }
        }
        delta = next;
    }
    std::vector<std::size_t> path(lists.size());
    std::size_t best = 0;
    // Here equal scores go to the later index, the opposite of the rule for predecessors.
    for (std::size_t j = 1; j < delta.size(); ++j)
        if (!total_less(delta[j], delta[best])) best = j;
    path.back() = best;
    for (std::size_t t = lists.size() - 1; t > 0; --t) path[t - 1] = back[t][path[t]];
    return path;
}

TEST(ChordViterbi, GroupedDecoderEqualsBruteForceOnRandomLattices) {
    std::mt19937 rng(1234);
    // Few distinct score values make ties common; NaN and infinities appear now and then.
    const std::vector<float> coarse{0.0f, 0.25f, 0.5f, 0.5f, 1.0f, 1.0f, 1.5f, -0.5f};
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t frames = 1 + rng() % 8;
        // Every fifth trial may be up to 253 candidates wide; the others stop at 12.
        const std::size_t width = 1 + rng() % (trial % 5 == 0 ? 253 : 12);
        // Style 0 draws from three qualities and three roots to force repeated chords, style 1
        // uses continuous scores, and style 2 adds non-zero confidences.
        const int style = trial % 4;
        std::vector<std::vector<ChordCandidate>> lists(frames);
        for (auto& list : lists)
            for (std::size_t k = 0; k < width; ++k) {
                const auto q = static_cast<TemplateQuality>(rng() % (style == 0 ? 3 : 22));
                const auto root = static_cast<std::uint8_t>(rng() % (style == 0 ? 3 : 12));
                float score = style == 1 ? std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng)
                                         : coarse[rng() % coarse.size()];
                const float confidence = style == 2 ? std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) : 0.0f;
                const unsigned odd = rng() % 60;
                if (odd == 0) score = std::numeric_limits<float>::quiet_NaN();
                if (odd == 1) score = std::numeric_limits<float>::infinity();
                if (odd == 2) score = -std::numeric_limits<float>::infinity();
                list.push_back({score, q == TemplateQuality::NoChord ? 0.0f : confidence, q, root});
            }
        ASSERT_EQ(decode_chord_path(lists), brute_force_path(lists)) << "trial " << trial;
    }
}

TEST(ChordViterbi, EdgeCases) {
    EXPECT_TRUE(decode_chord_path({}).empty());
    const std::vector<std::vector<ChordCandidate>> with_empty{{none(0.0f)}, {}};
    EXPECT_TRUE(decode_chord_path(with_empty).empty());
    // One frame: the largest ranking score, the last index on ties.
    const std::vector<std::vector<ChordCandidate>> single{{chord(0, TemplateQuality::Major, 1.0f),
                                                          chord(7, TemplateQuality::Major, 1.0f), none(0.5f)}};
    EXPECT_EQ(decode_chord_path(single), (std::vector<std::size_t>{1}));
    // C and G equally likely in both frames: the decoder stays on one chord.
    const std::vector<ChordCandidate> cg{chord(0, TemplateQuality::Major, 1.0f), chord(7, TemplateQuality::Major, 1.0f)};
    // Staying earns 0.65 while moving between C and G costs about 0.02. Both steady paths tie, so
    // only the equality of the two indices is checked.
    const auto path = decode_chord_path(std::vector{cg, cg});
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0], path[1]);
}

TEST(ChordViterbi, TransitionValues) {
    const auto c = chord(0, TemplateQuality::Major, 0.0f);
    EXPECT_FLOAT_EQ(chord_transition(c, c), 0.65f);
    EXPECT_FLOAT_EQ(chord_transition(c, chord(0, TemplateQuality::Minor, 0.0f)), -0.03f);
    // The expected value is rounded to four decimals, hence the tolerance.
    EXPECT_NEAR(chord_transition(c, chord(7, TemplateQuality::Major, 0.0f)), -0.0217f, 5e-5f);
    EXPECT_FLOAT_EQ(chord_transition(c, chord(6, TemplateQuality::Major, 0.0f)), -0.026f);
    EXPECT_FLOAT_EQ(chord_transition(c, none(0.0f)), -0.08f);
    EXPECT_FLOAT_EQ(chord_transition(none(0.0f), c), -0.08f);
    EXPECT_FLOAT_EQ(chord_transition(none(0.0f), none(0.0f)), 0.65f);
}

TEST(ChordViterbi, EqualPredecessorsResolveToTheSmallerIndex) {
    // Both predecessors reach the current C major with the same value.
    const std::vector<std::vector<ChordCandidate>> lists{
        {chord(0, TemplateQuality::Major, 1.0f), chord(0, TemplateQuality::Major, 1.0f)},
        {chord(0, TemplateQuality::Major, 1.0f)}};
    // Index 0 wins in the first frame although a tie in the last frame would go to the higher
    // index.
    EXPECT_EQ(decode_chord_path(lists), (std::vector<std::size_t>{0, 0}));
}

}  // namespace
