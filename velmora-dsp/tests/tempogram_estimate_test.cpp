/*
 * Tests the tempogram tempo estimate from its band edges up to the step that combines several hop
 * sizes. Magnitude frames become a novelty curve, tempos are scored on FFT and autocorrelation
 * support, and the best becomes the answer with a ranked candidate list. Frames can come from a
 * stored spectrogram, from samples walked one frame at a time, or through a stream that can also
 * give estimates for half or twice its hop. Much of the file checks that these routes agree,
 * exactly where they do the same work and within a tolerance where the hop is rescaled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "test_signals.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::period;
using namespace velmora_dsp::features::period::tempogram;
using features::chroma::extractor::compute_magnitude_spectrogram;

TEST(TempogramEstimate, BandEdges) {
    const TempogramOptions defaults = tempogram_options_from_config(velmora_default_config());
    // With 1025 bins from a 2048-sample frame, one bin is 44100 / 2048 = 21.53 Hz wide, so edges
    // 9, 93 and 372 lie near 194, 2003 and 8010 Hz. The lowest band starts at 1, which leaves out
    // the DC bin.
    const BandEdges e = tempogram_band_edges(1025, 44100, defaults);
    EXPECT_EQ(e.lo0, 1u);
    EXPECT_EQ(e.s1, 9u);
    EXPECT_EQ(e.s2, 93u);
    EXPECT_EQ(e.e, 372u);
    // A low edge that rounds to bin 1 leaves a low band of fewer than two bins; a high edge of
    // zero reaches the last bin.
    TempogramOptions narrow = defaults;
    // 25 / 21.53 = 1.16 rounds to bin 1, the same bin where the low band starts. The top edge of
    // 1025 is one past the last bin, 1024, so upper edges are exclusive.
    narrow.tempogram_band_low_hz = 25.0f;
    narrow.tempogram_band_high_hz = 0.0f;
    const BandEdges n = tempogram_band_edges(1025, 44100, narrow);
    EXPECT_EQ(n.s1, 1u);
    EXPECT_EQ(n.e, 1025u);
}

TEST(TempogramEstimate, Errors) {
    EXPECT_EQ(estimate_bpm_tempogram({}, 44100, 512, 40, 240, 1, nullptr).error().describe(),
              "Invalid input: Empty magnitude frames");
    // Frames that exist but hold no bins are rejected with the same message as having no frames at
    // all.
    const std::vector<std::vector<float>> no_bins{{}, {}};
    EXPECT_EQ(estimate_bpm_tempogram(no_bins, 44100, 512, 40, 240, 1, nullptr).error().describe(),
              "Invalid input: Empty magnitude frames");
    // Novelty measures the change between neighbouring frames, so a single frame leaves an empty
    // curve. That is reported as a processing error, not as invalid input.
    const std::vector<std::vector<float>> one{std::vector<float>(1025, 1.0f)};
    EXPECT_EQ(estimate_bpm_tempogram(one, 44100, 512, 40, 240, 1, nullptr).error().describe(),
              "Processing error: Novelty curve is empty after extraction");
    // Two full frames get past the checks above, so in each call below only the argument under
    // test is wrong.
    const std::vector<std::vector<float>> two(2, std::vector<float>(1025, 1.0f));
    EXPECT_EQ(estimate_bpm_tempogram(two, 0, 512, 40, 240, 1, nullptr).error().describe(),
              "Invalid input: Sample rate must be > 0");
    EXPECT_EQ(estimate_bpm_tempogram(two, 44100, 0, 40, 240, 1, nullptr).error().describe(),
              "Invalid input: Hop size must be > 0");
    EXPECT_EQ(estimate_bpm_tempogram(two, 44100, 512, 240, 40, 1, nullptr).error().describe(),
              "Invalid input: Invalid BPM range: min=240, max=40");
}

// Builds the click track's spectrogram once for the whole suite. The tests share it through a
// static pointer and must only read it, since a change would carry over into later tests.
class ClickSpectrogram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        frames_ = new MagnitudeSpectrogram(
            compute_magnitude_spectrogram(velmora_test::click_track(100.0f, 30.0f), 2048, 512));
    }
    static void TearDownTestSuite() {
        delete frames_;
        // Clearing the pointer keeps a repeated run of the suite from seeing the freed
        // spectrogram.
        frames_ = nullptr;
    }
    static MagnitudeSpectrogram* frames_;
};
MagnitudeSpectrogram* ClickSpectrogram::frames_ = nullptr;

TEST_F(ClickSpectrogram, CandidatesAreScoredAndMarked) {
    const TempogramOptions options = tempogram_options_from_config(velmora_default_config());
    // A null pointer is a valid argument and selects scoring without options, so each check runs
    // both ways.
    for (const TempogramOptions* o : {static_cast<const TempogramOptions*>(nullptr), &options}) {
        auto est = estimate_bpm_tempogram(*frames_, 44100, 512, 40, 240, 1, o);
        ASSERT_TRUE(est) << est.error().describe();
        EXPECT_NEAR(est->bpm, 100.0f, 1.0f);
        EXPECT_GE(est->confidence, 0.0f);
        EXPECT_LE(est->confidence, 1.0f);
        EXPECT_GE(est->method_agreement, 1u);
        EXPECT_LE(est->method_agreement, 2u);
        ASSERT_GT(est->candidates.size(), 10u);
        for (std::size_t i = 1; i < est->candidates.size(); ++i) {
            EXPECT_GE(est->candidates[i - 1].score, est->candidates[i].score);
        }
        for (const TempogramCandidate& c : est->candidates) {
            // The mark depends only on the distance to the final tempo: with an answer of 100, a
            // candidate at 100.5 is selected and one at 101 is not.
            EXPECT_EQ(c.selected, std::fabs(c.bpm - est->bpm) < 0.75f);
            EXPECT_GE(c.fft_norm, 0.0f);
            EXPECT_LE(c.autocorr_norm, 1.0f);
            // The score is a weighted mix of both supports, reduced for extreme tempos. Supports
            // of 0.5 and 0.8 give 0.225 + 0.44 = 0.665, which becomes 0.532 above 180 BPM and
            // 0.5985 below 60; exactly 60 and 180 are not reduced.
            EXPECT_NEAR(c.score, (0.45f * c.fft_norm + 0.55f * c.autocorr_norm) *
                                     (c.bpm > 180.0f ? 0.8f : c.bpm < 60.0f ? 0.9f : 1.0f),
                        o ? 0.5f : 1e-6f);  // the agreement bonus only exists with options
        }
        // Cutting the list to three happens without touching the answer, so the tempo must equal
        // the one from the full list.
        auto cut = tempogram_bpm_with_candidates(*frames_, 44100, 512, 40, 240, 1, o, 3);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->candidates.size(), 3u);
        EXPECT_EQ(cut->bpm, est->bpm);
        auto plain = tempogram_bpm(*frames_, 44100, 512, 40, 240, 1, o);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, est->estimate());
    }
}

TEST(TempogramEstimate, WalkingTheFramesGivesTheSameEstimate) {
    const std::vector<float> audio = velmora_test::drum_loop(97.0f, 20.0f);
    const TempogramOptions options = tempogram_options_from_config(velmora_default_config());
    TempogramOptions scored_on_all = options;
    scored_on_all.tempogram_score_full_band_only = false;
    for (const TempogramOptions* o : {static_cast<const TempogramOptions*>(nullptr), &options,
                                      static_cast<const TempogramOptions*>(&scored_on_all)}) {
        // The hops lie on either side of the 512 used elsewhere, so the frame-by-frame route is
        // checked with both denser and sparser frames.
        for (std::uint32_t hop : {256u, 1024u}) {
            const auto frames = compute_magnitude_spectrogram(audio, 2048, hop);
            auto kept = estimate_bpm_tempogram(frames, 44100, hop, 40, 240, 1, o);
            auto walked = estimate_bpm_tempogram_from_samples(audio, 2048, 44100, hop, 40, 240, 1, o);
            ASSERT_TRUE(kept && walked);
            // Both routes see the same frames in the same order, so the results must be identical,
            // not merely close.
            EXPECT_EQ(kept->bpm, walked->bpm);
            EXPECT_EQ(kept->confidence, walked->confidence);
            EXPECT_EQ(kept->method_agreement, walked->method_agreement);
            EXPECT_EQ(kept->candidates, walked->candidates);
        }
    }
    // 100 samples do not fill one 2048-sample frame, so the walk yields nothing and ends in the
    // same error as an empty spectrogram.
    EXPECT_EQ(estimate_bpm_tempogram_from_samples(std::vector<float>(100, 0.1f), 2048, 44100, 512, 40, 240, 1, nullptr)
                  .error()
                  .describe(),
              "Invalid input: Empty magnitude frames");
}

TEST(TempogramEstimate, RescaledHopsFromOnePass) {
    // The 256 and 1024-sample hops read from the rises of one 512-sample pass find the tempo a
    // pass of their own finds, with candidates at the same tempos near the top.
    const TempogramOptions options = tempogram_options_from_config(velmora_default_config());
    for (float bpm : {97.0f, 124.0f}) {
        SCOPED_TRACE(bpm);
        const std::vector<float> audio = velmora_test::drum_loop(bpm, 40.0f);
        // The stream is told its frame count when it is made, so the count has to be worked out
        // from the audio length before any frame is added.
        const auto count = features::chroma::extractor::spectrogram_frame_count(audio.size(), 2048, 512);
        // The last argument asks the stream to keep what rescaling needs; the stream without it at
        // the end of this test cannot rescale.
        TempogramStream stream(1025, count, 44100, &options, true);
        features::chroma::extractor::for_each_magnitude_frame(audio, 2048, 512, [&](std::span<const float> f) { stream.add(f); });
        for (std::uint32_t hop : {256u, 1024u}) {
            auto own = estimate_bpm_tempogram_from_samples(audio, 2048, 44100, hop, 40, 240, 1, &options);
            auto rescaled = stream.rescaled_estimate(512, hop, 40, 240, 1);
            ASSERT_TRUE(own && rescaled);
            EXPECT_NEAR(rescaled->bpm, own->bpm, 1.5f) << hop;
            ASSERT_GE(rescaled->candidates.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                const float t = rescaled->candidates[i].bpm;
                // The order of close candidates may differ between the two routes, so each of the
                // top three only has to lie within 2 BPM of one of the first ten found by the
                // separate pass.
                const bool listed = std::any_of(own->candidates.begin(), own->candidates.begin() + 10,
                                                [&](const TempogramCandidate& c) { return std::fabs(c.bpm - t) <= 2.0f; });
                EXPECT_TRUE(listed) << hop << " " << t;
            }
        }
        // 2048 is four times the stream's hop of 512; only 256 and 1024 qualify.
        EXPECT_EQ(stream.rescaled_estimate(512, 2048, 40, 240, 1).error().describe(),
                  "Invalid input: Rescaled hop must be twice or half the hop");
    }
    // The hop of 256 asked for below is a permitted half of 512 and the frames are present, so the
    // failure comes from leaving out the last constructor argument.
    TempogramStream without(1025, 10, 44100, &options);
    for (int i = 0; i < 10; ++i) without.add(std::vector<float>(1025, 0.1f * static_cast<float>(i)));
    EXPECT_FALSE(without.rescaled_estimate(512, 256, 40, 240, 1));
}

// Every band scored, with a strong agreement bonus: options far from the defaults.
TempogramOptions scored_on_every_band() {
    // Starting from the defaults means that only the three fields set below differ. A stream that
    // lost these values would be likely to score its candidates differently.
    TempogramOptions options = tempogram_options_from_config(velmora_default_config());
    options.tempogram_score_full_band_only = false;
    options.tempogram_band_agreement_threshold = 0.6f;
    options.tempogram_band_agreement_bonus = 0.3f;
    return options;
}

// Feeds the audio to a stream and returns it before any estimate is asked for. The options come in
// by reference and may be gone by the time the caller asks for one.
TempogramStream walked_stream(const std::vector<float>& audio, const TempogramOptions& options) {
    const auto count = features::chroma::extractor::spectrogram_frame_count(audio.size(), 2048, 512);
    TempogramStream stream(1025, count, 44100, &options, true);
    features::chroma::extractor::for_each_magnitude_frame(audio, 2048, 512, [&](std::span<const float> f) { stream.add(f); });
    return stream;
}

// A stream made where its options live only for the call: the analysis hands such streams
// on (the spectrum pass moves its stream out), so the stream must keep what it was given.
[[gnu::noinline]] TempogramStream stream_with_passing_options(const std::vector<float>& audio) {
    // This local dies on return while the stream lives on. Keeping the function out of line gives
    // it a stack frame of its own that later calls can overwrite.
    const TempogramOptions options = scored_on_every_band();
    return walked_stream(audio, options);
}

// Writes over the stack where the call above kept its options.
[[gnu::noinline]] float scribble_on_the_stack() {
    // The volatile qualifier keeps the compiler from dropping writes that are hardly read again,
    // and 16 KB reaches well down the stack.
    volatile unsigned char junk[16384];
    for (std::size_t i = 0; i < sizeof junk; ++i) junk[i] = static_cast<unsigned char>(0xA5 ^ i);
    // Returning one byte gives the caller a value to use. It is 0xA5 ^ 100 = 193, so the check
    // that it is not negative holds.
    return static_cast<float>(junk[100]);
}

TEST(TempogramEstimate, AStreamKeepsItsOptionsAfterTheirOwnerIsGone) {
    const std::vector<float> audio = velmora_test::drum_loop(97.0f, 20.0f);
    const TempogramOptions kept = scored_on_every_band();
    // The options behind this stream stay alive to the end of the test, which makes its estimates
    // the standard for the other one.
    TempogramStream reference = walked_stream(audio, kept);
    TempogramStream moved = stream_with_passing_options(audio);
    // The order matters: the overwrite has to come after the stream is made and before its first
    // estimate, or options read through a stale pointer might still look intact.
    EXPECT_GE(scribble_on_the_stack(), 0.0f);
    for (std::uint32_t hop : {256u, 1024u}) {
        auto a = moved.rescaled_estimate(512, hop, 40, 240, 1);
        auto b = reference.rescaled_estimate(512, hop, 40, 240, 1);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->bpm, b->bpm) << hop;
        EXPECT_EQ(a->confidence, b->confidence) << hop;
        EXPECT_EQ(a->candidates, b->candidates) << hop;
    }
    // The estimate at the stream's own hop is checked as well, because it is a separate call from
    // the rescaled ones above.
    auto a = moved.estimate(512, 40, 240, 1);
    auto b = reference.estimate(512, 40, 240, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->bpm, b->bpm);
    EXPECT_EQ(a->confidence, b->confidence);
    EXPECT_EQ(a->candidates, b->candidates);
}

TEST(TempogramEstimate, OctaveFold) {
    using tempogram::octave_fold;
    // {bpm, score, fft support, autocorrelation support}, in score order.
    auto list = [](float second_fft, float second_ac) {
        // The function returns an index into this list. Half of the leading 184 is 92, so the
        // entry at 92.2 is the one to fold to, even though 120 scores higher.
        return std::vector<TempogramCandidate>{{184.0f, 0.8f, 0.8f, 0.8f, false},
                                               {120.0f, 0.5f, 0.5f, 0.5f, false},
                                               {92.2f, 0.4f, second_fft, second_ac, false}};
    };
    EXPECT_EQ(octave_fold(list(0.4f, 0.4f), 40, 240), 2u);   // half the support: 92 BPM
    // The FFT ratio is 0.8 / 0.1 = 8 but the autocorrelation ratio is 0.8 / 0.4 = 2, and that one
    // is enough.
    EXPECT_EQ(octave_fold(list(0.1f, 0.4f), 40, 240), 2u);   // one ratio at most 2 is enough
    // 0.8 / 0.39 is about 2.05 for both supports, just over the limit.
    EXPECT_EQ(octave_fold(list(0.39f, 0.39f), 40, 240), 0u);  // both ratios above 2 keep 184
    EXPECT_EQ(octave_fold(list(0.4f, 0.4f), 100, 200), 0u);   // 92 lies outside the range
    auto slow = list(0.4f, 0.4f);
    slow[0].bpm = 180.0f;
    EXPECT_EQ(octave_fold(slow, 40, 240), 0u);  // only winners above 180 fold
    // An empty list also gives 0, the same value as keeping the winner, so a caller must check for
    // emptiness before using the result as an index.
    EXPECT_EQ(octave_fold({}, 40, 240), 0u);
}

TEST(MultiResolution, SupportsAndAlignment) {
    using multi_resolution::beat_alignment_score;
    using multi_resolution::resolution_support;
    const std::vector<TempogramCandidate> l256{{120.0f, 0.5f}, {60.0f, 0.2f}};
    const std::vector<TempogramCandidate> l512{{121.5f, 0.4f}, {119.0f, 0.3f}};
    const std::vector<TempogramCandidate> l1024{{90.0f, 0.9f}};
    // The closest entry within the tolerance counts: 121.5 for 120.9 at hop 512 (0.6 vs 1.9).
    const auto [count, sum] = resolution_support(120.9f, 2.0f, l256, l512, l1024);
    // Hop 256 adds 0.5 for 120, hop 512 adds 0.4 for 121.5, and 90 at hop 1024 is out of reach. A
    // hop size counts once at most, however many of its entries lie within the tolerance.
    EXPECT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(sum, 0.5f + 0.4f);
    EXPECT_EQ(resolution_support(200.0f, 2.0f, l256, l512, l1024).first, 0u);
    // The fold up's second test reads the autocorrelation support of the same closest entries.
    const std::vector<TempogramCandidate> a256{{120.0f, 0.5f, 1.0f, 0.25f}, {121.0f, 0.9f, 1.0f, 0.75f}};
    const std::vector<TempogramCandidate> a512{{60.0f, 0.4f, 0.2f, 0.5f}};
    // 120.0 is 0.1 away and wins over 121.0 at 0.9, so its 0.25 is used although the other entry
    // has more support. The remaining lists have nothing within 2 BPM.
    EXPECT_FLOAT_EQ(multi_resolution::autocorrelation_support(120.1f, 2.0f, a256, a512, l1024), 0.25f);
    // The same list is passed twice and counted twice, 0.5 + 0.5, since the three lists are
    // treated separately.
    EXPECT_FLOAT_EQ(multi_resolution::autocorrelation_support(60.0f, 2.0f, a256, a512, a512), 1.0f);
    EXPECT_EQ(multi_resolution::autocorrelation_support(90.0f, 2.0f, a256, a512, a512), 0.0f);

    // Pulses every 43 frames (120 BPM at hop 512) over a floor of 0.3.
    std::vector<float> pulses(860, 0.3f);
    for (std::size_t i = 5; i < pulses.size(); i += 43) pulses[i] = 1.0f;
    const float on_beat = beat_alignment_score(pulses, 44100, 120.0f);
    float total = 0.0f;
    for (float v : pulses) total += v;
    const float mean = total / static_cast<float>(pulses.size());
    // Twenty pulses over 840 floor values give a mean of 272 / 860 = 0.3163. The beat level of 1
    // less two floor readings of 0.3, weighted 0.6 and 0.4, leaves 0.7, so the score is about
    // 2.213.
    EXPECT_NEAR(on_beat, (1.0f - 0.3f * 0.6f - 0.3f * 0.4f) / mean, 1e-5);
    // Between the beats of 80 BPM (period 64.6 frames) the pulses fall everywhere.
    EXPECT_LT(beat_alignment_score(pulses, 44100, 80.0f), on_beat);
    // At 2000 BPM a beat lasts only about 2.6 frames. This and the next three cases, a short
    // curve, a zero rate and a NaN tempo, give a score of 0 and not an error.
    EXPECT_EQ(beat_alignment_score(pulses, 44100, 2000.0f), 0.0f);
    EXPECT_EQ(beat_alignment_score(std::vector<float>(15, 1.0f), 44100, 120.0f), 0.0f);
    EXPECT_EQ(beat_alignment_score(pulses, 0, 120.0f), 0.0f);
    EXPECT_EQ(beat_alignment_score(pulses, 44100, NAN), 0.0f);
}

TEST(MultiResolution, KeepsTheHop512Candidates) {
    const std::vector<float> audio = velmora_test::click_track(75.0f, 30.0f);
    const TempogramOptions options = tempogram_options_from_config(velmora_default_config());
    for (std::uint64_t top_k : {25u, 60u}) {
        multi_resolution::MultiResolutionSettings s;
        s.top_k = top_k;
        auto est = multi_resolution::multi_resolution_tempogram(audio, 44100, s, &options);
        ASSERT_TRUE(est) << est.error().describe();
        EXPECT_LE(est->candidates.size(), top_k);
        EXPECT_GT(est->candidates.size(), 10u);
        // A 75 BPM metronome: the answer is the beat or its double, never something unrelated.
        const float r = est->bpm / 75.0f;
        // The bands are 73.5 to 76.5 BPM and 147 to 153 BPM. The second tolerance is doubled so
        // that both allow the same relative error of 2 %.
        EXPECT_TRUE(std::fabs(r - 1.0f) < 0.02f || std::fabs(r - 2.0f) < 0.04f) << est->bpm;
        EXPECT_GE(est->method_agreement, 1u);
        EXPECT_LE(est->method_agreement, 3u);
        for (const TempogramCandidate& c : est->candidates) EXPECT_EQ(c.selected, std::fabs(c.bpm - est->bpm) < 0.75f);

        // Handing over the 512-sample analysis the caller already has changes nothing.
        const auto frames = compute_magnitude_spectrogram(audio, 2048, 512);
        // The list handed over holds ten more candidates than top_k, yet the final list must still
        // match the one computed from the audio alone.
        auto base = multi_resolution::tempogram_at_hop(frames, 512, top_k + 10, 44100, 40, 240, 1, &options);
        ASSERT_TRUE(base);
        const NoveltyCurve novelty = multi_resolution::conditioned_novelty(frames, 44100, options);
        // The novelty and the estimate are locals that outlive the call below, which receives this
        // bundle by pointer.
        const multi_resolution::Hop512 known{novelty, *base};
        auto reused = multi_resolution::multi_resolution_tempogram(audio, 44100, s, &options, &known);
        ASSERT_TRUE(reused);
        EXPECT_EQ(reused->bpm, est->bpm);
        EXPECT_EQ(reused->confidence, est->confidence);
        EXPECT_EQ(reused->method_agreement, est->method_agreement);
        EXPECT_EQ(reused->candidates, est->candidates);
    }
}

}  // namespace
