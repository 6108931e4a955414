#include <gtest/gtest.h>

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/released_strikes.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// A note the network heard going on over a string let go and struck again, split only where
// the audio shows that strike.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

TEST(SplitReleasedStrikes, SplitsWhereAReleasedStringIsStruckAgain) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<double> starts;  // of the notes that come out
    };
    // The network hears one note of pitch 40 from 0.2 to 1.2 s.
    const Case cases[] = {
        {"let go and struck again", {{0.2, 0.5, 40}, {0.65, 1.3, 40}}, {0.2, 0.65}},
        {"two strikes after releases", {{0.2, 0.45, 40}, {0.55, 0.8, 40}, {0.9, 1.3, 40}}, {0.2, 0.55, 0.9}},
        {"held and dying away", {{0.2, 1.3, 40, 0.3, 4.0}}, {0.2}},
        // A ghost struck after an FM slap's note-off gap, 10 dB under the note.
        {"struck again softly after the release", {{0.2, 0.5, 40}, {0.65, 1.3, 40, 0.095}}, {0.2, 0.65}},
        // Under a tenth of the note's level: a touch of the string, not a new note.
        {"touched softly after the release", {{0.2, 0.5, 40}, {0.65, 1.3, 40, 0.03}}, {0.2}},
        {"struck again too near the end", {{0.2, 0.5, 40}, {0.6, 0.7, 40}, {1.17, 1.3, 40}}, {0.2, 0.6}},
        {"struck again too soon after the start", {{0.2, 0.23, 40}, {0.25, 1.3, 40}}, {0.2}},
    };
    for (const Case& c : cases) {
        const std::vector<TimedNote> heard{{0.2, 1.0, 40, 90}};
        const auto out = postprocess::split_released_strikes(heard, transcribe_testing::plucks(c.audio, 0.0, 1.6));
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
        EXPECT_NEAR(out.back().start + out.back().duration, 1.2, 1e-9) << c.what;
    }
}

// A ghost slapped after a release lies up to 20 dB under the note: where the network heard an
// onset of the pitch there, it splits off; a touch 30 dB under does not, nor one the network
// did not hear. A soft note after the string fell quiet may build up slowly (a synth's attack,
// a ghost's soft finger): 2.6 dB every 10 ms, under what splits at once. Where the string fell
// 20 dB quiet and the network heard the onset, it splits off; a held note whose level swings
// down less far and back (an acoustic bass) does not.
TEST(SplitReleasedStrikes, AQuietNoteTheNetworkHeardStruckSplitsOff) {
    const std::initializer_list<Pluck> ghost_20_db{{0.2, 0.5, 40}, {0.65, 1.3, 40, 0.03}};
    const std::initializer_list<Pluck> touch_30_db{{0.2, 0.5, 40}, {0.65, 1.3, 40, 0.0095}};
    // From 0.52 s a soft note grows 30 times per second out of the release, then holds.
    const std::initializer_list<Pluck> building_up{
        {0.2, 0.5, 40}, {0.52, 0.7, 40, 0.0005, -30.0}, {0.7, 1.3, 40, 0.12}};
    const std::initializer_list<Pluck> swinging_back{
        {0.2, 0.5, 40}, {0.52, 0.7, 40, 0.03, -30.0}, {0.7, 1.3, 40, 0.12}};
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float onset;
        std::uint64_t onset_from_ms, onset_to_ms;
        double from, to;  // where the second note starts, when there is one
        std::size_t notes;
    } cases[] = {
        {"a ghost 20 dB under, heard", ghost_20_db, 0.4f, 645, 665, 0.625, 0.675, 2},
        {"a ghost 20 dB under, not heard", ghost_20_db, 0.2f, 645, 665, 0.0, 0.0, 1},
        {"a touch 30 dB under, heard", touch_30_db, 0.4f, 645, 665, 0.0, 0.0, 1},
        {"building up out of a quiet gap, heard", building_up, 0.4f, 560, 640, 0.52, 0.66, 2},
        {"building up out of a quiet gap, not heard", building_up, 0.2f, 560, 640, 0.0, 0.0, 1},
        {"a swing down and back, not to quiet", swinging_back, 0.4f, 560, 640, 0.0, 0.0, 1},
    };
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, c.onset_from_ms, c.onset_to_ms, c.onset);
        const std::vector<TimedNote> heard{{0.2, 1.0, 40, 90}};
        const auto audio = transcribe_testing::plucks(c.audio, 0.0, 1.6);
        const auto out = postprocess::split_released_strikes(heard, audio, &activations);
        ASSERT_EQ(out.size(), c.notes) << c.what;
        if (out.size() == 2) {
            EXPECT_GT(out[1].start, c.from) << c.what;
            EXPECT_LT(out[1].start, c.to) << c.what;
            EXPECT_NEAR(out[0].start + out[0].duration, out[1].start, 1e-9) << c.what;
        }
        EXPECT_EQ(postprocess::split_released_strikes(heard, audio).size(), 1u) << "without activations: " << c.what;
    }
}

TEST(SplitReleasedStrikes, KeepsNotesInStartOrderAndLeavesOthersAlone) {
    // The first note is struck again inside; the second, of another pitch, rings on.
    const auto audio = transcribe_testing::plucks({{0.2, 0.5, 40}, {0.65, 1.0, 40}, {1.0, 1.6, 45}}, 0.0, 1.8);
    const std::vector<TimedNote> heard{{0.2, 0.8, 40, 90}, {1.0, 0.6, 45, 70}};
    const auto out = postprocess::split_released_strikes(heard, audio);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[1].start, 0.65, 0.025);
    EXPECT_EQ(out[2].pitch, 45);
    EXPECT_DOUBLE_EQ(out[2].start, 1.0);
    EXPECT_DOUBLE_EQ(out[2].duration, 0.6);
    EXPECT_TRUE(postprocess::split_released_strikes({}, audio).empty());
}

}  // namespace
