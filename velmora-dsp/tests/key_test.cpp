/*
 * Checks key detection on hand-made chroma, where a frame is twelve pitch-class values starting at
 * C. The lower tests feed frames and key templates straight to the detector and pin its scores,
 * their order, its confidence and its error texts. The stage tests go through the configured entry
 * point, which adds the windowed vote, energy weighting, trimming and alternative strategies. The
 * fit tests cover a separate measure of how well the chroma matches each key, which can scale down
 * the confidence or replace a voted key. Expected numbers depend on the template values, so
 * changing a template moves several of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "velmora-dsp/features/key/detector.hpp"
#include "velmora-dsp/features/key/stage.hpp"
#include "key_names.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::key;

std::vector<std::vector<float>> repeated(std::vector<float> frame, std::size_t count) {
    return std::vector<std::vector<float>>(count, frame);
}

// Each entry indexes the frame directly, so it has to lie within 0 to 11. A repeated class still
// gives 1.
std::vector<float> classes(const std::vector<int>& active) {
    std::vector<float> f(12, 0.0f);
    for (int c : active) f[static_cast<std::size_t>(c)] = 1.0f;
    return f;
}

TEST(KeyTemplatesTest, UnitLengthRotationsAndDistinct) {
    for (bool second : {false, true}) {
        const auto t = templates::build_key_templates(second);
        std::set<std::vector<float>> distinct;
        for (std::size_t k = 0; k < 12; ++k) {
            for (const auto* tpl : {&t.major[k], &t.minor[k]}) {
                float sum = 0.0f;
                for (float v : *tpl) sum += v * v;
                // The squares sum to 1, so no key can gain score merely from having a larger
                // template.
                EXPECT_NEAR(sum, 1.0f, 1e-6f);
                distinct.insert(std::vector<float>(tpl->begin(), tpl->end()));
            }
            // Each major template is C major shifted up by k. Adding 12 before subtracting keeps
            // the unsigned index from wrapping: for G major (k = 7) at class 2, (2 + 12 - 7) % 12
            // = 7, the fifth of the C profile.
            for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(t.major[k][i], t.major[0][(i + 12 - k) % 12]);
        }
        // Twelve major and twelve minor templates, with no two alike, or two keys would tie on any
        // input.
        EXPECT_EQ(distinct.size(), 24u);
    }
}

TEST(DetectKey, SingleTonicClass) {
    // Both modes share one scale: C major leads at 1.2 and C minor keeps its own, lower score.
    const auto t = templates::build_key_templates(false);
    auto r = detector::detect_key(repeated(classes({0}), 4), t, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->key, DetectedKey::major(0));
    EXPECT_FLOAT_EQ(r->scores[0].score, 1.2f);
    EXPECT_EQ(r->scores[1].key, DetectedKey::minor(0));
    EXPECT_NEAR(r->scores[1].score, 1.1407f, 1e-3f);
    // The value matches the lead over the runner-up as a share of the best score: (1.2 - 1.1407) /
    // 1.2 = 0.0494.
    EXPECT_NEAR(r->confidence, 0.0494f, 1e-3f);
    // F major comes third because the one sounding class, C, is its fifth.
    EXPECT_EQ(r->top_keys[2].key, DetectedKey::major(5));
    EXPECT_NEAR(r->top_keys[2].score, 0.917f, 1e-3f);
    EXPECT_EQ(r->scores.size(), 24u);
}

TEST(DetectKey, SilenceAndZeroWeights) {
    const auto t = templates::build_key_templates(false);
    const auto silent = repeated(std::vector<float>(12, 0.0f), 3);
    // Silence is a successful detection with zero scores, not an error. Confidence and clarity
    // must come out as 0 here, although a plain ratio of these scores would be 0 / 0.
    auto r = detector::detect_key(silent, t, std::nullopt);
    ASSERT_TRUE(r);
    for (const auto& s : r->scores) EXPECT_EQ(s.score, 0.0f);
    EXPECT_EQ(r->confidence, 0.0f);
    EXPECT_EQ(key_clarity::compute_key_clarity(r->scores), 0.0f);

    // With no positive weight even a clear C major triad scores 0 in every key, so the negative
    // weight neither counts nor turns the scores around.
    const std::vector<float> weights{0.0f, -1.0f, 0.0f};
    auto weighted = detector::detect_key(repeated(classes({0, 4, 7}), 3), t, std::span<const float>(weights));
    for (const auto& s : weighted->scores) EXPECT_EQ(s.score, 0.0f);
}

TEST(DetectKey, InputErrors) {
    const auto t = templates::build_key_templates(false);
    auto frames = repeated(classes({0}), 3);
    EXPECT_EQ(detector::detect_key({}, t, std::nullopt).error().describe(), "Invalid input: Empty chroma vectors");
    // A later frame of the wrong length is reported with its index, while the first frame has a
    // message of its own.
    frames[2].push_back(0.0f);
    EXPECT_EQ(detector::detect_key(frames, t, std::nullopt).error().describe(),
              "Invalid input: Chroma vector at index 2 has 13 elements, expected 12");
    // Frame 2 still has 13 elements, so this also pins that the first frame is checked before the
    // others.
    frames[0].pop_back();
    EXPECT_EQ(detector::detect_key(frames, t, std::nullopt).error().describe(),
              "Invalid input: Chroma vectors must have 12 elements, got 11");
    const std::vector<float> two{1.0f, 1.0f};
    EXPECT_EQ(detector::detect_key(repeated(classes({0}), 3), t, std::span<const float>(two)).error().describe(),
              "Invalid input: frame_weights length mismatch: got 2, expected 3");
}

TEST(DetectKey, ProgressionsGiveTheirKeyAndMode) {
    const auto t = templates::build_key_templates(false);
    struct Case {
        const char* name;
        std::vector<std::vector<int>> chords;  // an initializer_list would not outlive the table
        DetectedKey key;
        float confidence;  // at least
    };
    // Chords are lists of pitch classes: {5, 9, 0} is F, A and C. The confidence floor is lowest
    // for Em C D Em, whose chords all belong to G major as well, which leaves that key close
    // behind.
    const Case cases[] = {
        {"C F G C", {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {0, 4, 7}}, DetectedKey::major(0), 0.05f},
        {"G C D G", {{7, 11, 2}, {0, 4, 7}, {2, 6, 9}, {7, 11, 2}}, DetectedKey::major(7), 0.05f},
        {"D G A D", {{2, 6, 9}, {7, 11, 2}, {9, 1, 4}, {2, 6, 9}}, DetectedKey::major(2), 0.05f},
        {"C Am F G", {{0, 4, 7}, {9, 0, 4}, {5, 9, 0}, {7, 11, 2}}, DetectedKey::major(0), 0.03f},
        {"Am Dm E Am", {{9, 0, 4}, {2, 5, 9}, {4, 8, 11}, {9, 0, 4}}, DetectedKey::minor(9), 0.05f},
        {"Am Dm Em Am", {{9, 0, 4}, {2, 5, 9}, {4, 7, 11}, {9, 0, 4}}, DetectedKey::minor(9), 0.05f},
        {"Em C D Em", {{4, 7, 11}, {0, 4, 7}, {2, 6, 9}, {4, 7, 11}}, DetectedKey::minor(4), 0.02f},
        {"Cm Fm G Cm", {{0, 3, 7}, {5, 8, 0}, {7, 11, 2}, {0, 3, 7}}, DetectedKey::minor(0), 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> frames;
        for (const auto& chord : c.chords) {
            // Five frames for each chord give the chords equal shares, so a chord that is listed
            // twice counts double.
            for (int i = 0; i < 5; ++i) frames.push_back(classes(chord));
        }
        auto r = detector::detect_key(frames, t, std::nullopt);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->key, c.key) << r->key.tonic;
        EXPECT_GE(r->confidence, c.confidence);
        // The best key of the other mode stays below the winner's 1.2.
        const auto other = std::find_if(r->scores.begin(), r->scores.end(),
                                        [&](const KeyScore& s) { return s.key.mode != c.key.mode; });
        // Scores run from best to worst, so the first entry of the other mode is that mode's best.
        // The list holds keys of both modes, so the search finds one.
        EXPECT_LT(other->score, 1.2f);
        EXPECT_FLOAT_EQ(r->scores[0].score, 1.2f);
    }
}

TEST(KeyClarity, Cases) {
    std::vector<KeyScore> equal = zero_key_scores();
    for (auto& s : equal) s.score = 0.5f;
    EXPECT_EQ(key_clarity::compute_key_clarity(equal), 0.0f);
    EXPECT_EQ(key_clarity::compute_key_clarity(std::vector<KeyScore>{{DetectedKey{}, 1.0f}}), 0.0f);
    const std::vector<KeyScore> three{{DetectedKey{}, 1.0f}, {DetectedKey{}, 0.5f}, {DetectedKey{}, 0.0f}};
    EXPECT_FLOAT_EQ(key_clarity::compute_key_clarity(three), 0.5f);
}

TEST(KeyStage, WindowCounts) {
    using stage::vote_window_starts;
    // A window counts only when it fits completely: a third one starting at 1024 would end at
    // 2048, one frame past 2047.
    EXPECT_EQ(vote_window_starts(2047, 1024, 512), (std::vector<std::uint64_t>{0, 512}));
    EXPECT_EQ(vote_window_starts(2048, 1024, 512), (std::vector<std::uint64_t>{0, 512, 1024}));
    EXPECT_TRUE(vote_window_starts(1023, 1024, 512).empty());
    // A hop longer than the window is cut to the window length, so no frames are skipped between
    // windows: 0 and 120 fit into 300, while 240 + 120 = 360 does not.
    EXPECT_EQ(vote_window_starts(300, 120, 500), (std::vector<std::uint64_t>{0, 120}));
}

TEST(KeyStage, DefaultsAndStrategies) {
    // 1100 frames of a C major cadence: the windowed vote runs (one window).
    std::vector<std::vector<float>> frames;
    std::vector<float> energies;
    const std::initializer_list<int> chords[] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {0, 4, 7}};
    for (int i = 0; i < 1100; ++i) {
        // Each chord lasts 25 frames, so the 100-frame cadence fits eleven times. C major opens
        // and closes it and fills half the frames.
        frames.push_back(classes(chords[(i / 25) % 4]));
        energies.push_back(1.0f + static_cast<float>(i % 7));
    }
    AnalysisConfig c = velmora_default_config();
    auto voted = stage::run_key_stage(frames, energies, c);
    ASSERT_TRUE(voted);
    EXPECT_EQ(voted->key, DetectedKey::major(0));
    EXPECT_GT(voted->confidence, 0.05f);
    EXPECT_GT(voted->clarity, 0.2f);

    // The same cadence in A minor: the vote keeps the mode and has a margin.
    std::vector<std::vector<float>> minor;
    // The third chord is E major, whose G sharp (8) lies outside C major and helps to tell A minor
    // from its relative.
    const std::initializer_list<int> minor_chords[] = {{9, 0, 4}, {2, 5, 9}, {4, 8, 11}, {9, 0, 4}};
    for (int i = 0; i < 1100; ++i) minor.push_back(classes(minor_chords[(i / 25) % 4]));
    auto voted_minor = stage::run_key_stage(minor, energies, c);
    ASSERT_TRUE(voted_minor);
    EXPECT_EQ(voted_minor->key, DetectedKey::minor(9));
    EXPECT_GT(voted_minor->confidence, 0.05f);

    c.key_ensemble = true;
    c.key_ensemble_kk_weight = 0.0f;
    c.key_ensemble_alt_weight = 0.0f;
    EXPECT_EQ(stage::run_key_stage(frames, energies, c)->key, DetectedKey::major(0));
    // Two zero weights give the same top score as two equal ones, so an ensemble without any
    // weight falls back to an even split instead of dividing by zero.
    auto half = stage::detect_key_ensemble(frames, std::nullopt, 0.0f, 0.0f);
    auto equal = stage::detect_key_ensemble(frames, std::nullopt, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(half->scores[0].score, equal->scores[0].score);

    // Starts again from the defaults, so the ensemble settings above do not leak into the
    // multi-scale run.
    c = velmora_default_config();
    c.enable_key_multi_scale = true;
    EXPECT_EQ(stage::run_key_stage(frames, energies, c)->key, DetectedKey::major(0));
    // The leading-tone bonus grows with the weight mass and may outvote the templates; it only
    // has to run here.
    c.key_mode_check = true;
    c.key_leading_tone_bonus = true;
    EXPECT_TRUE(stage::run_key_stage(frames, energies, c));

    // Nothing to detect: the default outcome.
    auto none = stage::run_key_stage({}, {}, velmora_default_config());
    // Empty input succeeds at this level, whereas the detector itself reports an error for it. The
    // default key is also C major, so a confidence of 0 is what marks it as no detection.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->key, DetectedKey::major(0));
    EXPECT_EQ(none->confidence, 0.0f);
    EXPECT_EQ(none->clarity, 0.0f);
}

TEST(KeyStage, EdgeTrimKeepsTheFrameWeights) {
    // Loud C major blocks and quiet, slightly longer F sharp major blocks: C major wins only
    // when the frames are weighted by energy. Trimming must keep each frame's energy with it.
    std::vector<std::vector<float>> frames;
    std::vector<float> energies;
    for (int block = 0; block < 20; ++block) {
        const bool loud = block % 2 == 0;
        // Ten loud blocks of 18 frames make 180 and ten quiet ones of 22 make 220, so a plain
        // count favours F sharp major, while nearly the whole energy belongs to C major.
        for (int i = 0; i < (loud ? 18 : 22); ++i) {
            frames.push_back(loud ? classes({0, 4, 7}) : classes({6, 10, 1}));
            energies.push_back(loud ? 100.0f : 1e-4f);
        }
    }
    AnalysisConfig c = velmora_default_config();
    auto weighted = stage::run_key_stage(frames, energies, c);
    c.key_frame_weighting = false;
    auto unweighted = stage::run_key_stage(frames, energies, c);
    EXPECT_EQ(weighted->key, DetectedKey::major(0));
    EXPECT_NE(unweighted->key, DetectedKey::major(0));

    c = velmora_default_config();
    c.key_edge_trim = true;
    // If trimming shifted the energies by about a block against the frames, the loud weights would
    // land on F sharp major.
    EXPECT_EQ(stage::run_key_stage(frames, energies, c)->key, DetectedKey::major(0));
}

TEST(KeyStage, ModeCheckWithoutRatioKeepsTheDetection) {
    const auto t = templates::build_key_templates(false);
    const auto frames = repeated(classes({9, 0, 4}), 6);
    auto plain = detector::detect_key(frames, t, std::nullopt);
    auto checked = stage::detect_key_with_mode_check(frames, t, std::nullopt, {0.0f, 0.0f, false, 0.2f});
    EXPECT_EQ(plain->key, checked->key);
    // Compared exactly: without a ratio to act on, the check has to hand back the plain detection
    // unchanged.
    EXPECT_EQ(plain->confidence, checked->confidence);
}

TEST(KeyFit, ClarityAndConfidenceScale) {
    const auto t = templates::build_key_templates(false);
    // The C major profile itself fits C major perfectly; a major triad leaves the relative and
    // dominant keys close; flat chroma with a faint C major ripple fits nothing.
    std::vector<float> profile(t.major[0].begin(), t.major[0].end());
    std::vector<float> rippled(12, 1.0f);
    // The ripple has the exact shape of C major but a depth of at most 0.02. A correlation that
    // ignores offset and scale would call it a perfect fit, so the row expecting 0 pins that
    // nearly flat chroma is rejected.
    for (std::size_t i = 0; i < 12; ++i) rippled[i] += 0.02f * t.major[0][i];
    struct Row {
        const char* name;
        std::vector<float> frame;
        float clarity_min, clarity_max, confidence_min, confidence_max;
    };
    const Row rows[] = {
        {"profile", profile, 0.99f, 1.0f, 0.99f, 1.0f},
        {"scale", classes({0, 2, 4, 5, 7, 9, 11}), 0.2f, 0.8f, 0.2f, 0.8f},
        {"flat ripple", rippled, 0.0f, 0.0f, 0.0f, 0.0f},
        {"flat", std::vector<float>(12, 1.0f), 0.0f, 0.0f, 0.0f, 0.0f},
        {"silence", std::vector<float>(12, 0.0f), 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto fit = stage::key_fit(repeated(row.frame, 8), std::nullopt, t);
        EXPECT_GE(stage::fit_clarity(fit), row.clarity_min);
        EXPECT_LE(stage::fit_clarity(fit), row.clarity_max);
        EXPECT_GE(stage::fit_confidence(fit, DetectedKey::major(0)), row.confidence_min);
        EXPECT_LE(stage::fit_confidence(fit, DetectedKey::major(0)), row.confidence_max);
    }
    // A key that fits worse than another keeps at most three quarters of its own fit; frames
    // without weight add nothing.
    const auto fit = stage::key_fit(repeated(profile, 8), std::nullopt, t);
    // The chroma is C major's own profile, so the relative A minor fits worse and takes the
    // reduction.
    EXPECT_LE(stage::fit_confidence(fit, DetectedKey::minor(9)), 0.75f * stage::fit_clarity(fit));
    const std::vector<float> weights{1.0f, 0.0f};
    const std::vector<std::vector<float>> mixed{profile, classes({1, 6, 8})};
    // The second frame holds classes outside C major but has weight 0, so the fit stays perfect.
    EXPECT_FLOAT_EQ(stage::fit_clarity(stage::key_fit(mixed, std::span<const float>(weights), t)), 1.0f);
}

TEST(KeyFit, AVotedKeyGivesWayOnlyToAClearlyBetterFit) {
    stage::KeyFit fit;
    // Major keys fill indices 0 to 11 by tonic, and minor keys follow at 12 plus the tonic.
    fit.correlation[0] = 0.9f;    // C major
    fit.correlation[12 + 9] = 0.86f;  // A minor
    fit.correlation[7] = 0.75f;   // G major
    fit.correlation[12 + 4] = 0.95f;  // E minor
    struct Row {
        DetectedKey voted, reported;
    };
    // E minor fits best at 0.95. C major trails by 0.05 and A minor by 0.09, so both votes stand.
    // G major trails by 0.20 and E flat major was given no correlation, so both give way.
    const Row rows[] = {
        {DetectedKey::major(0), DetectedKey::major(0)},  // within 0.1 of the best
        {DetectedKey::minor(9), DetectedKey::minor(9)},  // just within 0.1
        {DetectedKey::major(7), DetectedKey::minor(4)},
        {DetectedKey::major(3), DetectedKey::minor(4)},
    };
    for (const Row& row : rows) EXPECT_EQ(stage::better_fitting_key(fit, row.voted), row.reported);
}

TEST(KeyStage, Tonality) {
    EXPECT_FLOAT_EQ(stage::chroma_tonality(classes({3})), 1.0f);
    // A flat frame may leave a rounding residue, hence the tolerance, while silence has to give
    // exactly 0.
    EXPECT_NEAR(stage::chroma_tonality(std::vector<float>(12, 1.0f)), 0.0f, 1e-6f);
    EXPECT_EQ(stage::chroma_tonality(std::vector<float>(12, 0.0f)), 0.0f);
}

}  // namespace
