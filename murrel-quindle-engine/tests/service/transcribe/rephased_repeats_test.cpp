#include <gtest/gtest.h>

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/rephased_repeats.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// On the bass alone, an A2 the network held over a repeat of it: split where the string was
// struck again (its harmonics start a new phase), left whole where it rang on.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

constexpr int a2 = 45;  // 110 Hz: 0.5 s is 55 whole periods

TEST(SplitRephasedRepeats, SplitsWhereTheStringStartsANewPhase) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        double hit;                  // where the network heard a weak onset (none: 0)
        std::vector<double> starts;  // of the notes that come out
        int heard_at = a2;           // the pitch of that onset
    } cases[] = {
        // 0.5037 s on is 55.4 periods: every harmonic comes in out of step with the one before.
        {"struck again out of its decay", {{0.1, 0.6037, a2, 0.3, 3.0}, {0.6037, 1.4, a2, 0.3, 3.0}}, 0.6037, {0.1, 0.6037}},
        {"struck again, heard as its octave", {{0.1, 0.6037, a2, 0.3, 3.0}, {0.6037, 1.4, a2, 0.3, 3.0}}, 0.6037, {0.1, 0.6037}, a2 + 12},
        {"struck again, heard as its fifth", {{0.1, 0.6037, a2, 0.3, 3.0}, {0.6037, 1.4, a2, 0.3, 3.0}}, 0.6037, {0.1}, a2 + 7},
        {"struck again, no onset heard", {{0.1, 0.6037, a2, 0.3, 3.0}, {0.6037, 1.4, a2, 0.3, 3.0}}, 0.0, {0.1}},
        // As loud a rise, but the second tone joins the first in step: the sound swells, no strike.
        {"a swell in step with the string", {{0.1, 1.4, a2, 0.3, 3.0}, {0.6, 1.4, a2, 0.3, 3.0}}, 0.6, {0.1}},
        {"a held tone", {{0.1, 1.4, a2, 0.3, 1.5}}, 0.6, {0.1}},
        // A slapped sixteenth dying fast, struck again at 135 BPM: 111 ms of it is enough to read.
        {"a sixteenth struck again", {{0.1, 0.2113, a2, 0.3, 12.0}, {0.2113, 1.4, a2, 0.3, 3.0}}, 0.2113, {0.1, 0.2113}},
        // Its own attack, not a repeat.
        {"struck again 60 ms in", {{0.1, 0.1637, a2, 0.3, 6.0}, {0.1637, 1.4, a2, 0.3, 3.0}}, 0.1637, {0.1}},
    };
    const std::vector<TimedNote> held{{0.1, 1.3, a2, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, a2, 100, 1400, 0.6f);
        if (c.hit > 0.0) {
            const auto at = static_cast<std::uint64_t>(c.hit * 1000.0);
            transcribe_testing::set_pitch(activations.onsets, static_cast<std::uint8_t>(c.heard_at), at, at + 15, 0.3f);
        }
        const auto out = postprocess::split_rephased_repeats(held, activations, transcribe_testing::plucks(c.audio));
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The split lands on the steepest 10 ms rise, read every 5 ms in 46 ms windows.
            EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
            EXPECT_EQ(out[i].pitch, a2) << c.what;
            EXPECT_EQ(out[i].velocity, 90) << c.what;
        }
        EXPECT_NEAR(out.back().start + out.back().duration, 1.4, 1e-9) << c.what;
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            EXPECT_NEAR(out[i].start + out[i].duration, out[i + 1].start, 1e-9) << c.what;
    }
}

TEST(SplitRephasedRepeats, LeavesOtherPitchesAndSilenceAlone) {
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, a2, 603, 618, 0.3f);
    const auto struck = transcribe_testing::plucks({{0.1, 0.6037, a2, 0.3, 3.0}, {0.6037, 1.4, a2, 0.3, 3.0}});
    const std::vector<TimedNote> fifth{{0.1, 1.3, a2 + 7, 90}};
    EXPECT_EQ(postprocess::split_rephased_repeats(fifth, activations, struck), fifth) << "the onset is another pitch's";
    const std::vector<TimedNote> held{{0.1, 1.3, a2, 90}};
    EXPECT_EQ(postprocess::split_rephased_repeats(held, activations, pcm_core::AudioBuffer{}), held) << "no audio";
    EXPECT_TRUE(postprocess::split_rephased_repeats({}, activations, struck).empty());
}

}  // namespace
