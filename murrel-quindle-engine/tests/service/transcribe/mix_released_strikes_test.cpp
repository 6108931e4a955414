#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/mix_released_strikes.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// In the mix, repeats of one pitch played short were read as one held note: the network holds
// the pitch through the gap. The note splits where the string is let go and struck again, and
// not where a drum lifts a held or dying note.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Hit;
using transcribe_testing::Pluck;

TEST(SplitReleasedStrikesInMix, SplitsOnlyWhereAStringLetGoIsStruckAgain) {
    enum Drum { None, Kick, Body };
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        Drum drum;         // at 0.65 s
        double heard_end;  // of the one note the network heard from 0.2 s
        std::vector<double> starts;  // of the notes that come out
    };
    const Case cases[] = {
        {"let go 50 ms and struck again", {{0.2, 0.6, 40}, {0.65, 1.3, 40}}, None, 1.2, {0.2, 0.65}},
        {"eighths played short", {{0.2, 0.45, 40}, {0.5, 0.75, 40}, {0.8, 1.3, 40}}, None, 1.2, {0.2, 0.5, 0.8}},
        {"a slapped note dying away", {{0.2, 1.3, 40, 0.3, 4.0}}, None, 1.2, {0.2}},
        {"a kick on the held note", {{0.2, 1.3, 40}}, Kick, 1.2, {0.2}},
        {"a drum ringing on the held note", {{0.2, 1.3, 40}}, Body, 1.2, {0.2}},
        {"a kick on a slapped note dying away", {{0.2, 1.3, 40, 0.3, 4.0}}, Kick, 1.2, {0.2}},
        // The string let go and not struck again: a kick alone in the gap.
        {"a kick after the string was let go", {{0.2, 0.6, 40}}, Kick, 1.2, {0.2}},
        // No gap: left to the re-attack checks, which read the strike itself.
        {"struck again with no gap", {{0.2, 0.65, 40}, {0.65, 1.3, 40}}, None, 1.2, {0.2}},
        {"struck again too near the note's end", {{0.2, 0.6, 40}, {0.65, 1.3, 40}}, None, 0.665, {0.2}},
        {"struck again too soon after the start", {{0.2, 0.22, 40}, {0.25, 1.3, 40}}, None, 1.2, {0.2}},
    };
    for (const Case& c : cases) {
        const std::vector<TimedNote> heard{{0.2, c.heard_end - 0.2, 40, 90}};
        auto audio = transcribe_testing::plucks(c.audio, 0.0, 1.6, c.drum == Body ? std::initializer_list<Hit>{{0.65, 2.0, 0.150}}
                                                                                  : std::initializer_list<Hit>{});
        if (c.drum == Kick) transcribe_testing::add_thump(audio, 0.65, 0.6);
        const auto activations = transcribe_testing::silent_activations(200);
        const auto out = postprocess::split_released_strikes_in_mix(heard, activations, audio);
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The split lands on the strike (the rise is read a few ms early in 46 ms windows).
            EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
            EXPECT_EQ(out[i].pitch, 40) << c.what;
            EXPECT_EQ(out[i].velocity, 90) << c.what;
            if (i + 1 < out.size()) {
                EXPECT_NEAR(out[i].start + out[i].duration, out[i + 1].start, 1e-9) << c.what;
            }
        }
        EXPECT_NEAR(out.back().start + out.back().duration, c.heard_end, 1e-9) << c.what;
    }
}

// A ghost note or a repeat played softly after the string was let go: its release tail still
// sounds, so the level comes back far less than a full strike's. It splits where the network
// hears an onset of the pitch and the upper harmonics stay up, and not on a kick in the tail nor
// inside a note heard on long after it (a root held on under a drum).
TEST(SplitReleasedStrikesInMix, SplitsAQuietStrikeTheNetworkHearsAfterARelease) {
    struct Case {
        const char* what;
        double ghost;   // the quiet strike's level from 0.65 s (0: the tail alone rings on)
        float onset;    // the network's onset of the pitch at 0.65 s
        bool kick;      // at 0.65 s
        double heard_end;  // of the one note the network heard from 0.2 s
        std::vector<double> starts;
    };
    const Case cases[] = {
        {"a ghost heard by the network", 0.1, 0.4, false, 1.0, {0.2, 0.65}},
        {"a ghost the network does not hear", 0.1, 0.0, false, 1.0, {0.2}},
        {"the network's weak onset alone", 0.1, 0.2, false, 1.0, {0.2}},
        {"a kick in the release tail", 0.0, 0.4, true, 1.0, {0.2}},
        {"inside a note heard on 650 ms more", 0.1, 0.4, false, 1.3, {0.2}},
    };
    for (const Case& c : cases) {
        // Let go at 0.6 s: a tail 10 dB down that dies within 50 ms.
        auto audio = c.ghost > 0.0 ? transcribe_testing::plucks({{0.2, 0.6, 40, 0.3}, {0.6, 0.65, 40, 0.1, 30.0},
                                                                 {0.65, 1.3, 40, c.ghost}},
                                                                0.0, 1.6)
                                   : transcribe_testing::plucks({{0.2, 0.6, 40, 0.3}, {0.6, 1.3, 40, 0.1, 30.0}}, 0.0, 1.6);
        if (c.kick) transcribe_testing::add_thump(audio, 0.65, 0.6);
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 640, 660, c.onset);
        const std::vector<TimedNote> heard{{0.2, c.heard_end - 0.2, 40, 90}};
        const auto out = postprocess::split_released_strikes_in_mix(heard, activations, audio);
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
        EXPECT_NEAR(out.back().start + out.back().duration, c.heard_end, 1e-9) << c.what;
    }
}

// The same quiet strike after the note the network heard has ended (a ghost after its root, too
// short for the decoder) comes in as a note of its own where the network's onset peaks clearly.
TEST(SplitReleasedStrikesInMix, TakesAQuietRepeatInTheGapAfterAHeardNote) {
    struct Case {
        const char* what;
        double ghost;  // the quiet strike's level from 0.65 s (0: none)
        float onset;   // the network's onset of the pitch at 0.65 s
        bool kick;     // at 0.65 s
        std::vector<double> starts;
    };
    const Case cases[] = {
        {"a ghost after its root", 0.1, 0.5, false, {0.2, 0.65}},
        {"a ghost with the network's weak onset", 0.1, 0.3, false, {0.2}},
        {"a kick after the root", 0.0, 0.5, true, {0.2}},
    };
    for (const Case& c : cases) {
        auto audio = transcribe_testing::plucks({{0.2, 0.6, 40, 0.3}, {0.6, 0.65, 40, 0.1, 30.0}, {0.65, 0.85, 40, c.ghost}},
                                                0.0, 1.6);
        if (c.kick) transcribe_testing::add_thump(audio, 0.65, 0.6);
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 640, 660, c.onset);
        transcribe_testing::set_pitch(activations.notes, 40, 640, 800, 0.5f);
        const std::vector<TimedNote> heard{{0.2, 0.4, 40, 90}};
        const auto out = postprocess::split_released_strikes_in_mix(heard, activations, audio);
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
            EXPECT_EQ(out[i].pitch, 40) << c.what;
            EXPECT_EQ(out[i].velocity, 90) << c.what;
        }
        EXPECT_DOUBLE_EQ(out[0].duration, 0.4) << c.what;
        // Up to where the network's note output fades.
        if (out.size() == 2) {
            EXPECT_NEAR(out[1].start + out[1].duration, 0.8, 0.02) << c.what;
        }
    }
}

// A muted repeat or a ghost after the string was silenced: little above its lowest harmonics and
// often no onset from the network, but the lowest harmonics fall far and come straight back. It
// splits there, and not within the first 120 ms of the note (a slapped attack gliding onto its
// pitch reads the same) nor on a kick in the silence.
TEST(SplitReleasedStrikesInMix, SplitsAMutedRepeatAfterTheStringFellSilent) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        bool kick;  // at 0.65 s
        std::vector<double> starts;
    };
    const Case cases[] = {
        {"a muted repeat after silence", {{0.2, 0.6, 40}, {0.65, 1.3, 40, 0.1, 1.5, 2}}, false, {0.2, 0.65}},
        {"a ghost 15 dB under the note", {{0.2, 0.6, 40}, {0.65, 1.3, 40, 0.05, 1.5, 2}}, false, {0.2, 0.65}},
        {"a muted repeat 100 ms after the start", {{0.2, 0.28, 40}, {0.3, 1.3, 40, 0.1, 1.5, 2}}, false, {0.2}},
        {"a kick in the silence", {{0.2, 0.6, 40}}, true, {0.2}},
        {"a muted note dying away", {{0.2, 1.3, 40, 0.3, 4.0, 2}}, false, {0.2}},
    };
    for (const Case& c : cases) {
        auto audio = transcribe_testing::plucks(c.audio, 0.0, 1.6);
        if (c.kick) transcribe_testing::add_thump(audio, 0.65, 0.6);
        const auto activations = transcribe_testing::silent_activations(200);
        const std::vector<TimedNote> heard{{0.2, 1.0, 40, 90}};
        const auto out = postprocess::split_released_strikes_in_mix(heard, activations, audio);
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
        EXPECT_NEAR(out.back().start + out.back().duration, 1.2, 1e-9) << c.what;
    }
}

TEST(SplitReleasedStrikesInMix, KeepsNotesInStartOrderAndLeavesOthersAlone) {
    // The first note is struck again inside; the second, of another pitch, rings on.
    const auto audio = transcribe_testing::plucks({{0.2, 0.6, 40}, {0.65, 1.0, 40}, {1.0, 1.6, 45}}, 0.0, 1.8);
    const auto activations = transcribe_testing::silent_activations(200);
    const std::vector<TimedNote> heard{{0.2, 0.8, 40, 90}, {1.0, 0.6, 45, 70}};
    const auto out = postprocess::split_released_strikes_in_mix(heard, activations, audio);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[1].start, 0.65, 0.025);
    EXPECT_EQ(out[2].pitch, 45);
    EXPECT_DOUBLE_EQ(out[2].start, 1.0);
    EXPECT_DOUBLE_EQ(out[2].duration, 0.6);
    EXPECT_TRUE(postprocess::split_released_strikes_in_mix({}, activations, audio).empty());
}

}  // namespace
