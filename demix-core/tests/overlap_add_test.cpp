/*
 * Pins the arithmetic that splits a song into overlapping segments and joins the model's outputs
 * again, without loading a model. Hops, counts, window and progress fractions are checked against
 * fixed numbers. The streaming overlap-add, called in the order new_overlap_add,
 * accumulate_segment for each segment, finish_overlap_add, is compared with a plain version that
 * keeps whole-length weights. Further tests cover the choice of output rows, the finished stem
 * buffers with their levels, and the mapping of names to stem kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "demix-core/separation/runner.hpp"
#include "demix-core/separation/runtime/normalization.hpp"
#include "demix-core/separation/runtime/output.hpp"

namespace {

using namespace demix_core::separation;
using namespace demix_core::separation::runtime;

SeparationOptions with_token() {
    SeparationOptions o;
    o.cancel = sync_core::new_cancel_token();
    return o;
}

TEST(SegmentPlan, HopAndCountPerOverlap) {
    constexpr std::uint64_t L = htdemucs_segment_samples, H = htdemucs_hop_samples;
    struct Case {
        std::uint8_t overlap;
        std::uint64_t frames;
        std::uint64_t hop, count;
    };
    const Case cases[] = {
        {0, 0, 257985, 1},           {0, 1, 257985, 1},           {0, L, 257985, 2},
        {0, L + 1, 257985, 2},       {0, 44100 * 20, 257985, 4},  {1, L + 1, 171990, 3},
        {1, 44100 * 20, 171990, 6},  {2, L + 1, 85995, 5},        {7, 44100 * 20, 85995, 11},
        {255, 85995, 85995, 1},
    };
    for (const auto& c : cases) {
        // Overlap 0 uses the model's hop, 1 half a segment, 2 and above a quarter: with L = 343980
        // that is 257985, 171990 and 85995.
        const std::uint64_t hop = segment_hop(L, H, c.overlap);
        EXPECT_EQ(hop, c.hop) << int(c.overlap);
        // The count is frames divided by hop, rounded up and at least 1: 882000 / 257985 is 3.42,
        // giving 4, and 0 frames still give 1. Exactly L frames need two segments, since the
        // second start, 257985, still lies inside the song.
        EXPECT_EQ(segment_count(c.frames, hop), c.count) << int(c.overlap) << " " << c.frames;
    }
    // A zero hop becomes 1; a hop beyond the segment is pulled back to it.
    EXPECT_EQ(segment_hop(2, 0, 0), 1u);
    // The floor of 1 comes after the limit to the segment, so an empty segment does not give a hop
    // of 0.
    EXPECT_EQ(segment_hop(0, 5, 0), 1u);
    EXPECT_EQ(segment_hop(10, 99, 0), 10u);
    // A quarter of 3 rounds down to 0 and is raised to 1.
    EXPECT_EQ(segment_hop(3, 5, 2), 1u);
}

TEST(SegmentPlan, ProgressFractions) {
    struct Case {
        std::uint64_t count;
        std::vector<float> fractions;
    };
    const Case cases[] = {
        {1, {0.86f}},
        {2, {0.63f, 0.86f}},
        {4, {0.515f, 0.63f, 0.745f, 0.86f}},
    };
    // The values follow 0.40 + 0.46 * i / count: segment 2 of 4 gives 0.63, and the last segment
    // lands on 0.86 whatever the count.
    for (const auto& c : cases)
        for (std::uint64_t i = 1; i <= c.count; ++i) EXPECT_FLOAT_EQ(separating_fraction(i, c.count), c.fractions[i - 1]);
    EXPECT_EQ(separating_fraction(100, 1), 1.0f);  // capped
    EXPECT_EQ(separating_fraction(1, 0), 0.0f);    // not finite
}

TEST(OverlapWindow, RampsOverTheOuterQuarters) {
    const auto w = overlap_window(htdemucs_segment_samples);
    ASSERT_EQ(w.size(), htdemucs_segment_samples);
    EXPECT_EQ(w[0], 0.0f);
    // A ramp takes a quarter of the segment, 85995 frames, and divides by one less, so it runs
    // from exactly 0 at index 0 to exactly 1 at index 85994.
    EXPECT_EQ(w[1], 1.0f / 85994.0f);
    EXPECT_EQ(w[85994], 1.0f);
    EXPECT_EQ(w[85995], 1.0f);
    EXPECT_EQ(w[htdemucs_segment_samples - 1], 0.0f);
    // The fall mirrors the rise. At hop 257985, frame j of the next segment meets (85994 - j) /
    // 85994 from this one, and adding j / 85994 makes 1.
    EXPECT_EQ(w[htdemucs_segment_samples - 1 - 85994], 1.0f);
    // With the model's hop the falling and rising ramps sum to 1.
    for (std::uint64_t j = 0; j < 85995; j += 997) EXPECT_NEAR(w[htdemucs_hop_samples + j] + w[j], 1.0f, 1e-6f);

    // A quarter of 7 is one frame, too short to go from 0 to 1, so the window stays flat; 8 gives
    // two-frame ramps, just 0 and then 1.
    EXPECT_EQ(overlap_window(7), std::vector<float>(7, 1.0f));
    EXPECT_EQ(overlap_window(8), (std::vector<float>{0, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_TRUE(overlap_window(0).empty());
}

TEST(StemPlanning, SpecialistRowAndAllStems) {
    SeparationModelDetails d;
    d.stem_names = htdemucs_stem_names();
    d.target = SpecialistTarget{1};
    auto bass = plan_stems(d);
    ASSERT_TRUE(bass);
    ASSERT_EQ(bass->size(), 1u);
    EXPECT_EQ((*bass)[0].name, "bass");
    EXPECT_EQ((*bass)[0].row, 1u);

    // Rows are counted from 0, so 4 is the first one past the four names.
    d.target = SpecialistTarget{4};
    auto outside = plan_stems(d);
    ASSERT_FALSE(outside);
    EXPECT_EQ(fmt_separation_error(outside.error()),
              "inference failed: HTDemucs specialist target row 4 is outside 4 declared stems");

    d.target = AllStemsTarget{};
    auto all = plan_stems(d);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);
    EXPECT_EQ((*all)[3].name, "vocals");
    EXPECT_EQ((*all)[3].row, 3u);
}

// A [1, S, 2, T] output whose values are given per (row, channel, frame).
struct FakeOutput {
    std::vector<std::int64_t> shape;
    std::vector<float> data;
    onnx_core::session::F32TensorView view() const { return {shape, data}; }
};

FakeOutput random_output(std::mt19937& rng, std::int64_t stems, std::int64_t frames) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    FakeOutput out{{1, stems, 2, frames}, std::vector<float>(std::size_t(stems * 2 * frames))};
    for (float& v : out.data) v = value(rng);
    return out;
}

// The textbook form: whole-length weight sums, normalised once at the end.
std::vector<std::vector<float>> reference_overlap_add(const std::vector<FakeOutput>& outputs, const StemPlan& plan,
                                                      std::uint64_t frames, std::uint64_t length, std::uint64_t hop) {
    const auto window = overlap_window(length);
    std::vector<float> weights(frames, 0.0f);
    std::vector<std::vector<float>> acc(plan.size(), std::vector<float>(2 * frames, 0.0f));
    for (std::size_t s = 0; s < outputs.size(); ++s) {
        const std::uint64_t start = s * hop;
        const auto t = std::uint64_t(outputs[s].shape[3]);
        // Three limits apply: the song's remaining frames, the segment length and what the model
        // returned. The subtraction is unsigned, so each start must lie before the end of the
        // song, which the caller's loop ensures.
        const std::uint64_t count = std::min({frames - start, length, t});
        for (std::uint64_t k = 0; k < count; ++k) weights[start + k] += window[k];
        for (std::size_t p = 0; p < plan.size(); ++p)
            for (std::uint64_t k = 0; k < count; ++k) {
                // Row r, channel c, frame k lies at (2r + c) * t + k in the tensor: with t = 10,
                // row 2 and k = 3, left is at 43 and right at 53. The accumulator is interleaved
                // instead, left at 2f and right at 2f + 1.
                acc[p][2 * (start + k)] += outputs[s].data[(2 * plan[p].row) * t + k] * window[k];
                acc[p][2 * (start + k) + 1] += outputs[s].data[(2 * plan[p].row + 1) * t + k] * window[k];
            }
    }
    for (auto& a : acc)
        for (std::uint64_t f = 0; f < frames; ++f) {
            // The first frame has window weight 0, and short outputs can leave gaps with no weight
            // at all. Both hold a sum of 0, so the floor turns 0 / 0 into 0.
            const float d = weights[f] >= 1e-8f ? weights[f] : 1e-8f;
            a[2 * f] /= d;
            a[2 * f + 1] /= d;
        }
    return acc;
}

TEST(OverlapAdd, MatchesWholeLengthWeightsForEveryHop) {
    std::mt19937 rng(7);
    // Two middle rows out of four, so a wrong row offset shows up as different numbers.
    const StemPlan plan{{"bass", 1}, {"other", 2}};
    struct Case {
        // Here t is the number of frames the fake model returns per segment. With t = 10 and hop
        // 12, the last two frames of each full hop get no weight; with length 7 the window is
        // flat.
        std::uint64_t frames, length, hop, t;
    };
    // Full and short model outputs, hops from a quarter to the whole segment, ragged ends.
    const Case cases[] = {{50, 16, 12, 16}, {50, 16, 8, 16}, {50, 16, 4, 16}, {47, 16, 16, 16},
                          {61, 16, 12, 10}, {5, 16, 12, 16}, {16, 16, 12, 16}, {90, 7, 3, 7}};
    for (const auto& c : cases) {
        std::vector<FakeOutput> outputs;
        for (std::uint64_t start = 0; start < c.frames; start += c.hop)
            outputs.push_back(random_output(rng, 4, std::int64_t(c.t)));
        auto state = new_overlap_add(plan.size(), c.frames, c.length);
        ASSERT_TRUE(state);
        // Only weights that later segments can still change need keeping, so this buffer is
        // bounded by the segment, not by the song.
        EXPECT_LE(state->open_weights.size(), c.length);
        for (std::size_t s = 0; s < outputs.size(); ++s) {
            const std::uint64_t start = s * c.hop;
            ASSERT_TRUE(accumulate_segment(*state, outputs[s].view(), plan, start,
                                           std::min(c.frames - start, c.length), {}));
        }
        auto done = finish_overlap_add(std::move(*state), {});
        ASSERT_TRUE(done);
        // Exact equality with no tolerance: float sums depend on the order of additions, so a
        // change of order in the streaming code can break this.
        EXPECT_EQ(*done, reference_overlap_add(outputs, plan, c.frames, c.length, c.hop))
            << c.frames << " " << c.length << " " << c.hop << " " << c.t;
    }
}

TEST(OverlapAdd, IdentityOutputComesBackExceptTheFirstFrame) {
    constexpr std::uint64_t frames = 40, length = 16, hop = 12;
    std::vector<float> input(2 * frames);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.37f * float(i)) * 0.8f;
    auto state = new_overlap_add(1, frames, length);
    ASSERT_TRUE(state);
    for (std::uint64_t start = 0; start < frames; start += hop) {
        FakeOutput out{{1, 1, 2, std::int64_t(length)}, std::vector<float>(2 * length, 0.0f)};
        // Frames past the end of the song stay 0 in the zero-filled output; the segment at 36 has
        // only four real frames.
        for (std::uint64_t k = 0; k < length && start + k < frames; ++k) {
            out.data[k] = input[2 * (start + k)];
            out.data[length + k] = input[2 * (start + k) + 1];
        }
        ASSERT_TRUE(accumulate_segment(*state, out.view(), {{"bass", 0}}, start, std::min(frames - start, length), {}));
    }
    auto done = finish_overlap_add(std::move(*state), {});
    ASSERT_TRUE(done);
    const auto& stem = (*done)[0];
    EXPECT_EQ(stem[0], 0.0f);  // weight 0 at the first frame of the first segment
    EXPECT_EQ(stem[1], 0.0f);
    // Later frames have a non-zero total weight: at frame 12 the second segment gives 0, but the
    // first still gives 1.
    for (std::size_t i = 2; i < stem.size(); ++i) EXPECT_NEAR(stem[i], input[i], 1e-6f) << i;
}

TEST(OverlapAdd, MissingSpecialistRowAddsNothing) {
    auto state = new_overlap_add(1, 16, 16);
    ASSERT_TRUE(state);
    const FakeOutput single{{1, 1, 2, 16}, std::vector<float>(32, 1.0f)};
    auto r = accumulate_segment(*state, single.view(), {{"bass", 1}}, 0, 16, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_separation_error(r.error()),
              "inference failed: HTDemucs output has 1 stems, but the selected specialist row is missing");
    // The error has to come before anything is added, so that neither the sums nor the weights
    // have moved.
    EXPECT_EQ(state->accumulators[0], std::vector<float>(32, 0.0f));
    EXPECT_EQ(state->open_weights, std::vector<float>(16, 0.0f));
}

TEST(OverlapAdd, FiredTokenStopsAccumulatingAndFinishing) {
    auto state = new_overlap_add(1, 40000, 40000);
    ASSERT_TRUE(state);
    const FakeOutput out{{1, 2, 2, 40000}, std::vector<float>(160000, 0.5f)};
    SeparationOptions o = with_token();
    sync_core::cancel_token_fire(*o.cancel);
    auto r = accumulate_segment(*state, out.view(), {{"bass", 1}}, 0, 40000, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SeparationError::Kind::Cancelled);
    // Finishing polls the token itself, so a fire after the last segment still ends in Cancelled
    // rather than in a result.
    auto finished = finish_overlap_add(std::move(*state), o);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().kind, SeparationError::Kind::Cancelled);
}

TEST(OverlapAdd, AllocationFailureIsAnError) {
    // More floats than a vector can hold: refused before any memory is asked for.
    auto r = new_overlap_add(1, std::uint64_t(1) << 60, 16);
    ASSERT_FALSE(r);
    // 2^60 frames times 2 channels times 4 bytes is 2^63, which still fits an unsigned 64-bit
    // count, so the message can give the exact size.
    EXPECT_EQ(fmt_separation_error(r.error()),
              "audio allocation failed for stem accumulators (" + std::to_string(std::uint64_t(1) << 63) +
                  " bytes requested)");
}

std::vector<float> constant_pairs(std::size_t frames, float left, float right) {
    std::vector<float> out;
    for (std::size_t f = 0; f < frames; ++f) {
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

TEST(StemOutputs, KindsLevelsAndLayout) {
    std::vector<NamedAccumulator> entries;
    entries.push_back({"Bass", constant_pairs(100, 0.2f, -0.2f)});
    entries.push_back({"keys", constant_pairs(100, 0.1f, 0.1f)});
    entries.push_back({"vox", constant_pairs(60, 0.0f, 0.0f)});  // short: padded with silence
    auto r = build_stem_outputs(std::move(entries), 100, {});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    const auto& bass = (*r)[0];
    EXPECT_EQ(bass.kind, (StemKind{StemKind::Member::Bass, {}}));
    EXPECT_EQ(bass.audio.layout, pcm_core::ChannelLayout(pcm_core::Stereo{}));
    EXPECT_EQ(bass.audio.sample_rate, 44100u);
    EXPECT_FALSE(bass.audio.planar);
    EXPECT_EQ(bass.audio.samples.size(), 200u);
    EXPECT_EQ(bass.audio.samples[1], -0.2f);
    // Levels are relative to the loudest stem: bass at 0.2 sets 1, keys at 0.1 come out at 0.5,
    // and silence gives 0.
    EXPECT_FLOAT_EQ(*bass.relative_level, 1.0f);
    EXPECT_EQ((*r)[1].kind.member, StemKind::Member::Piano);
    EXPECT_FLOAT_EQ(*(*r)[1].relative_level, 0.5f);
    EXPECT_EQ((*r)[2].kind, (StemKind{StemKind::Member::Custom, "vox"}));
    EXPECT_EQ((*r)[2].audio.samples.size(), 200u);
    EXPECT_EQ(*(*r)[2].relative_level, 0.0f);
}

TEST(StemOutputs, SilentAndEmptyStemsHaveLevelZero) {
    // With no sound the loudest level is 0 as well; the result must be 0, not the NaN of 0 / 0.
    for (const std::size_t frames : {std::size_t(0), std::size_t(10)}) {
        std::vector<NamedAccumulator> entries;
        entries.push_back({"bass", constant_pairs(frames, 0.0f, 0.0f)});
        auto r = build_stem_outputs(std::move(entries), frames, {});
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)[0].audio.samples.size(), 2 * frames);
        EXPECT_EQ((*r)[0].relative_level, 0.0f);
    }
}

TEST(StemOutputs, FiredTokenGivesNoPartialResult) {
    SeparationOptions o = with_token();
    sync_core::cancel_token_fire(*o.cancel);
    std::vector<NamedAccumulator> entries;
    entries.push_back({"bass", constant_pairs(10, 0.1f, 0.1f)});
    auto r = build_stem_outputs(std::move(entries), 10, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SeparationError::Kind::Cancelled);
}

TEST(StemKinds, NamesMapToMembers) {
    using M = StemKind::Member;
    struct Case {
        const char* name;
        StemKind kind;
    };
    // Names match as a whole and without regard to letter case. Nothing is trimmed or guessed, so
    // a leading space, a missing s or a longer word makes a Custom kind, which keeps the given
    // spelling.
    const Case cases[] = {
        {"bass", {M::Bass, {}}},        {"Bass", {M::Bass, {}}},         {"BASS", {M::Bass, {}}},
        {"Keys", {M::Piano, {}}},       {"KEYBOARD", {M::Piano, {}}},    {"piano", {M::Piano, {}}},
        {"vocals", {M::Vocals, {}}},    {"drums", {M::Drums, {}}},       {"Other", {M::Other, {}}},
        {"guitar", {M::Guitar, {}}},    {" bass", {M::Custom, " bass"}}, {"Vocal", {M::Custom, "Vocal"}},
        {"vox", {M::Custom, "vox"}},    {"", {M::Custom, ""}},           {"BASSO", {M::Custom, "BASSO"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_stem_kind(c.name), c.kind) << '"' << c.name << '"';
}

}  // namespace
