/*
 * Feeds lists of onset positions from four detectors to a weighted vote and checks the merged
 * candidates. Votes are put in time order and joined while each lies within the tolerance of the
 * one before; a cluster reports its mean position, the sum of its votes' weights and the number of
 * different detectors. The tolerance is given in milliseconds and converted to samples at the
 * given rate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velmora-dsp/features/onset/consensus.hpp"

namespace {

using namespace velmora_dsp::features::onset::consensus;
using Positions = std::vector<std::uint64_t>;

// The weights sum to 1, so one vote from each detector yields a confidence of exactly 1.
const std::array<float, 4> equal_weights{0.25f, 0.25f, 0.25f, 0.25f};

struct Expect {
    std::uint64_t position;
    float confidence;
    std::uint32_t methods;
};

void expect_candidates(const std::vector<OnsetCandidate>& got, const std::vector<Expect>& want, std::uint32_t rate) {
    // A wrong size ends only this helper, before any index could run past the shorter list; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].sample_position, want[i].position) << i;
        EXPECT_FLOAT_EQ(got[i].confidence, want[i].confidence) << i;
        EXPECT_EQ(got[i].method_count, want[i].methods) << i;
        EXPECT_FLOAT_EQ(got[i].time_seconds, static_cast<float>(want[i].position) / static_cast<float>(rate)) << i;
    }
}

TEST(OnsetVote, Table) {
    struct Case {
        const char* name;
        OnsetLists lists;
        std::array<float, 4> weights;
        std::uint32_t tolerance_ms;
        std::uint32_t rate;
        std::vector<Expect> expected;
    };
    // At 44100 Hz, 50 ms is 2205 samples. A detector voting twice adds its weight twice but counts
    // as one method: 1000 and 1100 give position 1050, confidence 0.5 and one method. Empty lists
    // are valid input and yield no candidates.
    const std::vector<Case> cases{
        {"empty", {}, equal_weights, 50, 44100, {}},
        {"all four agree", {{5000}, {5000}, {5000}, {5000}}, equal_weights, 50, 44100, {{5000, 1.0f, 4}}},
        {"energy flux alone", {{5000}, {}, {}, {}}, equal_weights, 50, 44100, {{5000, 0.25f, 1}}},
        // 2000 joins through 1000, then 3000 through 2000 (tolerance 1500 samples at 1000 Hz).
        {"chaining", {{1000, 3000}, {2000}, {}, {}}, equal_weights, 1500, 1000, {{2000, 0.75f, 2}}},
        {"one detector twice", {{1000, 1100}, {}, {}, {}}, equal_weights, 50, 44100, {{1050, 0.5f, 1}}},
        {"zero weights", {{1000}, {9000}, {}, {}}, {0.0f, 0.0f, 0.0f, 0.0f}, 50, 44100, {{1000, 0.0f, 1}, {9000, 0.0f, 1}}},
        // 1 ms at 500 Hz truncates to 0 samples: only identical positions cluster.
        {"zero-sample tolerance", {{100, 101}, {100}, {}, {}}, equal_weights, 1, 500, {{100, 0.5f, 2}, {101, 0.25f, 1}}},
        // Highest confidence first; equal confidences in time order of their first member.
        {"ordering", {{100000, 200000, 300000}, {300000}, {}, {50000}}, equal_weights, 50, 44100,
         {{300000, 0.5f, 2}, {50000, 0.25f, 1}, {100000, 0.25f, 1}, {200000, 0.25f, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = vote_onsets(c.lists, c.weights, c.tolerance_ms, c.rate);
        ASSERT_TRUE(got) << got.error().describe();
        expect_candidates(*got, c.expected, c.rate);
    }
}

TEST(OnsetVote, ClustersChainAndBreakOnGaps) {
    // Sorted votes 0, 1000, 1900, 2100 chain into one cluster; 3200 is 1100 past its last member.
    OnsetLists lists{{0, 1000, 2100, 3200}, {1900}, {}, {}};
    // 1000 ms at 1000 Hz is 1000 samples, and the first gap is exactly that wide, so the limit is
    // inclusive. The larger cluster comes first because its four votes give it the higher
    // confidence.
    auto got = vote_onsets(lists, equal_weights, 1000, 1000);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].sample_position, (0u + 1000u + 1900u + 2100u) / 4u);
    EXPECT_EQ((*got)[0].method_count, 2u);
    EXPECT_EQ((*got)[1].sample_position, 3200u);
}

TEST(OnsetVote, LongTracksClusterInSixtyFourBits) {
    // Cut to 32 bits, this position would become 7 and the mean 57, so a narrowing anywhere in the
    // clustering shows up.
    const std::uint64_t far = (std::uint64_t{1} << 33) + 7;
    auto got = vote_onsets({{far}, {far + 100}, {}, {}}, equal_weights, 50, 44100);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].sample_position, far + 50);
    EXPECT_EQ((*got)[0].method_count, 2u);
}

TEST(OnsetVote, Errors) {
    EXPECT_EQ(vote_onsets({}, equal_weights, 50, 0).error().describe(), "Invalid input: Sample rate must be > 0");
    EXPECT_EQ(vote_onsets({}, equal_weights, 0, 44100).error().describe(), "Invalid input: Tolerance must be > 0");
    // One negative weight is enough for rejection, even with the others positive and no onsets to
    // vote on.
    EXPECT_EQ(vote_onsets({}, {0.25f, -0.1f, 0.25f, 0.25f}, 50, 44100).error().describe(),
              "Invalid input: Weights must be non-negative");
}

}  // namespace
