/*
 * Follows silence regions from raw input to the answer for a single frame. Regions are half-open
 * frame ranges that are normalised into sorted, separate ones, converted from the schedule's rate
 * to the output rate, and installed as one gate per track by admission. Admission either succeeds
 * as a whole or leaves the gates untouched. A gate lookup then says whether a position is silent
 * and whether a new silent stretch was entered, which depends on the lookups made before it.
 */
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "playback-core/buffer_player/silence/gates.hpp"
#include "playback-core/buffer_player/silence_schedule/admission.hpp"

namespace {

using namespace playback_core;
using Regions = std::vector<SilenceRegion>;

TEST(SilenceRegions, NormalizeSortsAndMergesOverlappingAndTouchingRegions) {
    // Sorted, the input is {0, 10}, {5, 12}, {12, 15}, {30, 40}. The second overlaps the first and
    // gives {0, 12}, the third touches it at 12 and gives {0, 15}, and the gap before 30 keeps the
    // last one apart.
    const Regions input{{30, 40}, {0, 10}, {5, 12}, {12, 15}};
    auto normalized = normalize_silence_regions(input, 100);
    ASSERT_TRUE(normalized.has_value());
    EXPECT_EQ(*normalized, (Regions{{0, 15}, {30, 40}}));

    Regions many;  // past the insertion-sort size, in reverse
    // Each region covers two frames of every three, such as [0, 2) and [3, 5), so the one-frame
    // gaps keep all 30 from merging.
    for (std::uint64_t i = 0; i < 30; ++i) many.push_back({(29 - i) * 3, (29 - i) * 3 + 2});
    auto sorted = normalize_silence_regions(many, 100);
    ASSERT_TRUE(sorted.has_value());
    EXPECT_EQ(sorted->size(), 30u);
    EXPECT_EQ(sorted->front(), (SilenceRegion{0, 2}));
}

TEST(SilenceRegions, BadRegionsNameTheirPlace) {
    // The number in the message is the region's place in the input as given. The three cases are
    // an empty region, an end one frame past the limit, and an end before its start.
    const std::array<std::tuple<Regions, std::string>, 3> cases{{
        {{{10, 10}}, "track silence region 0 [10, 10) must be nonempty and within 100 frames"},
        {{{0, 5}, {50, 101}}, "track silence region 1 [50, 101) must be nonempty and within 100 frames"},
        {{{0, 5}, {9, 3}}, "track silence region 1 [9, 3) must be nonempty and within 100 frames"},
    }};
    for (const auto& [regions, text] : cases) {
        auto result = normalize_silence_regions(regions, 100);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is<SilenceScheduleError::BadRegion>());
        EXPECT_EQ(result.error().message(), text);
    }
}

TEST(SilenceRegions, FramesConvertToTheNearestOutputFrame) {
    EXPECT_EQ(convert_region_frame(44100, 44100, 48000).value(), 48000u);
    // 1 x 48000 / 44100 is about 1.09, which rounds to 1.
    EXPECT_EQ(convert_region_frame(1, 44100, 48000).value(), 1u);
    EXPECT_EQ(convert_region_frame(3, 2, 1).value(), 2u);  // 1.5 rounds up
    // Doubling the largest 64-bit value does not fit in 64 bits, so the result must be an error
    // and not a wrapped frame number.
    auto overflow = convert_region_frame(~std::uint64_t{0}, 1, 2);
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().message(), "track silence timeline conversion overflows");
}

// Holds two tracks of 100 and 200 frames with a gate for each at the same index. Tests set begun
// and rate first, then call admit, which changes the gates in place.
struct AdmissionFixture : ::testing::Test {
    AdmissionFixture() {
        tracks.push_back(PreparedTrack{std::vector<float>(100), std::vector<float>(100), std::nullopt});
        tracks.push_back(PreparedTrack{std::vector<float>(200), std::vector<float>(200), std::nullopt});
    }
    std::vector<PlayerTrack> tracks;
    std::vector<SilenceGate> gates = std::vector<SilenceGate>(2);
    bool begun = false;
    std::uint32_t rate = 48000;

    std::expected<void, SilenceScheduleError> admit(const TrackSilenceSchedule& schedule) {
        return admit_silence_gates({begun, rate, tracks, gates}, schedule);
    }
};

TEST_F(AdmissionFixture, InstallsConvertedGatesForTheNamedTracksOnly) {
    // From 24000 to 48000 every frame number doubles: [50, 60) becomes [100, 120) and [0, 10)
    // becomes [0, 20), stored in sorted order.
    ASSERT_TRUE(admit({{{1, {{50, 60}, {0, 10}}}}, 24000}).has_value());
    EXPECT_TRUE(gates[0].regions.empty());
    EXPECT_EQ(gates[1].regions, (Regions{{0, 20}, {100, 120}}));
}

TEST_F(AdmissionFixture, FailuresLeaveEveryGateAsItWas) {
    const Regions one{{0, 10}};
    // Together with rest this makes 32769 + 32768 = 65537 regions, one over the limit. They are
    // all identical, so the count must be taken before merging, which would leave one per track.
    const Regions lots(32769, SilenceRegion{0, 1});
    const Regions rest(32768, SilenceRegion{0, 1});
    struct Case {
        TrackSilenceSchedule schedule;
        std::string text;
        bool begun = false;
        std::uint32_t rate = 48000;
    };
    // The order of checks shows in the fifth case: three entries for two tracks are refused as
    // index 2, although they name only tracks 0 and 1 and also repeat track 0.
    const std::vector<Case> cases{
        {{{{0, one}}, 48000}, "track silence regions must be set before the first render", true},
        {{{{0, one}}, 0}, "track silence timeline needs positive rates (source 0, output 48000)"},
        {{{{0, one}}, 48000}, "track silence timeline needs positive rates (source 48000, output 0)", false, 0},
        {{{{0, lots}, {1, rest}}, 48000}, "track silence has 65537 regions; the maximum is 65536"},
        {{{{0, one}, {1, one}, {0, one}}, 48000}, "track silence index 2 is outside the 2 prepared tracks"},
        {{{{1, one}, {1, one}}, 48000}, "track silence schedule repeats track 1"},
        {{{{0, one}, {5, one}}, 48000}, "track silence index 5 is outside the 2 prepared tracks"},
        {{{{0, one}, {1, {{150, 250}}}}, 48000}, "track silence region 0 [150, 250) must be nonempty and within 200 frames"},
    };
    for (const Case& c : cases) {
        // Both values are set on each pass because the fixture is shared; a begun left true by the
        // first case would hide every later error.
        begun = c.begun;
        rate = c.rate;
        auto result = admit(c.schedule);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().message(), c.text);
        EXPECT_TRUE(gates[0].regions.empty()) << c.text;  // even when entry 0 was valid
        EXPECT_TRUE(gates[1].regions.empty()) << c.text;
    }
}

TEST(SilenceGate, SilentFromTheStartFrameUpToButNotAtTheEnd) {
    SilenceGate gate{false, 0.0, {{5, 100}, {200, 300}}, 0};
    // The steps must run in this order, since the gate remembers earlier lookups. The third value
    // is true only on a silent frame reached by a first lookup, by crossing into a further region
    // or by moving back; moving back to 4.0, outside any region, does not set it.
    const std::array<std::tuple<double, bool, bool>, 9> steps{{
        {5.0, true, true},     // first lookup and silent
        {6.0, true, false},
        {7.0, true, false},
        {100.0, false, false},  // the end frame is not silent
        {250.0, true, true},    // crossed the start of a further region
        {299.5, true, false},
        {5.0, true, true},      // moved back (a seek or loop wrap)
        {4.0, false, false},
        {4.5, false, false},
    }};
    for (const auto& [x, silent, reset] : steps) {
        EXPECT_EQ(silence_gate_lookup(gate, x), (GateAnswer{silent, reset})) << x;
    }
    SilenceGate empty;
    EXPECT_EQ(silence_gate_lookup(empty, 5.0), (GateAnswer{false, false}));
    // A gate without regions answers at once and does not even record that it was asked.
    EXPECT_FALSE(empty.looked_up);
}

}  // namespace
