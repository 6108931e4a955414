/*
 * Checks the octave folding of a tempo and its beats. A table of cases compares the folded tempo,
 * beat count, first beat, numbering and spacing with expected values, and a second test feeds in
 * tempos that cannot be folded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bpm-core/grid.hpp"

namespace {

using bpm_core::BeatGridEntry;
using bpm_core::velmora::grid::algorithm::fold_into_range;

// Each time is computed from the index, so the spacing stays even to float rounding.
std::vector<BeatGridEntry> beats_every(float period, int count, float first = 0.0f) {
    std::vector<BeatGridEntry> out;
    for (int i = 0; i < count; ++i) out.push_back({static_cast<std::uint64_t>(i), first + period * i, 0.8f});
    return out;
}

// A tempo outside the range asked for comes back inside it, with beats at its own spacing.
TEST(FoldIntoRange, TempoAndBeatsTakenByOctaves) {
    struct Case {
        const char* what;
        float bpm;
        float period;  // of the beats handed in
        int count;
        std::vector<float> downbeats;
        bpm_core::BpmRange range;
        float expected_bpm;
        std::size_t expected_beats;
        float expected_first;
    };
    // In the second case 200 exceeds 190 and halves to 100; the downbeat at 0.3 s is nearest beat
    // 1, so the odd beats stay and the first is at 0.3 s. In the first case eight beats gain seven
    // midpoints, making 15.
    const Case cases[] = {
        {"53.3 read by the analysis of a 107 BPM song", 53.3f, 60.0f / 53.3f, 8, {}, {70.0f, 180.0f}, 106.6f, 15, 0.0f},
        {"200 BPM keeps the beats of the downbeats' parity", 200.0f, 0.3f, 8, {0.3f}, {55.0f, 190.0f}, 100.0f, 4, 0.3f},
        {"without downbeats the first beat's parity", 200.0f, 0.3f, 8, {}, {55.0f, 190.0f}, 100.0f, 4, 0.0f},
        {"in range: unchanged", 120.0f, 0.5f, 8, {1.0f}, {70.0f, 180.0f}, 120.0f, 8, 0.0f},
        {"a range narrower than an octave: the nearest bound", 120.0f, 0.5f, 8, {}, {100.0f, 110.0f}, 110.0f, 8, 0.0f},
        {"four times too fast", 400.0f, 0.15f, 16, {}, {70.0f, 180.0f}, 100.0f, 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto folded = fold_into_range(c.bpm, beats_every(c.period, c.count), c.downbeats, c.range);
        EXPECT_NEAR(folded.bpm, c.expected_bpm, 1e-3f);
        // Fatal on a mismatch, so front() below is not reached with an empty list.
        ASSERT_EQ(folded.beats.size(), c.expected_beats);
        EXPECT_NEAR(folded.beats.front().time, c.expected_first, 1e-6f);
        for (std::size_t i = 0; i < folded.beats.size(); ++i) {
            EXPECT_EQ(folded.beats[i].index, i);
            // The clamped case is left out: its beats keep their 0.5 s spacing while 110 BPM would
            // mean about 0.545 s.
            if (i > 0 && c.expected_bpm != c.range.max) {
                EXPECT_NEAR(folded.beats[i].time - folded.beats[i - 1].time, 60.0f / folded.bpm, 0.02f * 60.0f / folded.bpm);
            }
        }
    }
}

TEST(FoldIntoRange, UnusableTempoLeftAlone) {
    for (float bpm : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto folded = fold_into_range(bpm, beats_every(0.5f, 4), {}, {70.0f, 180.0f});
        EXPECT_EQ(folded.beats.size(), 4u);
        // NaN never equals itself, so the tempo is compared for finite inputs only.
        if (std::isfinite(bpm)) {
            EXPECT_EQ(folded.bpm, bpm);
        }
    }
}

}  // namespace
