#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "velmora-dsp/features/key/detector.hpp"
#include "velmora-dsp/features/key/stage.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::key;

std::vector<std::vector<float>> repeated(std::vector<float> frame, std::size_t count) {
    return std::vector<std::vector<float>>(count, frame);
}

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
                EXPECT_NEAR(sum, 1.0f, 1e-6f);
                distinct.insert(std::vector<float>(tpl->begin(), tpl->end()));
            }
            for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(t.major[k][i], t.major[0][(i + 12 - k) % 12]);
        }
        EXPECT_EQ(distinct.size(), 24u);
    }
}

TEST(DetectKey, SingleTonicClass) {
    const auto t = templates::build_key_templates(false);
    auto r = detector::detect_key(repeated(classes({0}), 4), t, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->key, DetectedKey::major(0));
    EXPECT_FLOAT_EQ(r->scores[0].score, 1.2f);
    EXPECT_EQ(r->scores[1].key, DetectedKey::minor(0));
    EXPECT_FLOAT_EQ(r->scores[1].score, 1.2f);
    EXPECT_EQ(r->confidence, 0.0f);
    EXPECT_EQ(r->top_keys[2].key, DetectedKey::major(5));
    EXPECT_NEAR(r->top_keys[2].score, 0.917f, 1e-3f);
    EXPECT_EQ(r->scores.size(), 24u);
}

TEST(DetectKey, SilenceAndZeroWeights) {
    const auto t = templates::build_key_templates(false);
    const auto silent = repeated(std::vector<float>(12, 0.0f), 3);
    auto r = detector::detect_key(silent, t, std::nullopt);
    ASSERT_TRUE(r);
    for (const auto& s : r->scores) EXPECT_EQ(s.score, 0.0f);
    EXPECT_EQ(r->confidence, 0.0f);
    EXPECT_EQ(key_clarity::compute_key_clarity(r->scores), 0.0f);

    const std::vector<float> weights{0.0f, -1.0f, 0.0f};
    auto weighted = detector::detect_key(repeated(classes({0, 4, 7}), 3), t, std::span<const float>(weights));
    for (const auto& s : weighted->scores) EXPECT_EQ(s.score, 0.0f);
}

TEST(DetectKey, InputErrors) {
    const auto t = templates::build_key_templates(false);
    auto frames = repeated(classes({0}), 3);
    EXPECT_EQ(detector::detect_key({}, t, std::nullopt).error().describe(), "Invalid input: Empty chroma vectors");
    frames[2].push_back(0.0f);
    EXPECT_EQ(detector::detect_key(frames, t, std::nullopt).error().describe(),
              "Invalid input: Chroma vector at index 2 has 13 elements, expected 12");
    frames[0].pop_back();
    EXPECT_EQ(detector::detect_key(frames, t, std::nullopt).error().describe(),
              "Invalid input: Chroma vectors must have 12 elements, got 11");
    const std::vector<float> two{1.0f, 1.0f};
    EXPECT_EQ(detector::detect_key(repeated(classes({0}), 3), t, std::span<const float>(two)).error().describe(),
              "Invalid input: frame_weights length mismatch: got 2, expected 3");
}

TEST(DetectKey, TriadsGiveTheirKeys) {
    const auto t = templates::build_key_templates(false);
    struct Case {
        std::vector<std::vector<int>> chords;  // an initializer_list would not outlive the table
        DetectedKey key;
    };
    const Case cases[] = {
        {{{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {0, 4, 7}}, DetectedKey::major(0)},    // C F G C
        {{{7, 11, 2}, {0, 4, 7}, {2, 6, 9}, {7, 11, 2}}, DetectedKey::major(7)},   // G C D G
        {{{2, 6, 9}, {7, 11, 2}, {9, 1, 4}, {2, 6, 9}}, DetectedKey::major(2)},    // D G A D
    };
    for (const auto& c : cases) {
        std::vector<std::vector<float>> frames;
        for (const auto& chord : c.chords) {
            for (int i = 0; i < 5; ++i) frames.push_back(classes(chord));
        }
        auto r = detector::detect_key(frames, t, std::nullopt);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->key, c.key) << r->key.tonic;
        // Each mode's best key is scaled to 1.2, so a single detection rarely has a margin;
        // the windowed vote is what gives a confidence.
    }
}

TEST(DetectKey, MinorProgressionTiesWithTheBestMajorKey) {
    // Both modes are scaled to their own best key, so A minor reaches the same 1.2 as the best
    // major key, and the stable order puts the major key first.
    std::vector<std::vector<float>> frames;
    for (auto chord : {classes({9, 0, 4}), classes({2, 5, 9}), classes({4, 8, 11}), classes({9, 0, 4})}) {
        for (int i = 0; i < 5; ++i) frames.push_back(chord);
    }
    auto r = detector::detect_key(frames, templates::build_key_templates(false), std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->key.mode, Mode::Major);
    const auto minor = std::find_if(r->scores.begin(), r->scores.end(), [](const KeyScore& s) { return s.key.mode == Mode::Minor; });
    EXPECT_EQ(minor->key, DetectedKey::minor(9));
    EXPECT_EQ(minor->score, r->scores[0].score);
    EXPECT_EQ(r->confidence, 0.0f);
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
    EXPECT_EQ(vote_window_starts(2047, 1024, 512), (std::vector<std::uint64_t>{0, 512}));
    EXPECT_EQ(vote_window_starts(2048, 1024, 512), (std::vector<std::uint64_t>{0, 512, 1024}));
    EXPECT_TRUE(vote_window_starts(1023, 1024, 512).empty());
    EXPECT_EQ(vote_window_starts(300, 120, 500), (std::vector<std::uint64_t>{0, 120}));
}

TEST(KeyStage, DefaultsAndStrategies) {
    // 1100 frames of a C major cadence: the windowed vote runs (one window).
    std::vector<std::vector<float>> frames;
    std::vector<float> energies;
    const std::initializer_list<int> chords[] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {0, 4, 7}};
    for (int i = 0; i < 1100; ++i) {
        frames.push_back(classes(chords[(i / 25) % 4]));
        energies.push_back(1.0f + static_cast<float>(i % 7));
    }
    AnalysisConfig c = velmora_default_config();
    auto voted = stage::run_key_stage(frames, energies, c);
    ASSERT_TRUE(voted);
    EXPECT_EQ(voted->key, DetectedKey::major(0));
    EXPECT_GT(voted->clarity, 0.2f);

    c.key_ensemble = true;
    c.key_ensemble_kk_weight = 0.0f;
    c.key_ensemble_alt_weight = 0.0f;
    EXPECT_EQ(stage::run_key_stage(frames, energies, c)->key, DetectedKey::major(0));
    auto half = stage::detect_key_ensemble(frames, std::nullopt, 0.0f, 0.0f);
    auto equal = stage::detect_key_ensemble(frames, std::nullopt, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(half->scores[0].score, equal->scores[0].score);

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
    ASSERT_TRUE(none);
    EXPECT_EQ(none->key, DetectedKey::major(0));
    EXPECT_EQ(none->confidence, 0.0f);
    EXPECT_EQ(none->clarity, 0.0f);
}

TEST(KeyStage, ModeCheckWithoutRatioKeepsTheDetection) {
    const auto t = templates::build_key_templates(false);
    const auto frames = repeated(classes({9, 0, 4}), 6);
    auto plain = detector::detect_key(frames, t, std::nullopt);
    auto checked = stage::detect_key_with_mode_check(frames, t, std::nullopt, {0.0f, 0.0f, false, 0.2f});
    EXPECT_EQ(plain->key, checked->key);
    EXPECT_EQ(plain->confidence, checked->confidence);
}

TEST(KeyStage, Tonality) {
    EXPECT_FLOAT_EQ(stage::chroma_tonality(classes({3})), 1.0f);
    EXPECT_NEAR(stage::chroma_tonality(std::vector<float>(12, 1.0f)), 0.0f, 1e-6f);
    EXPECT_EQ(stage::chroma_tonality(std::vector<float>(12, 0.0f)), 0.0f);
}

}  // namespace
