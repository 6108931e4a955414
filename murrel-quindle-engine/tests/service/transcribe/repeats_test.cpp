#include <gtest/gtest.h>

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/repeats.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Repeats of a note found in the mix that the decoder dropped: taken back only where the audio
// strikes the string again after a release.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Hit;
using transcribe_testing::Pluck;

TEST(RescueUnheardRepeats, AWeaklyHeardRepeatIsTakenBackWhereTheStringIsStruckAgain) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::initializer_list<Hit> hits;
        std::uint8_t under_pitch;  // the network's note activation 0.5 there, 0 for none
        std::vector<double> starts;
    } cases[] = {
        // Slapped E2 eighths (160 BPM); the network heard the second one late and weakly.
        {"a slapped repeat", {{0.2, 0.36, 40, 0.3, 6.0}, {0.39, 0.55, 40, 0.3, 6.0}}, {}, 0, {0.2, 0.39}},
        {"nothing struck", {{0.2, 0.36, 40, 0.3, 6.0}}, {}, 0, {0.2}},
        // The string rings on where the network's note ended; a kick lands on it.
        {"a kick on the ringing string", {{0.2, 1.0, 40, 0.3, 1.5}}, {{0.39, 0.4, 0.03}}, 0, {0.2}},
        // The onset is the octave of an E1 the network hears under it: the repeat is that note's.
        {"the octave of a lower note", {{0.2, 0.36, 40, 0.3, 6.0}, {0.39, 0.55, 40, 0.3, 6.0}}, {}, 28, {0.2}},
        // Struck again 400 ms after the note's start: not a fast repeat.
        {"a slow repeat", {{0.2, 0.36, 40, 0.3, 6.0}, {0.6, 0.76, 40, 0.3, 6.0}}, {}, 0, {0.2}},
    };
    const std::vector<TimedNote> found{{0.2, 0.15, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(120);
        const double repeat = c.starts.size() > 1 ? c.starts[1] : 0.39;
        const auto peak_ms = static_cast<std::uint64_t>(repeat * 1000.0) + 60;
        transcribe_testing::set_pitch(activations.onsets, 40, peak_ms - 5, peak_ms + 5, 0.4f);
        transcribe_testing::set_pitch(activations.notes, 40, peak_ms - 40, peak_ms + 30, 0.3f);
        if (c.under_pitch != 0) transcribe_testing::set_pitch(activations.notes, c.under_pitch, 150, 700, 0.5f);
        const auto out = postprocess::rescue_unheard_repeats(found, activations,
                                                             transcribe_testing::plucks(c.audio, 0.0, 1.2, c.hits));
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
            EXPECT_EQ(out[i].pitch, 40) << c.what;
        }
        if (out.size() == 2) {
            EXPECT_GE(out[1].start, out[0].start + out[0].duration) << c.what;
            EXPECT_GT(out[1].duration, 0.05) << c.what;
        }
    }
}

TEST(RescueUnheardRepeats, NothingFoundNothingTakenBack) {
    auto activations = transcribe_testing::silent_activations(120);
    transcribe_testing::set_pitch(activations.onsets, 40, 445, 455, 0.6f);
    const auto audio = transcribe_testing::plucks({{0.39, 0.55, 40, 0.3, 6.0}}, 0.0, 1.2);
    EXPECT_TRUE(postprocess::rescue_unheard_repeats({}, activations, audio).empty());
    const std::vector<TimedNote> found{{0.2, 0.15, 40, 90}};
    EXPECT_EQ(postprocess::rescue_unheard_repeats(found, activations, transcribe_testing::plucks({})), found);
}

}  // namespace
