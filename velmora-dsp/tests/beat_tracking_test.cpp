#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "velmora-dsp/features/beat_tracking/beat_grid.hpp"
#include "velmora-dsp/features/beat_tracking/follow.hpp"
#include "velmora-dsp/features/beat_tracking/meter.hpp"
#include "velmora-dsp/features/beat_tracking/refinement.hpp"
#include "velmora-dsp/features/beat_tracking/strength.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::beat_tracking;
using time_signature::TimeSignature;

std::vector<float> even(float first, float step, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) out.push_back(first + step * static_cast<float>(i));
    return out;
}

TEST(BeatTracking, EmissionDistancesDecideTheBeats) {
    struct Case {
        std::vector<float> onsets;
        float bpm;
        std::vector<float> beats;
    };
    const Case cases[] = {
        {{1.25f}, 120.0f, {1.25f}},
        {{0.0f, 0.5f}, 120.0f, {0.0f, 0.5f}},
        {{0.0f, 0.75f}, 120.0f, {0.0f}},
        {{0.0f, 0.55f}, 120.0f, {0.0f, 0.5f}},  // on the grid, not on the onset
        {{0.0f, 0.56f}, 120.0f, {0.0f}},
        {{0.0f, 0.45f}, 120.0f, {0.0f, 0.5f}},
        {{0.0f, 0.2f}, 300.0f, {0.0f, 0.2f}},
    };
    for (const auto& c : cases) {
        auto beats = hmm::track_beats_hmm(c.onsets, c.bpm);
        ASSERT_TRUE(beats) << beats.error().describe();
        ASSERT_EQ(beats->size(), c.beats.size()) << c.onsets.back();
        for (std::size_t i = 0; i < c.beats.size(); ++i) EXPECT_NEAR((*beats)[i], c.beats[i], 1e-6f);
    }
}

TEST(BeatTracking, RejectsBadInput) {
    struct Case {
        float bpm;
        std::vector<float> onsets;
        const char* tracker;
        const char* grid;
    };
    const Case cases[] = {
        {0.0f, {0.0f}, "Invalid input: Invalid BPM estimate: 0.00 (must be > 0 and <= 300)",
         "Invalid input: Invalid BPM estimate: 0.00"},
        {300.5f, {0.0f}, "Invalid input: Invalid BPM estimate: 300.50 (must be > 0 and <= 300)",
         "Invalid input: Invalid BPM estimate: 300.50"},
        {NAN, {0.0f}, "Invalid input: Invalid BPM estimate: NaN (must be > 0 and <= 300)",
         "Invalid input: Invalid BPM estimate: NaN"},
        {120.0f, {}, "Invalid input: Cannot track beats: no onsets provided",
         "Invalid input: Cannot generate beat grid: no onsets provided"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hmm::track_beats_hmm(c.onsets, c.bpm).error().describe(), c.tracker);
        EXPECT_EQ(generate_beat_grid(c.bpm, c.onsets).error().describe(), c.grid);
    }
}

TEST(BeatTracking, LongTracksStillFindEveryBeat) {
    // The path scores underflow after a few hundred frames; the beats do not depend on them.
    const std::vector<float> onsets = even(0.3f, 0.5f, 1200);
    auto beats = hmm::track_beats_hmm(onsets, 120.0f);
    ASSERT_TRUE(beats);
    EXPECT_EQ(beats->size(), 1200u);
}

TEST(BeatGridTest, OutOfOrderOnsetsGiveTheSortedGrid) {
    std::vector<float> onsets = even(0.0f, 0.5f, 40);
    auto sorted = generate_beat_grid(120.0f, onsets);
    std::swap(onsets[3], onsets[17]);
    std::swap(onsets[0], onsets[39]);
    auto shuffled = generate_beat_grid(120.0f, onsets);
    ASSERT_TRUE(sorted && shuffled);
    EXPECT_EQ(sorted->grid, shuffled->grid);
    EXPECT_FLOAT_EQ(sorted->stability, 1.0f);
    EXPECT_EQ(sorted->grid.bars, sorted->grid.downbeats);
    EXPECT_EQ(sorted->grid.beats.size(), 40u);
}

TEST(BeatGridTest, VariableStretchIsRetracked) {
    // 10 s at 120 BPM, then 110 BPM: a grid of the first tempo meets almost none of the later
    // onsets; the beats follow the change and sit on every onset after it.
    std::vector<float> onsets = even(0.0f, 0.5f, 20);
    for (float t : even(10.0f, 60.0f / 110.0f, 19)) onsets.push_back(t);
    auto grid = generate_beat_grid(120.0f, onsets);
    ASSERT_TRUE(grid) << grid.error().describe();
    const auto& beats = grid->grid.beats;
    EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end()));
    auto has_beat_near = [&](float o) {
        return std::any_of(beats.begin(), beats.end(), [&](float b) { return std::fabs(b - o) < 0.02f; });
    };
    for (float o : even(10.0f + 6.0f * 60.0f / 110.0f, 60.0f / 110.0f, 12)) EXPECT_TRUE(has_beat_near(o)) << o;
    int fixed_grid_hits = 0;
    for (float o : even(10.0f + 4.0f * 60.0f / 110.0f, 60.0f / 110.0f, 14)) {
        if (std::fabs(std::remainder(o, 0.5f)) < 0.02f) ++fixed_grid_hits;
    }
    EXPECT_LE(fixed_grid_hits, 2);
    EXPECT_LT(grid->stability, 1.0f);
    EXPECT_GT(grid->stability, 0.8f);
}

TEST(BeatGridTest, FollowsTheOnsetsWhereAFixedGridDrifts) {
    // Onsets at 140 BPM with 20 ms of alternating jitter, tracked at the 1 BPM step below: the
    // fixed grid of the tracker loses them after a few bars, the followed beats keep every one.
    std::vector<float> onsets = even(0.3f, 60.0f / 140.0f, 96);
    for (std::size_t i = 0; i < onsets.size(); ++i) onsets[i] += i % 2 == 0 ? 0.01f : -0.01f;
    auto fixed = hmm::track_beats_hmm(onsets, 139.0f);
    ASSERT_TRUE(fixed);
    EXPECT_LT(fixed->size(), 60u);
    auto grid = generate_beat_grid(139.0f, onsets);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->grid.beats.size(), 96u);
    for (std::size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(grid->grid.beats[i], onsets[i], 0.015f) << i;
    EXPECT_NEAR(grid->bpm, 140.0f, 0.05f);
}

TEST(FollowBeats, BreaksLeadInsAndDoubleTime) {
    using follow::follow_beats;
    // Two bars without onsets in the middle: the beats go on through them in phase.
    std::vector<float> onsets = even(1.0f, 0.5f, 16);
    for (float t : even(13.0f, 0.5f, 16)) onsets.push_back(t);
    auto through = follow_beats(onsets, 120.0f);
    ASSERT_EQ(through.beats.size(), 42u);  // 0.0 to 20.5 s
    for (std::size_t i = 0; i < through.beats.size(); ++i) EXPECT_NEAR(through.beats[i], 0.5f * static_cast<float>(i), 0.002f);

    // Beats before the first onset reach back to the start of the stretch, not further.
    auto late = follow_beats(even(4.0f, 0.5f, 8), 120.0f, 2.6f);
    ASSERT_FALSE(late.beats.empty());
    EXPECT_NEAR(late.beats.front(), 3.0f, 0.002f);

    // Onsets on every beat at 72 BPM, and only now and then between them, read at 144 BPM: the
    // beats are those of 72 BPM. With as many onsets between the beats it stays at 144.
    std::vector<float> sparse = even(0.5f, 60.0f / 72.0f, 24);
    for (int i = 0; i < 24; i += 5) sparse.push_back(0.5f + (static_cast<float>(i) + 0.5f) * 60.0f / 72.0f);
    std::sort(sparse.begin(), sparse.end());
    auto halved = follow_beats(sparse, 144.0f);
    EXPECT_NEAR(halved.bpm, 72.0f, 0.05f);
    EXPECT_EQ(halved.beats.size(), 24u);
    auto eighths = follow_beats(even(0.5f, 30.0f / 72.0f, 48), 144.0f);
    EXPECT_NEAR(eighths.bpm, 144.0f, 0.05f);

    EXPECT_TRUE(follow_beats({}, 120.0f).beats.empty());
    EXPECT_EQ(follow_beats(std::vector<float>{2.0f}, 120.0f).beats, std::vector<float>{2.0f});
    EXPECT_TRUE(follow_beats(onsets, 0.0f).beats.empty());
}

TEST(FollowBeats, StrengthsTellTheBeatFromTheOffBeat) {
    using follow::follow_beats;
    // Eighth notes at 120 BPM with a few more onsets on the "and" than on the beat: counted, the
    // off-beats win; weighed (kick and snare on the beat strike harder), the beats do.
    std::vector<float> onsets = even(1.0f, 0.25f, 64);
    for (int bar = 0; bar < 4; ++bar) onsets.push_back(1.0f + 2.0f * static_cast<float>(bar) + 0.25f + 0.02f);
    std::sort(onsets.begin(), onsets.end());
    std::vector<float> strengths;
    for (float o : onsets) {
        const float beats = (o - 1.0f) / 0.5f;
        strengths.push_back(std::fabs(beats - std::round(beats)) < 0.01f ? 3.0f : 1.0f);
    }
    auto beat_phase = [](const std::vector<float>& beats) {
        float off = 0.0f;
        for (float b : beats) off += std::fabs(std::remainder(b - 1.0f, 0.5f));
        return off / static_cast<float>(beats.size());
    };
    EXPECT_GT(beat_phase(follow_beats(onsets, 120.0f).beats), 0.2f);
    const auto weighed = follow_beats(onsets, 120.0f, 0.0f, strengths);
    ASSERT_GE(weighed.beats.size(), 30u);
    EXPECT_LT(beat_phase(weighed.beats), 0.02f);
    EXPECT_NEAR(weighed.bpm, 120.0f, 0.1f);
    // Through the grid entry too, with the onsets handed over in another order.
    std::vector<float> reversed_onsets(onsets.rbegin(), onsets.rend()), reversed_strengths(strengths.rbegin(), strengths.rend());
    auto grid = generate_beat_grid(120.0f, reversed_onsets, reversed_strengths);
    ASSERT_TRUE(grid);
    EXPECT_LT(beat_phase(grid->grid.beats), 0.02f);
}

TEST(FollowBeats, StrengthCurveAndOnsetStrengths) {
    // A steady tone, then a louder one from frame 3, and a rise above 4 kHz only from frame 5:
    // the curve rises where the low part grows and ignores the top.
    const std::uint64_t bins = 1025;
    strength::StrengthCurve curve(bins, 2048, 44100);
    for (int f = 0; f < 8; ++f) {
        std::vector<float> frame(bins, 0.0f);
        frame[20] = f < 3 ? 0.1f : 0.5f;
        if (f >= 5) frame[600] = 1.0f;
        curve.add(frame);
    }
    const auto values = curve.take();
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[1], 0.0f);
    EXPECT_GT(values[3], 1.0f);
    EXPECT_EQ(values[5], 0.0f);
    // An onset takes the largest value within two frames of its own.
    const std::vector<std::uint64_t> positions{512, 512 * 7};
    EXPECT_EQ(strength::onset_strengths(positions, values, 512), (std::vector<float>{values[3], 0.0f}));
    EXPECT_TRUE(strength::onset_strengths(positions, {}, 512).empty());
}

TEST(FollowBeats, StrengthCurveFromTheAccentsValuesIsTheSame) {
    // Magnitudes of every kind (negative, zero, tiny, large, NaN) through the strength curve on
    // its own and fed the accent curves' compressed values: the same curve to the bit, also
    // when too few values are handed over and the curve computes them itself.
    for (const std::uint64_t bins : {std::uint64_t{1025}, std::uint64_t{64}}) {
        strength::StrengthCurve alone(bins, 2048, 44100), fed(bins, 2048, 44100);
        meter::AccentCurves accents(bins, 2048, 44100);
        for (int f = 0; f < 12; ++f) {
            std::vector<float> frame(bins);
            for (std::size_t b = 0; b < bins; ++b)
                frame[b] = std::sin(static_cast<float>(b * 7 + static_cast<std::size_t>(f) * 13)) * (f % 3 == 0 ? 1e-6f : 3.0f);
            frame[5] = f == 4 ? std::nanf("") : -1.0f;
            frame[9] = f == 6 ? 1e30f : 0.0f;
            alone.add(frame);
            accents.add(frame);
            const auto front = accents.compressed_front();
            fed.add(frame, bins == 64 ? front.first(10) : front);
        }
        const auto a = alone.take(), b = fed.take();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(std::bit_cast<std::uint32_t>(a[k]), std::bit_cast<std::uint32_t>(b[k])) << bins << " " << k;
    }
}

TEST(FollowBeats, StrengthPeaksStandOutOfTheirSurroundings) {
    // A ripple of 1 to 2 with strikes of 10 every 40 frames and a plateau of two equal values.
    std::vector<float> curve(200);
    for (std::size_t k = 0; k < curve.size(); ++k) curve[k] = 1.0f + static_cast<float>(k % 3) * 0.5f;
    for (std::size_t k = 20; k < curve.size(); k += 40) curve[k] = 10.0f;
    curve[120] = curve[121] = 8.0f;
    EXPECT_EQ(strength::strength_peaks(curve), (std::vector<std::uint64_t>{20, 60, 100, 120, 140, 180}));
    EXPECT_TRUE(strength::strength_peaks(std::vector<float>(50, 0.0f)).empty());
    EXPECT_TRUE(strength::strength_peaks(std::vector<float>(50, 1.0f)).empty());  // nothing stands out
}

TEST(FollowBeats, StrongOnsetsWinOverNearbyWeakOnes) {
    using follow::follow_beats;
    // A kick on every beat at 127 BPM and a softer bass note a sixteenth (118 ms) before each:
    // both lie within the matching tolerance of the beat, and the beats stay on the kicks from
    // the first one on.
    const float period = 60.0f / 127.0f;
    std::vector<float> onsets, strengths;
    for (int i = 0; i < 32; ++i) {
        const float beat = 0.4f + period * static_cast<float>(i);
        if (i > 0) {
            onsets.push_back(beat - 0.25f * period + 0.02f);
            strengths.push_back(1.0f);
        }
        onsets.push_back(beat);
        strengths.push_back(5.0f);
    }
    const auto followed = follow_beats(onsets, 127.0f, 0.0f, strengths);
    ASSERT_GE(followed.beats.size(), 32u);
    const auto first = std::lower_bound(followed.beats.begin(), followed.beats.end(), 0.3f);
    ASSERT_NE(first, followed.beats.end());
    for (auto it = first; it != followed.beats.end() && *it < 0.4f + 31.5f * period; ++it) {
        EXPECT_NEAR(std::remainder(*it - 0.4f, period), 0.0f, 0.005f) << *it;
    }
    EXPECT_NEAR(followed.bpm, 127.0f, 0.1f);
}

TEST(FollowBeats, FollowsASongThatSpeedsUpOrSlowsDown) {
    using follow::follow_beats;
    // A band that speeds up or slows down by a tenth over 96 beats, with an off-beat between
    // the beats half as strong: the beats stay on the onsets all the way, though the tempo at
    // either end is 5 % off the song's mean.
    for (const double ramp : {0.1, -0.1}) {
        SCOPED_TRACE(ramp);
        std::vector<float> onsets, strengths, beats;
        double t = 0.5;
        for (int b = 0; b < 96; ++b) {
            const double period = 60.0 / (100.0 * (1.0 + ramp * b / 95.0));
            const float jitter = 0.003f * static_cast<float>((b * 7) % 5 - 2);
            beats.push_back(static_cast<float>(t) + jitter);
            onsets.push_back(beats.back()), strengths.push_back(2.0f);
            onsets.push_back(static_cast<float>(t + 0.5 * period)), strengths.push_back(1.0f);
            t += period;
        }
        const float mean_bpm = static_cast<float>(60.0 * 95.0 / (beats.back() - beats.front()));
        const auto followed = follow_beats(onsets, mean_bpm, 0.0f, strengths);
        std::size_t on_onset = 0;
        for (float b : beats) {
            const auto near = std::min_element(followed.beats.begin(), followed.beats.end(),
                                               [&](float x, float y) { return std::fabs(x - b) < std::fabs(y - b); });
            on_onset += near != followed.beats.end() && std::fabs(*near - b) <= 0.02f;
        }
        EXPECT_EQ(on_onset, beats.size());
    }
}

TEST(FollowBeats, AFaintOnsetAtTheStartDoesNotSetTheTempo) {
    using follow::follow_beats;
    // The onsets and strengths of a rendered 156 BPM song (busy kicks, a syncopated synth bass,
    // two beats of pickup from 0 s): the kick or snare on a beat is often weaker than a bass note
    // on the "a" or a kick on the "and", and the song starts with faint onsets 50-230 ms after
    // its first beat. Anchored on the first of them, the first line through the beats met was 4 %
    // short, and the walk went on meeting off-beat notes at that tempo: 0.6 s early after 50
    // beats, 161 BPM.
    struct Onset {
        float time, strength;
    };
    const Onset heard[] = {
        {0.0522f, 88.0f}, {0.1103f, 91.0f}, {0.1683f, 85.0f}, {0.2264f, 88.0f}, {0.3889f, 631.0f}, {0.5166f, 92.0f},
        {0.7605f, 598.0f}, {1.0623f, 373.0f}, {1.1552f, 141.0f}, {1.3410f, 313.0f}, {1.4454f, 413.0f}, {1.5499f, 141.0f},
        {1.7473f, 254.0f}, {1.9215f, 310.0f}, {2.1304f, 216.0f}, {2.3162f, 338.0f}, {2.5948f, 381.0f}, {2.6993f, 165.0f},
        {2.8851f, 413.0f}, {2.9780f, 302.0f}, {3.0824f, 158.0f}, {3.2798f, 281.0f}, {3.4656f, 426.0f}, {3.6746f, 216.0f},
        {3.8487f, 265.0f}, {4.0461f, 192.0f}, {4.2202f, 288.0f}, {4.4292f, 291.0f}, {4.6034f, 268.0f}, {4.7195f, 304.0f},
        {4.9981f, 456.0f}, {5.2883f, 293.0f}, {5.3928f, 188.0f}, {5.6715f, 326.0f}, {5.7760f, 167.0f}, {5.9617f, 412.0f},
        {6.1591f, 276.0f}, {6.4493f, 328.0f}, {6.5422f, 229.0f}, {6.7396f, 316.0f}, {6.9254f, 361.0f}, {7.2040f, 286.0f},
        {7.3085f, 213.0f}, {7.4942f, 394.0f}, {7.6103f, 350.0f}, {7.7032f, 210.0f}, {7.9006f, 281.0f}, {8.0747f, 335.0f},
        {8.2721f, 319.0f}, {8.4695f, 338.0f}, {8.7597f, 282.0f}, {8.8410f, 214.0f}, {9.0384f, 360.0f}, {9.2357f, 268.0f},
        {9.5144f, 327.0f}, {9.6189f, 172.0f}, {9.8046f, 258.0f}, {10.0020f, 470.0f}, {10.2922f, 358.0f}, {10.3851f, 140.0f},
        {10.5709f, 430.0f}, {10.6870f, 290.0f}, {10.7683f, 259.0f}, {10.9656f, 305.0f}, {11.1630f, 289.0f}, {11.3488f, 195.0f},
        {11.5345f, 283.0f}, {11.5810f, 91.0f}, {11.8248f, 303.0f}, {11.9293f, 150.0f}, {12.1150f, 384.0f}, {12.3008f, 329.0f},
        {12.4981f, 80.0f}, {12.6026f, 356.0f}, {12.6955f, 163.0f}, {12.8929f, 317.0f}, {13.0786f, 410.0f}, {13.3805f, 423.0f},
        {13.4618f, 158.0f}, {13.6475f, 312.0f}, {13.7056f, 100.0f}, {13.8449f, 280.0f}, {14.1468f, 357.0f}, {14.2396f, 119.0f},
        {14.4370f, 371.0f}, {14.6228f, 297.0f}, {14.9130f, 435.0f}, {15.0059f, 143.0f}, {15.1917f, 392.0f}, {15.2961f, 316.0f},
        {15.3774f, 172.0f}, {15.5980f, 291.0f}, {15.7025f, 76.0f}, {15.7722f, 331.0f}, {15.9695f, 261.0f}, {16.1553f, 246.0f},
        {16.4455f, 285.0f}, {16.5384f, 162.0f}, {16.7242f, 283.0f}, {16.9215f, 301.0f}, {17.2234f, 444.0f}, {17.3047f, 152.0f},
        {17.5020f, 245.0f}, {17.6994f, 348.0f}, {17.9897f, 409.0f}, {18.0825f, 154.0f}, {18.2683f, 375.0f}, {18.4657f, 436.0f},
        {18.7559f, 296.0f}, {18.8488f, 228.0f}, {19.0462f, 336.0f},
    };
    std::vector<float> onsets, strengths;
    for (const Onset& o : heard) onsets.push_back(o.time), strengths.push_back(o.strength);
    const float period = 60.0f / 156.0f;
    const auto followed = follow_beats(onsets, 156.0f, 0.0f, strengths);
    EXPECT_NEAR(followed.bpm, 156.0f, 0.15f);
    ASSERT_EQ(followed.beats.size(), 50u);
    for (std::size_t i = 0; i < followed.beats.size(); ++i)
        EXPECT_NEAR(followed.beats[i], period * static_cast<float>(i), 0.02f) << i;
}

TEST(FollowBeats, TempoOverAReanchoredBreak) {
    using follow::follow_beats;
    // 110 BPM, two bars of silence, then the song goes on a little off its old phase: the walk
    // takes the new phase, and the tempo is that of each stretch, not a line across both.
    const float period = 60.0f / 110.0f;
    std::vector<float> onsets = even(0.0f, period, 20);
    for (float t : even(28.0f * period + 0.12f, period, 20)) onsets.push_back(t);
    const auto followed = follow_beats(onsets, 110.0f);
    EXPECT_NEAR(followed.bpm, 110.0f, 0.2f);
    EXPECT_NEAR(followed.beats.back(), onsets.back(), 0.01f);
}

TEST(FollowBeats, OffbeatRatioTellsAlternatingDrumsFromHats) {
    // 85 BPM at 44100 Hz and hop 512 is a period of 60.8 frames. Strikes on its beats, and
    // half-way between them either as hard (a 170 BPM beat) or a fifth as hard (hi-hats).
    const double period = 44100.0 * 60.0 / (85.0 * 512.0);
    auto curve_with = [&](float between) {
        std::vector<float> curve(1200, 0.1f);
        for (double b = 5.0; b + period / 2 < 1200.0; b += period) {
            curve[static_cast<std::size_t>(std::lround(b))] = 10.0f;
            curve[static_cast<std::size_t>(std::lround(b + period / 2))] = between;
        }
        return curve;
    };
    EXPECT_GT(strength::offbeat_ratio(curve_with(9.0f), 44100, 512, 85.0f), 0.8f);
    EXPECT_LT(strength::offbeat_ratio(curve_with(2.0f), 44100, 512, 85.0f), 0.3f);
    // Too short for four beats, or silent: no judgement (1).
    EXPECT_EQ(strength::offbeat_ratio(std::vector<float>(100, 1.0f), 44100, 512, 85.0f), 1.0f);
    EXPECT_EQ(strength::offbeat_ratio(std::vector<float>(1200, 0.0f), 44100, 512, 85.0f), 1.0f);
}

TEST(TempoVariation, WindowsAndVariability) {
    auto short_list = tempo_variation::detect_tempo_variation(std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f}, 120.0f);
    ASSERT_TRUE(short_list);
    EXPECT_EQ(*short_list, (std::vector<tempo_variation::TempoSegment>{{0.0f, 1.5f, false}}));

    auto twenty = tempo_variation::detect_tempo_variation(even(0.0f, 0.5f, 20), 120.0f);
    ASSERT_TRUE(twenty);
    const std::vector<tempo_variation::TempoSegment> expected{
        {0.0f, 4.0f, false}, {2.0f, 6.0f, false}, {4.0f, 8.0f, false}, {6.0f, 9.5f, false}, {8.0f, 9.5f, false}};
    EXPECT_EQ(*twenty, expected);

    auto from_intervals = [](std::vector<float> gaps) {
        std::vector<float> beats{0.0f};
        // Repeat the pattern so that the track spans more than 2 s.
        for (int r = 0; r < 3; ++r) {
            for (float g : gaps) beats.push_back(beats.back() + g);
        }
        return tempo_variation::detect_tempo_variation(beats, 120.0f)->front().is_variable;
    };
    EXPECT_TRUE(from_intervals({0.4f, 0.6f, 0.4f, 0.6f}));
    EXPECT_FALSE(from_intervals({0.45f, 0.55f, 0.45f, 0.55f}));

    EXPECT_EQ(tempo_variation::detect_tempo_variation(even(0.0f, 0.5f, 8), 0.0f).error().describe(),
              "Invalid input: Invalid nominal BPM: 0.00");
    EXPECT_EQ(tempo_variation::detect_tempo_variation({}, 0.0f)->front(), (tempo_variation::TempoSegment{0, 0, false}));
}

TEST(Bayesian, MovesToTheGridTempoOrStays) {
    bayesian::BayesianTempoTracker tracker{118.0f};
    EXPECT_EQ(*bayesian::bayesian_tempo_update(tracker, even(0.25f, 0.5f, 12)), 120.0f);
    EXPECT_EQ(tracker.current_bpm, 120.0f);
    for (float far : {200.0f, 50.0f}) {
        bayesian::BayesianTempoTracker t{far};
        EXPECT_EQ(*bayesian::bayesian_tempo_update(t, even(0.0f, 0.5f, 12)), far);
    }
    bayesian::BayesianTempoTracker bad{400.0f};
    EXPECT_EQ(bayesian::bayesian_tempo_update(bad, even(0.0f, 0.5f, 4)).error().describe(),
              "Invalid input: Invalid current BPM: 400.00");
    EXPECT_EQ(bad.current_bpm, 400.0f);
    EXPECT_EQ(bayesian::bayesian_tempo_update(bad, {}).error().describe(),
              "Invalid input: Cannot update: no onsets provided");
}

TEST(TimeSignatureTest, Choices) {
    using time_signature::detect_time_signature;
    EXPECT_EQ(*detect_time_signature(std::vector<float>{0, 0.1f, 0.9f, 1.0f, 2.5f, 2.6f, 4.0f}, 120.0f), TimeSignature::FourFour);
    EXPECT_EQ(*detect_time_signature(even(0.0f, 0.5f, 8), 120.0f), TimeSignature::SixEight);
    EXPECT_EQ(*detect_time_signature(std::vector<float>(8, 1.0f), 120.0f), TimeSignature::FourFour);
    EXPECT_EQ(*detect_time_signature(std::vector<float>{0, 0, 0, 0, 0, 1, 2, 3}, 120.0f), TimeSignature::SixEight);
    EXPECT_EQ(detect_time_signature(even(0.0f, 0.5f, 8), NAN).error().describe(),
              "Invalid input: Invalid BPM for time signature detection: NaN");
    EXPECT_EQ(time_signature::display(TimeSignature::ThreeFour), "3/4");
}

TEST(Downbeats, BarLines) {
    const std::vector<float> beats = even(0.0f, 0.5f, 9);
    EXPECT_EQ(*detect_downbeats(beats, 120.0f, TimeSignature::FourFour), (std::vector<float>{0.0f, 2.0f, 4.0f}));
    EXPECT_EQ(*detect_downbeats(beats, 120.0f, TimeSignature::ThreeFour), (std::vector<float>{0.0f, 1.5f, 3.0f}));
    std::vector<float> gap = beats;
    gap.erase(gap.begin() + 4);  // no beat at 2 s
    EXPECT_EQ(*detect_downbeats(gap, 120.0f, TimeSignature::FourFour), (std::vector<float>{0.0f}));
    EXPECT_TRUE(detect_downbeats({}, -1.0f, TimeSignature::FourFour)->empty());
    EXPECT_EQ(detect_downbeats(beats, 0.0f, TimeSignature::FourFour).error().describe(),
              "Invalid input: Invalid BPM for downbeat detection: 0.00");
}

TEST(Stability, CoefficientOfVariation) {
    EXPECT_FLOAT_EQ(*compute_grid_stability(even(0.0f, 0.5f, 10), 120.0f), 1.0f);
    EXPECT_NEAR(*compute_grid_stability(std::vector<float>{0.0f, 0.4f, 1.0f, 1.4f, 2.0f}, 120.0f), 1.0f / 1.2f, 1e-5f);
    EXPECT_EQ(*compute_grid_stability(std::vector<float>{1.0f}, 120.0f), 0.0f);
    EXPECT_EQ(*compute_grid_stability(std::vector<float>{1.0f, 1.0f, 1.0f}, 120.0f), 0.0f);
    EXPECT_EQ(compute_grid_stability(even(0.0f, 0.5f, 3), 0.0f).error().describe(),
              "Invalid input: Invalid BPM for stability calculation: 0.00");
}

}  // namespace
