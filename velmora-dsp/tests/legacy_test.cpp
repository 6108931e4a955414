/*
 * Pins the legacy tempo path, which works from onset positions counted in samples. Autocorrelation
 * and a comb filter each turn the onsets into BPM candidates, the merge combines and ranks the two
 * lists, and a final selection picks one tempo and may scale its confidence with guardrails. The
 * first tests cover the two estimators alone, the next ones the merge and its ranking rule, and
 * the last one the selection and the complete chain. Expected values are small worked examples, so
 * a changed constant shows up as a changed number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "velmora-dsp/features/period/autocorrelation.hpp"
#include "velmora-dsp/features/period/candidate_filter.hpp"
#include "velmora-dsp/features/period/comb_filter.hpp"
#include "velmora-dsp/features/period/legacy.hpp"
#include "velmora-dsp/stable_sort.hpp"

#include <limits>

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::period;
using autocorrelation::estimate_bpm_from_autocorrelation;
using autocorrelation::find_autocorrelation_peaks;
using candidate_filter::merge_bpm_candidates;
using candidate_filter::ranks_before;
using comb_filter::estimate_bpm_from_comb_filter;

using Onsets = std::vector<std::uint64_t>;

// At 1000 Hz these lie half a second apart, which is 120 BPM.
const Onsets half_second_onsets{0, 500, 1000, 1500, 2000};

TEST(CombFilter, ScoresTheWorkedGrid) {
    auto out = estimate_bpm_from_comb_filter(half_second_onsets, 1000, 100.0f, 140.0f, 10.0f);
    ASSERT_TRUE(out) << out.error().describe();
    // The scores read as grid points that meet an onset over grid points laid out. At 110 BPM the
    // period is 545 samples: 0 and 545 fall near onsets, 1091, 1636 and 2182 do not, so 2 / 5 =
    // 0.4. The list is ordered by score, not by tempo.
    const std::vector<std::pair<float, float>> expected{
        {120.0f, 1.0f}, {110.0f, 0.4f}, {130.0f, 1.0f / 3.0f}, {100.0f, 0.2f}, {140.0f, 1.0f / 6.0f}};
    ASSERT_EQ(out->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*out)[i].bpm, expected[i].first) << i;
        EXPECT_NEAR((*out)[i].confidence, expected[i].second, 1e-6) << i;
    }
}

TEST(CombFilter, EdgeCases) {
    // Duplicates are harmless: the earliest of equal distances is taken.
    auto dup = estimate_bpm_from_comb_filter(Onsets{0, 0, 500, 500, 1000}, 1000, 100.0f, 140.0f, 10.0f);
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->front().bpm, 120.0f);
    // One onset: empty, no error.
    auto one = estimate_bpm_from_comb_filter(Onsets{700}, 1000, 100.0f, 140.0f, 10.0f);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->empty());
    // A sample rate of 1 Hz gives a period below one sample at 120 BPM.
    auto tiny = estimate_bpm_from_comb_filter(Onsets{0, 1}, 1, 120.0f, 130.0f, 1.0f);
    ASSERT_FALSE(tiny);
    // The period is 60 * 1 / 120 = 0.5 samples, which is an error rather than a skipped tempo.
    EXPECT_EQ(tiny.error().describe(), "Numerical error: Invalid period: 0.50 samples for BPM 120.00");
}

TEST(LegacyEstimators, ErrorTexts) {
    struct Case {
        std::vector<std::uint64_t> onsets;
        std::uint32_t rate;
        std::uint64_t hop;
        float min, max, resolution;
        const char* autocorr;
        const char* comb;
    };
    // A null text leaves that estimator unchecked for the row: the comb filter takes no hop size
    // and the autocorrelation no resolution. In the last row both onsets fall into the first
    // 512-sample hop, which leaves no lag to measure.
    const Case cases[] = {
        {{}, 1000, 10, 60, 200, 1, "Invalid input: Empty onset list", "Invalid input: Empty onset list"},
        {{0, 500}, 0, 10, 60, 200, 1, "Invalid input: Invalid sample rate: 0", "Invalid input: Invalid sample rate: 0"},
        {{0, 500}, 1000, 0, 60, 200, 1, "Invalid input: Invalid hop size: 0", nullptr},
        {{0, 500}, 1000, 10, 120, 120, 1, "Invalid input: Invalid BPM range: [120.0, 120.0]",
         "Invalid input: Invalid BPM range: [120.0, 120.0]"},
        {{0, 500}, 1000, 10, 60, 200, 0, nullptr, "Invalid input: Invalid BPM resolution: 0.00"},
        {{0, 100}, 44100, 512, 60, 200, 1, "Processing error: Signal too short for autocorrelation", nullptr},
    };
    for (const Case& c : cases) {
        auto ac = estimate_bpm_from_autocorrelation(c.onsets, c.rate, c.hop, c.min, c.max);
        if (c.autocorr) {
            ASSERT_FALSE(ac) << c.autocorr;
            EXPECT_EQ(ac.error().describe(), c.autocorr);
        }
        auto comb = estimate_bpm_from_comb_filter(c.onsets, c.rate, c.min, c.max, c.resolution);
        if (c.comb) {
            ASSERT_FALSE(comb) << c.comb;
            EXPECT_EQ(comb.error().describe(), c.comb);
        }
    }
}

TEST(Autocorrelation, FindsTheWorkedPeak) {
    auto out = estimate_bpm_from_autocorrelation(half_second_onsets, 1000, 10, 60.0f, 200.0f);
    ASSERT_TRUE(out) << out.error().describe();
    ASSERT_EQ(out->size(), 1u);
    // A hop of 10 at 1000 Hz gives 100 frames a second, so onsets 50 frames apart mean 60 * 100 /
    // 50 = 120 BPM. Four of the five onsets have a partner at that lag, hence 0.8.
    EXPECT_NEAR((*out)[0].bpm, 120.0f, 1e-4);
    EXPECT_NEAR((*out)[0].confidence, 0.8f, 1e-5);
    auto one = estimate_bpm_from_autocorrelation(Onsets{1234}, 1000, 10, 60.0f, 200.0f);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->empty());
}

TEST(Autocorrelation, PeaksNeedProminenceAndNeverSitAtTheEnds) {
    const std::vector<float> values{5.0f, 1.0f, 3.0f, 1.0f, 1.5f, 1.2f, 4.0f, 0.0f, 9.0f};
    // 3.0 stands 2 above its neighbours (>= 0.9), 1.5 only 0.3, 4.0 by 4; the ends never count.
    const auto peaks = find_autocorrelation_peaks(values, 30);
    ASSERT_EQ(peaks.size(), 2u);
    // The second argument is the lag of the first value, so 4.0 at index 6 becomes lag 36. Peaks
    // come back by height, not by lag.
    EXPECT_EQ(peaks[0], (autocorrelation::AutocorrelationPeak{36, 4.0f}));
    EXPECT_EQ(peaks[1], (autocorrelation::AutocorrelationPeak{32, 3.0f}));
    // A flat run has no peak, even though nothing in it stands lower than its neighbours.
    EXPECT_TRUE(find_autocorrelation_peaks(std::vector<float>{0.0f, 0.0f, 0.0f}, 0).empty());
}

TEST(CandidateMerge, WorkedExamples) {
    {
        // The comb filter's 120 BPM pulls the 240 BPM reading down an octave, so the two become
        // one candidate backed by both methods.
        auto out = merge_bpm_candidates({{240.0f, 0.9f}}, {{120.0f, 0.8f}}, 50.0f);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].bpm, 120.0f);
        EXPECT_NEAR(out[0].confidence, 2.1f, 1e-5);
        EXPECT_EQ(out[0].method_agreement, 2u);
    }
    {
        auto out = merge_bpm_candidates({{100.0f, 0.8f}}, {{125.0f, 0.9f}}, 50.0f);
        // 100 and 125 BPM are neither close nor an octave apart, so both survive, and the score
        // decides their order.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].bpm, 125.0f);
        EXPECT_NEAR(out[0].confidence, 0.882f, 1e-5);
        EXPECT_EQ(out[1].bpm, 100.0f);
        EXPECT_NEAR(out[1].confidence, 0.56f, 1e-6);
    }
    {
        // None of the first five is in range: the 120 BPM estimate is doubled and wins.
        auto out = merge_bpm_candidates({{200.0f, 0.9f}, {210.0f, 0.8f}, {220.0f, 0.7f}, {230.0f, 0.6f},
                                         {240.0f, 0.5f}, {120.0f, 0.4f}},
                                        {}, 50.0f);
        ASSERT_EQ(out.size(), 6u);
        EXPECT_EQ(out[0].bpm, 120.0f);
        EXPECT_NEAR(out[0].confidence, 0.8f, 1e-6);
    }
    // An empty comb list leaves the autocorrelation uncorrected and the disagreement flag clear.
    auto alone = merge_bpm_candidates({{240.0f, 0.9f}}, {}, 50.0f);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].bpm, 240.0f);
    EXPECT_NEAR(alone[0].confidence, 0.9f, 1e-6);
    EXPECT_TRUE(merge_bpm_candidates({}, {}, 50.0f).empty());
}

TEST(CandidateMerge, RankingWindowPrefersTheReasonableRange) {
    // Tempos outside the reasonable range compete at half their score. 200 BPM at 1.2 counts as
    // 0.6, too small a lead over 0.5 to go first, while 2.2 counts as 1.1 and does.
    const BpmEstimate in_range{100.0f, 0.5f, 1};
    EXPECT_TRUE(ranks_before(in_range, {200.0f, 1.2f, 1}));
    EXPECT_FALSE(ranks_before({200.0f, 1.2f, 1}, in_range));
    EXPECT_TRUE(ranks_before({200.0f, 2.2f, 1}, in_range));
    // Equal scores: the larger agreement first.
    EXPECT_TRUE(ranks_before({120.0f, 0.5f, 3}, {121.0f, 0.5f, 2}));
    // The same pair in reverse must give false, since a sort needs an order that does not
    // contradict itself.
    EXPECT_FALSE(ranks_before({121.0f, 0.5f, 2}, {120.0f, 0.5f, 3}));
}

TEST(CandidateMerge, WindowReordersAgainstTheScores) {
    // 200 BPM at 1.5 (adjusted 0.75) and 100 BPM at 0.3 lie within the window: the in-range one
    // goes first; 150 BPM at 0.9 beats both.
    std::vector<BpmEstimate> list{{200.0f, 1.5f, 1}, {100.0f, 0.3f, 1}, {150.0f, 0.9f, 1}};
    velmora_dsp::stable_sort_by(list, ranks_before);
    EXPECT_EQ(list[0].bpm, 150.0f);
    EXPECT_EQ(list[1].bpm, 100.0f);
    EXPECT_EQ(list[2].bpm, 200.0f);
}

TEST(LegacyEstimate, GuardrailsAndPromotion) {
    const LegacyGuardrails defaults{};
    {
        auto out = select_legacy_estimate({{240.0f, 0.9f}}, {{120.0f, 0.8f}}, defaults);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bpm, 120.0f);
        // The merged confidence of 2.1 times the guardrail factor of 1.3.
        EXPECT_NEAR(out->confidence, 2.73f, 1e-5);
    }
    {
        auto plain = select_legacy_estimate({{100.0f, 0.8f}}, {{125.0f, 0.9f}}, std::nullopt);
        ASSERT_TRUE(plain);
        // The merge ranks 125 BPM first with 0.882, yet the selection settles on 100 BPM. It does
        // so with and without guardrails, which here change only the confidence: 0.56 * 1.3 =
        // 0.728.
        EXPECT_EQ(plain->bpm, 100.0f);
        EXPECT_NEAR(plain->confidence, 0.56f, 1e-6);
        auto guarded = select_legacy_estimate({{100.0f, 0.8f}}, {{125.0f, 0.9f}}, defaults);
        ASSERT_TRUE(guarded);
        EXPECT_EQ(guarded->bpm, 100.0f);
        EXPECT_NEAR(guarded->confidence, 0.728f, 1e-6);
    }
    {
        // Reversed bounds and negative or non-finite multipliers.
        LegacyGuardrails odd{168.0f, 72.0f, 100.0f, 90.0f, 1.3f, -1.0f, std::numeric_limits<float>::infinity()};
        auto out = select_legacy_estimate({{100.0f, 0.8f}}, {{125.0f, 0.9f}}, odd);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bpm, 100.0f);
        // Reversed bounds work as if swapped, so 100 BPM still counts as inside 72 to 168 and gets
        // the factor 1.3.
        EXPECT_NEAR(out->confidence, 0.728f, 1e-6);
        auto outside = select_legacy_estimate({{230.0f, 0.8f}}, {}, odd);
        ASSERT_TRUE(outside);
        // 230 BPM lies outside both ranges, and its confidence becomes 0 instead of negative or
        // infinite.
        EXPECT_EQ(outside->confidence, 0.0f);
    }
    EXPECT_FALSE(select_legacy_estimate({}, {}, defaults));
    auto one = estimate_bpm(Onsets{5000}, 44100, 512, 40.0f, 240.0f, 1.0f, defaults);
    ASSERT_TRUE(one);
    // Two levels to check: the call succeeds, but the optional inside is empty because one onset
    // has no interval. An empty onset list, below, is an error instead.
    EXPECT_FALSE(*one);
    auto empty = estimate_bpm(Onsets{}, 44100, 512, 40.0f, 240.0f, 1.0f, defaults);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().describe(), "Invalid input: Empty onset list");
}

}  // namespace
