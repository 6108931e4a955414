/*
 * Checks the scoring of chord candidates for single frames and the two later steps that adjust
 * those scores. Synthetic frames with chosen chroma, bass and loudness go through the candidate
 * generator, and the expected numbers are worked out by hand from the formula's terms. The song
 * prior and the activation fusion then modify prepared candidate lists in place, so their tests
 * compare against a copy or against known starting scores.
 */
#include <gtest/gtest.h>

#include "tonality-core/chord/spectral/candidates.hpp"
#include "tonality-core/chord/spectral/refinement.hpp"

namespace {

using namespace tonality_core::chord::spectral;
using tonality_core::key::KeyMode;
using tonality_core::key::KeySegment;
using Q = TemplateQuality;

// The frame covers 1.0 to 1.1 s, so its midpoint is 1.05 s; the key and activation tests choose
// their times around this. A negative bass sets no bass class at all.
FrameEvidence frame(std::initializer_list<std::pair<std::size_t, float>> chroma, int bass = -1, float rms = 0.1f) {
    FrameEvidence f;
    f.time = 1.0f;
    f.end = 1.1f;
    for (auto [p, v] : chroma) f.chroma[p] = v;
    if (bass >= 0) f.bass[static_cast<std::size_t>(bass)] = 1.0f;
    f.rms = rms;
    // Must follow the chroma loop, because it is computed from the finished chroma. A test that
    // edits the chroma afterwards keeps this earlier value.
    f.concentration = chroma_concentration(f.chroma, rms);
    return f;
}

const ChordAnalysisConfig config;
const float third = 1.0f / 3.0f;

TEST(Candidates, GatedFramesGetOnlyNoChord) {
    // A gated frame still returns one entry, so a candidate list is never empty here.
    const ChordCandidate none{0.0f, 0.0f, Q::NoChord, 0};
    // Same chroma and bass as a clear C major chord; only the loudness of 0.004 closes the gate.
    auto quiet = frame({{0, third}, {4, third}, {7, third}}, 0, 0.004f);
    EXPECT_EQ(frame_chord_candidates(quiet, config, {}), std::vector{none});
    auto single = frame({{0, third}, {4, third}, {7, third}}, 0);
    single.single_note = true;
    EXPECT_EQ(frame_chord_candidates(single, config, {}), std::vector{none});
    // Two strong classes and no bass: gated; any bass at all: scored.
    auto sparse = frame({{0, 0.6f}, {7, 0.35f}, {4, 0.05f}});
    EXPECT_EQ(frame_chord_candidates(sparse, config, {}), std::vector{none});
    sparse.bass[3] = 0.01f;
    // The full list is 252 chords, 21 for each of the 12 roots, with NoChord added at the end.
    EXPECT_EQ(frame_chord_candidates(sparse, config, {}).size(), 253u);
}

TEST(Candidates, CMajorTriad) {
    const auto f = frame({{0, third}, {4, third}, {7, third}}, 0);
    const auto list = frame_chord_candidates(f, config, {});
    ASSERT_EQ(list.size(), 253u);
    EXPECT_EQ(list[0].root, 0);
    EXPECT_EQ(list[0].quality, Q::Major);
    EXPECT_EQ(list.back().quality, Q::NoChord);
    EXPECT_EQ(list.back().confidence, 0.0f);
    for (std::size_t i = 0; i + 1 < list.size(); ++i) EXPECT_NE(list[i].quality, Q::NoChord);
    // Boost 3: f = 1 and every tone is present.
    const float raw = candidate_score(f, 0, Q::Major, config);
    // The list holds the boosted score while candidate_score returns the raw one, here about 0.77,
    // so the list shows about 2.31.
    EXPECT_EQ(list[0].score, raw * 3.0f);
    // All three tones hit, nothing outside.
    const float expected = 0.82f * ((third * 1.0f + third * 0.9f + third * 0.95f) / (1.0f + 0.9f + 0.95f)) +
                           0.3f * (third + third + third) + 0.08f * third + 0.09f * 1.0f + 0.08f * 3.0f / 3.0f -
                           0.3f * 0.0f - ((0.012f + 0.005f) * 0.0f + 0.0f) - 0.0f;
    // The comparison is exact, so the expected sum writes out its zero terms and keeps a fixed
    // order of operations; regrouping it could change the last bit.
    EXPECT_EQ(raw, expected);
    // The no-chord score: g + (max(W − 0.8, 0) × 0.5 + ((0.5 − Z) × 0.2 + (0.56 − f) × 0.6)).
    const float g = list[0].score + 0.18f * list[0].confidence;
    const float z = f.concentration;
    const float f_sum = third + third + third;
    // The three tones hold all the chroma, so the last term is (0.56 - 1) × 0.6 = -0.264 and pulls
    // NoChord down against the clear triad.
    EXPECT_EQ(list.back().score, g + (0.0f * 0.5f + ((0.5f - z) * 0.2f + (0.56f - f_sum) * 0.6f)));
    // Only the best has a margin; the others 0.72 × strength.
    const float t = confidence_temperature(config);
    EXPECT_FLOAT_EQ(t, 0.0504f);
    // Dividing by 3 takes the boost out again. Passing the same score twice makes the margin zero,
    // which leaves only the 0.72 share of the strength.
    EXPECT_EQ(list[1].confidence, margin_confidence(list[1].score / 3.0f, list[1].score / 3.0f, t));
}

TEST(Candidates, MissingRootCostsAndTiesKeepGenerationOrder) {
    // Just below and just at 0.025 on the root: 0.035 apart, apart from the root's own terms.
    auto f = frame({{0, 0.0249f}, {4, 0.5f}, {7, 0.5f}}, 4);
    const float below = candidate_score(f, 0, Q::Major, config);
    // Only the root's chroma changes; the stored concentration stays as it was, so the two scores
    // differ by the root's terms alone. A value of exactly 0.025 already counts as present.
    f.chroma[0] = 0.025f;
    const float at = candidate_score(f, 0, Q::Major, config);
    EXPECT_NEAR(at - below, 0.035f, 1e-4f);
    // Flat chroma: every root scores the same, so C comes before C#, Major before Minor.
    FrameEvidence flat = frame({}, 0);
    flat.chroma.fill(1.0f / 12.0f);
    const auto list = frame_chord_candidates(flat, config, {});
    EXPECT_EQ(list[0].root, 0);
}

TEST(Candidates, ZeroScoresHaveZeroConfidence) {
    // Chroma all on one class and bass elsewhere: many zero scores.
    EXPECT_EQ(margin_confidence(0.0f, 0.0f, 0.05f), 0.0f);
    EXPECT_EQ(margin_confidence(-1.0f, 0.0f, 0.05f), 0.0f);
    EXPECT_FLOAT_EQ(margin_confidence(1.0f, 0.0f, 0.05f), 1.0f);
    // No margin and a strength of 0.1 / 0.225 = 0.444 give 0.32. In the line above, a score of 1
    // with a wide margin reaches the full 1.
    EXPECT_FLOAT_EQ(margin_confidence(0.1f, 0.1f, 0.05f), 0.72f * (0.1f / 0.225f));
}

TEST(Candidates, KeyBonus) {
    const KeySegment c_major{"key-tracker-v2", 0.0f, 10.0f, 0.9f, KeyMode::Major, 0};
    // The bonus scales with the key's confidence: 0.018 × 0.9 = 0.0162 for a chord that fits, and
    // -0.004 × 0.9 = -0.0036 for one whose root is off the scale.
    EXPECT_FLOAT_EQ(key_degree_bonus(2, Q::Minor, c_major), 0.0162f);
    EXPECT_FLOAT_EQ(key_degree_bonus(1, Q::Major, c_major), -0.0036f);
    EXPECT_EQ(key_degree_bonus(2, Q::NoChord, c_major), 0.0f);
    KeySegment none = c_major;
    // Without a mode there is no scale to judge by, so the bonus is zero although the confidence
    // is still 0.9.
    none.mode = KeyMode::Unknown;
    EXPECT_EQ(key_degree_bonus(2, Q::Minor, none), 0.0f);
    const KeySegment a_minor{"key-tracker-v2", 0.0f, 10.0f, 1.0f, KeyMode::Minor, 9};
    EXPECT_FLOAT_EQ(key_degree_bonus(5, Q::Major, a_minor), 0.018f);   // F is degree 6
    EXPECT_FLOAT_EQ(key_degree_bonus(1, Q::Major, a_minor), -0.004f);  // C# is not in A minor

    // The bonus is added when a key segment covers the frame midpoint.
    const auto f = frame({{2, third}, {5, third}, {9, third}}, 2);
    const auto plain = frame_chord_candidates(f, config, {});
    const std::vector<KeySegment> keys{c_major};
    const auto keyed = frame_chord_candidates(f, config, keys);
    EXPECT_EQ(plain[0].root, keyed[0].root);
    EXPECT_GT(keyed[0].score, plain[0].score);
    // This key starts at 5 s, well after the frame's midpoint at 1.05 s, so the list must equal
    // the one made without keys.
    const std::vector<KeySegment> elsewhere{{"key-tracker-v2", 5.0f, 9.0f, 0.9f, KeyMode::Major, 0}};
    EXPECT_EQ(frame_chord_candidates(f, config, elsewhere), plain);
}

// The first entry is the frame's best chord and carries the confidence under test; the others stay
// at 0.2 or below. NoChord comes last, as in generated lists.
std::vector<ChordCandidate> list_with_best(std::uint8_t root, Q q, float confidence) {
    return {{1.0f, confidence, q, root}, {0.5f, 0.2f, Q::Minor, 0}, {0.4f, 0.2f, Q::Sus4, 0},
            {0.3f, 0.2f, Q::Major, 7}, {0.9f, 0.0f, Q::NoChord, 0}};
}

TEST(SongPrior, BoostsConfidentChordsOfTheSong) {
    std::vector<FrameEvidence> frames;
    std::vector<std::vector<ChordCandidate>> lists;
    const auto c_frame = frame({{0, third}, {4, third}, {7, third}}, 0);
    const auto cm_frame = frame({{0, third}, {3, third}, {7, third}}, 0);
    const auto g_frame = frame({{7, third}, {11, third}, {2, third}}, 7);
    // C major leads with ten confident frames, C minor has five and G major four. Frames and lists
    // are filled in step, since entry i of one belongs to entry i of the other.
    for (int i = 0; i < 10; ++i) frames.push_back(c_frame), lists.push_back(list_with_best(0, Q::Major, 0.9f));
    for (int i = 0; i < 5; ++i) frames.push_back(cm_frame), lists.push_back(list_with_best(0, Q::Minor, 0.9f));
    for (int i = 0; i < 4; ++i) frames.push_back(g_frame), lists.push_back(list_with_best(7, Q::Major, 0.9f));
    // Exactly 0.82 does not count.
    for (int i = 0; i < 3; ++i) frames.push_back(g_frame), lists.push_back(list_with_best(7, Q::Major, 0.82f));
    const auto before = lists;
    song_chord_prior(frames, lists);
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t k = 0; k < lists[i].size(); ++k) {
            const ChordCandidate& a = before[i][k];
            const float gain = lists[i][k].score - a.score;
            // The gain follows the root of the count relative to the leader: 0.08 × sqrt(5 / 10) =
            // 0.0566 for C minor. G's four frames earn nothing; with the three at 0.82 it would
            // have had seven. Chords gain in the lists of all frames, not just those where they
            // lead.
            const float expected = a.root != 0 || a.quality == Q::NoChord ? 0.0f
                                   : a.quality == Q::Major               ? 0.08f
                                   : a.quality == Q::Minor               ? 0.0566f
                                                                         : 0.0f;
            EXPECT_NEAR(gain, expected, 1e-4f);
            // The prior moves scores only, so confidences must come through unchanged.
            EXPECT_EQ(lists[i][k].confidence, a.confidence);
        }
}

ChordActivation activation(float start, float end, std::initializer_list<std::pair<std::size_t, float>> p) {
    ChordActivation a;
    a.start = start;
    a.end = end;
    for (auto [k, v] : p) a.probabilities[k] = v;
    return a;
}

TEST(ActivationFusion, LeavesListsAloneWithoutOverlapOrChords) {
    const auto c = frame({{0, third}, {4, third}, {7, third}}, 0).chroma;
    auto list = list_with_best(0, Q::Major, 0.9f);
    const auto before = list;
    fuse_chord_activations(1.0f, 1.1f, list, {}, c);
    EXPECT_EQ(list, before);
    // Ends at 0.9 s, before the frame begins at 1.0 s, so there is no overlap to weigh.
    const std::vector<ChordActivation> earlier{activation(0.0f, 0.9f, {{1, 1.0f}})};
    fuse_chord_activations(1.0f, 1.1f, list, earlier, c);
    EXPECT_EQ(list, before);
    // This one does overlap the frame, but only 0.005 of its probability is on a chord class, too
    // little to let it change the list.
    const std::vector<ChordActivation> discarded{activation(0.9f, 1.2f, {{168, 0.995f}, {1, 0.005f}})};
    fuse_chord_activations(1.0f, 1.1f, list, discarded, c);
    EXPECT_EQ(list, before);
    // The list of a gated frame holds nothing but NoChord and must stay that way.
    std::vector<ChordCandidate> gated{{0.0f, 0.0f, Q::NoChord, 0}};
    fuse_chord_activations(1.0f, 1.1f, gated, std::vector{activation(0.9f, 1.2f, {{169, 1.0f}})}, c);
    EXPECT_EQ(gated, (std::vector<ChordCandidate>{{0.0f, 0.0f, Q::NoChord, 0}}));
}

TEST(ActivationFusion, CMajorClassProbability) {
    // Flat chroma: no damping applies.
    std::array<float, 12> flat;
    flat.fill(1.0f / 12.0f);
    std::vector<ChordCandidate> list{{1.0f, 0.8f, Q::Major, 0}, {1.0f, 0.8f, Q::Minor, 0},
                                     {1.0f, 0.8f, Q::Major, 7}, {1.0f, 0.8f, Q::Add9, 0},
                                     {1.0f, 0.0f, Q::NoChord, 0}};
    // Covers the frame from end to end, so the root and quality weights below apply in full.
    const std::vector<ChordActivation> acts{activation(0.0f, 2.0f, {{1, 1.0f}})};
    fuse_chord_activations(1.0f, 1.1f, list, acts, flat);
    const float w_r = 0.3f, w_q = 0.12f;
    // The class with all the probability adds log(1) = 0, so the matching chord keeps its score
    // and confidence.
    EXPECT_FLOAT_EQ(list[0].score, 1.0f);
    EXPECT_FLOAT_EQ(list[0].confidence, 0.8f);
    // The root agrees but the quality does not. That objection is -3 × 0.12 = -0.36, which leaves
    // 0.64.
    EXPECT_FLOAT_EQ(list[1].score, 1.0f + (-3.0f * w_q));
    // A probability of zero is floored at 0.0001, so the logarithm stays finite: -9.21 × 0.3 is
    // about -2.76, for a score near -1.76.
    EXPECT_FLOAT_EQ(list[2].score, 1.0f + std::log(0.0001f) * w_r);  // no mass on G: no quality objection
    EXPECT_FLOAT_EQ(list[2].confidence, 0.0f);
    EXPECT_FLOAT_EQ(list[3].score, 1.0f - 3.0f * w_q);  // Add9 has no class
    EXPECT_FLOAT_EQ(list[4].score, 1.0f + std::log(0.0001f) * w_r);

    // Half coverage halves the weights; clear chroma of C minor damps its quality objection.
    const auto cm = frame({{0, third}, {3, third}, {7, third}}, 0).chroma;
    std::vector<ChordCandidate> half{{1.0f, 0.8f, Q::Minor, 0}};
    // Overlaps the frame from 1.05 to 1.1 s, half its length, so the quality weight drops from
    // 0.12 to 0.06.
    const std::vector<ChordActivation> partial{activation(1.05f, 2.0f, {{1, 1.0f}})};
    fuse_chord_activations(1.0f, 1.1f, half, partial, cm);
    // The objection of -3 × 0.06 = -0.18 is damped to a twentieth, -0.009, so the score stays near
    // 0.991. The tolerance allows for rounding in the overlap.
    EXPECT_NEAR(half[0].score, 1.0f + (-3.0f * 0.06f) * 0.05f, 1e-6f);
}

}  // namespace
