#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/low_fundamental.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// A note heard an octave above the bass that the audio strikes at the lower fundamental, on
// tones made here.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::note::TimedNote;
using transcribe_testing::Pluck;
using transcribe_testing::plucks;

TEST(MoveDownToStruckFundamental, OnlyWhereTheLowerFundamentalIsStruckAndRings) {
    // The network heard pitch 44 from 500 ms; the case says what sounded and how surely it heard it.
    struct Case {
        const char* what;
        std::initializer_list<Pluck> tones;
        double thump_hz;  // a kick's thump at 500 ms at this frequency (0: none)
        float heard;      // the note output at 44
        std::vector<TimedNote> notes;
        int expected;
    };
    const TimedNote heard{0.5, 0.7, 44, 100};
    const Case cases[] = {
        {"a low synth note heard at its octave", {{0.5, 1.4, 32, 0.3, 0.5}}, 0.0, 0.3f, {heard}, 32},
        {"the same heard clearly", {{0.5, 1.4, 32, 0.3, 0.5}}, 0.0, 0.7f, {heard}, 44},
        {"the octave alone", {{0.5, 1.4, 44, 0.3, 0.5}}, 0.0, 0.3f, {heard}, 44},
        {"the octave over a kick at the lower fundamental", {{0.5, 1.4, 44, 0.3, 0.5}}, 51.9, 0.3f, {heard}, 44},
        {"a short note", {{0.5, 0.62, 32, 0.3, 0.5}}, 0.0, 0.3f, {{0.5, 0.12, 44, 100}}, 44},
        {"the lower note found already",
         {{0.5, 1.4, 32, 0.3, 0.5}},
         0.0,
         0.3f,
         {{0.45, 0.9, 32, 100}, heard},
         44},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(150);
        transcribe_testing::set_pitch(activations.notes, 44, 500, 1200, c.heard);
        auto audio = plucks(c.tones, 0.0, 1.6);
        if (c.thump_hz > 0.0) transcribe_testing::add_thump(audio, 0.5, 0.5, {c.thump_hz});
        postprocess::HarmonicEnergy energy(audio);
        const auto out = postprocess::move_down_to_struck_fundamental(c.notes, activations, energy, 28);
        ASSERT_EQ(out.size(), c.notes.size()) << c.what;
        EXPECT_EQ(int{out.back().pitch}, c.expected) << c.what;
        EXPECT_DOUBLE_EQ(out.back().start, c.notes.back().start) << c.what;
    }
}

}  // namespace
