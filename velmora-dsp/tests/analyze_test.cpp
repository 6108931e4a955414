/*
 * Runs the whole analysis on generated signals and checks its errors, its fallback values, the
 * beat grid and the time origin of the beats. Two tests run the same audio under two
 * configurations and compare results exactly, to show that a setting leaves the other stages or
 * the key unchanged. The last test fills in a result by hand and checks only the confidence
 * summary. Each test builds its own input, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_signals.hpp"
#include "velmora-dsp/analysis/confidence.hpp"
#include "velmora-dsp/analyze.hpp"

namespace {

using namespace velmora_dsp;
using velmora_test::click_track;

TEST(Analyze, InputErrors) {
    // Both the samples and the rate are bad here; the message shows that emptiness is reported
    // first.
    EXPECT_EQ(velmora_analyze({}, 0, velmora_default_config()).error().describe(), "Invalid input: Empty audio samples");
    const std::vector<float> one{0.5f};
    EXPECT_EQ(velmora_analyze(one, 0, velmora_default_config()).error().describe(), "Invalid input: Invalid sample rate");
    // Valid in length and rate, so the error can only come from the content.
    const std::vector<float> silent(44100 * 3, 0.0f);
    EXPECT_EQ(velmora_analyze(silent, 44100, velmora_default_config()).error().describe(),
              "Processing error: Audio is entirely silent after trimming");
}

// A track too short to analyse is still a success: tempo, stability and key confidence are 0, and
// the warnings say what failed. At 44100 Hz, 0.04 s is 1764 samples.
TEST(Analyze, ShorterThanOneFrame) {
    const std::vector<float> blip = click_track(120.0f, 0.04f);
    auto r = velmora_analyze(blip, 44100, velmora_default_config());
    ASSERT_TRUE(r) << r.error().describe();
    EXPECT_EQ(r->bpm, 0.0f);
    EXPECT_TRUE(r->beat_grid.beats.empty());
    EXPECT_EQ(r->grid_stability, 0.0f);
    // The key alone does not tell a real C major from no detection; the zero confidence does.
    EXPECT_EQ(r->key, DetectedKey::major(0));
    EXPECT_EQ(r->key_confidence, 0.0f);
    // Must stop the test when it fails, since the next lines index the first two warnings.
    ASSERT_GE(r->metadata.warnings.size(), 2u);
    EXPECT_EQ(r->metadata.warnings[0], "BPM detection failed: insufficient onsets or estimation error");
    EXPECT_EQ(r->metadata.warnings[1], "Low beat grid stability: 0.00 (may indicate tempo variation)");
    EXPECT_FALSE(r->tempogram_candidates);
    EXPECT_EQ(r->metadata.algorithm_version, "0.1.0-alpha");
    EXPECT_EQ(r->metadata.methods, (std::vector<std::string>{"energy_flux", "chroma_extraction", "key_detection"}));
}

TEST(Analyze, ClickTrackGrid) {
    const std::vector<float> audio = click_track(120.0f, 30.0f);
    AnalysisConfig config = velmora_default_config();
    config.emit_tempogram_candidates = true;
    auto r = velmora_analyze(audio, 44100, config);
    ASSERT_TRUE(r) << r.error().describe();
    EXPECT_NEAR(r->bpm, 120.0f, 1.0f);
    // A beat on every click, the first at the start; onset frames are 11.6 ms apart, and the
    // followed beats average their jitter out to a few milliseconds.
    const auto& beats = r->beat_grid.beats;
    // 30 s at two beats a second. The count has to hold before the spacing checks, which rely on
    // 59 intervals.
    ASSERT_EQ(beats.size(), 60u);
    EXPECT_NEAR(beats.front(), 0.0f, 0.03f);
    for (std::size_t i = 1; i < beats.size(); ++i) {
        // The first interval gets a wider tolerance because the first beat may be held at the
        // start of the track.
        EXPECT_NEAR(beats[i] - beats[i - 1], 0.5f, i == 1 ? 0.03f : 0.005f) << i;
    }
    // Guards against slow drift: intervals each 5 ms too long would pass the loop above, yet add
    // up to 295 ms over the track. The mean may be off by only 1 ms.
    EXPECT_NEAR((beats.back() - beats.front()) / 59.0f, 0.5f, 0.001f);
    EXPECT_GT(r->grid_stability, 0.99f);
    // The meter comes from interval periodicity alone, and on an even grid all three candidates
    // score alike; whichever wins, the bars are whole and even (the first beat is held at the
    // start of the track, so the first bar may be a little short).
    ASSERT_GT(r->beat_grid.downbeats.size(), 5u);
    // Measured from the second downbeat to the third, which leaves out the possibly shorter first
    // bar.
    const float bar = r->beat_grid.downbeats[2] - r->beat_grid.downbeats[1];
    // At 0.5 s a beat, these lengths are bars of three, four and six beats.
    EXPECT_TRUE(std::fabs(bar - 1.5f) < 0.01f || std::fabs(bar - 2.0f) < 0.01f || std::fabs(bar - 3.0f) < 0.01f) << bar;
    for (std::size_t i = 2; i < r->beat_grid.downbeats.size(); ++i) {
        EXPECT_NEAR(r->beat_grid.downbeats[i] - r->beat_grid.downbeats[i - 1], bar, 0.01f);
    }
    ASSERT_TRUE(r->tempogram_candidates);
    EXPECT_FALSE(r->tempogram_candidates->empty());
    EXPECT_TRUE(r->metadata.ambiguous.has_value());
    EXPECT_FALSE(r->metadata.percussive_used.has_value());
    EXPECT_EQ(r->metadata.onset_presence, 1.0f);
    EXPECT_GE(r->metadata.processing_time_ms, 0.0f);
}

TEST(Analyze, TimesCountFromTheFirstKeptSample) {
    const std::vector<float> audio = click_track(120.0f, 30.0f, 44100, 1.0f);
    auto r = velmora_analyze(audio, 44100, velmora_default_config());
    ASSERT_TRUE(r) << r.error().describe();
    // Beat times count from the trimmed start, so this offset has to be added to compare them with
    // positions in the input.
    const double start = static_cast<double>(r->metadata.trimmed_start_sample) / 44100.0;
    EXPECT_NEAR(start, 1.0, 0.05);
    // Trimming keeps the click's own frame, so the energy detector first fires on the second
    // click; the followed beats reach back to the first one, and every beat sits on a click.
    ASSERT_FALSE(r->beat_grid.beats.empty());
    EXPECT_NEAR(r->beat_grid.beats[0] + start, 1.0, 0.03);
    const double last = r->beat_grid.beats.back() + start;
    // remainder gives the signed distance to the nearest click: a last beat at 29.49 s is 28.49 s
    // after the first click and yields -0.01, where fmod would yield 0.49.
    EXPECT_NEAR(std::remainder(last - 1.0, 0.5), 0.0, 0.03);
}

// The rhythm values are compared for exact equality, since both runs should do the same
// arithmetic; any influence of the key stage on them would show. The tempogram candidates are
// compared by number only.
TEST(Analyze, WithoutTheKeyStageTheRhythmIsUnchanged) {
    const std::vector<float> audio = velmora_test::drum_loop(124.0f, 20.0f);
    AnalysisConfig with = velmora_default_config();
    with.emit_tempogram_candidates = true;
    AnalysisConfig without = with;
    without.enable_key_detection = false;
    auto a = velmora_analyze(audio, 44100, with);
    auto b = velmora_analyze(audio, 44100, without);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->bpm, b->bpm);
    EXPECT_EQ(a->bpm_confidence, b->bpm_confidence);
    EXPECT_EQ(a->beat_grid, b->beat_grid);
    EXPECT_EQ(a->grid_stability, b->grid_stability);
    ASSERT_TRUE(a->tempogram_candidates && b->tempogram_candidates);
    EXPECT_EQ(a->tempogram_candidates->size(), b->tempogram_candidates->size());
    // A disabled key stage leaves the same values as a failed detection.
    EXPECT_EQ(b->key, DetectedKey::major(0));
    EXPECT_EQ(b->key_confidence, 0.0f);
    EXPECT_EQ(b->key_clarity, 0.0f);
}

TEST(Analyze, StreamedKeySpectrogramMatchesTheSharedOne) {
    // The key stage on the shared 2048 / 512 spectrogram and on its own STFT of that size agree.
    velmora_test::Noise noise(3);
    std::vector<float> audio(44100 * 8);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const float t = static_cast<float>(i) / 44100.0f;
        // The three tones are C, E and G, a C major chord, with a little noise on top.
        audio[i] = 0.3f * std::sin(2.0f * 3.14159265f * 261.63f * t) + 0.2f * std::sin(2.0f * 3.14159265f * 329.63f * t) +
                   0.2f * std::sin(2.0f * 3.14159265f * 392.0f * t) + 0.01f * noise.next();
    }
    // The two configurations differ only in their key STFT settings, so a difference in the key
    // results comes from where the spectrogram was made.
    AnalysisConfig shared = velmora_default_config();
    shared.enable_key_stft_override = false;
    AnalysisConfig own = velmora_default_config();
    own.key_stft_frame_size = 2048;
    own.key_stft_hop_size = 512;
    auto a = velmora_analyze(audio, 44100, shared);
    auto b = velmora_analyze(audio, 44100, own);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->key, b->key);
    EXPECT_EQ(a->key_confidence, b->key_confidence);
    EXPECT_EQ(a->key_clarity, b->key_clarity);
}

// Three results in turn: a good one without flags, the same one with warnings and a low clarity,
// and a default one.
TEST(Confidence, SummaryOfAResult) {
    AnalysisResult r;
    r.bpm = 120.0f;
    r.bpm_confidence = 0.9f;
    r.key_confidence = 0.5f;
    r.key_clarity = 0.6f;
    r.grid_stability = 0.8f;
    auto s = analysis::confidence::compute_confidence_scores(r);
    EXPECT_NEAR(s.overall, 0.75f, 1e-6f);
    EXPECT_TRUE(s.flags.empty());

    r.metadata.warnings = {"BPM detection failed: insufficient onsets or estimation error", "Low key clarity: 0.10"};
    r.key_clarity = 0.1f;
    s = analysis::confidence::compute_confidence_scores(r);
    // The warnings pull the confidences down: 0.9 becomes 0.9 * 0.7 = 0.63 for the tempo, and 0.5
    // becomes 0.21 for the key.
    EXPECT_NEAR(s.bpm_confidence, 0.63f, 1e-6f);
    EXPECT_NEAR(s.key_confidence, 0.5f * 0.6f * 0.7f, 1e-6f);

    AnalysisResult empty;
    s = analysis::confidence::compute_confidence_scores(empty);
    EXPECT_EQ(s.overall, 0.0f);
    // The vectors are compared element by element, so the order of the flags is checked as well.
    EXPECT_EQ(s.flags, (std::vector<AnalysisFlag>{AnalysisFlag::LowBpmConfidence, AnalysisFlag::WeakTonality,
                                                   AnalysisFlag::UnstableBeatGrid}));
}

}  // namespace
