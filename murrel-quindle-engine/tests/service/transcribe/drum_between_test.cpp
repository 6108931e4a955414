#include <gtest/gtest.h>

#include <initializer_list>

#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// A drum ringing on a held root fills the gaps between the root's harmonics; the string struck
// again adds its own harmonic series. (Roots held under busy kicks and floor toms were struck
// again on the drums, with no release before and the network's onset under a sure one.)
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Hit;
using transcribe_testing::Pluck;
using transcribe_testing::plucks;

// A drum's body: broad noise from 0.8 s, ringing on for about 150 ms.
constexpr Hit drum_body{0.8, 2.0, 0.150};

struct Case {
    const char* what;
    std::initializer_list<Pluck> audio;
    std::initializer_list<Hit> hits;
    float onset;  // the network's at A1 around 0.8 s
    bool drum;
};

const Case cases[] = {
    {"a drum ringing on the held root", {{0.2, 1.8, 33, 0.3, 0.3}}, {drum_body}, 0.6f, true},
    {"a louder drum on the held root", {{0.2, 1.8, 33, 0.3, 0.3}}, {{0.8, 4.0, 0.150}}, 0.6f, true},
    // A kick's short body, over before 100 ms: with no release at all it need not ring on.
    {"a short drum on the held root", {{0.2, 1.8, 33, 0.3, 0.3}}, {{0.8, 8.0, 0.035}}, 0.6f, true},
    {"a short drum after a release", {{0.2, 0.74, 33, 0.3, 0.3}, {0.8, 1.8, 33, 0.3, 0.3}}, {{0.8, 4.0, 0.040}}, 0.6f, false},
    // Too faint to fill the gaps, and a click that is over within 40 ms.
    {"a faint drum on the held root", {{0.2, 1.8, 33, 0.3, 0.3}}, {{0.8, 0.3, 0.150}}, 0.6f, false},
    {"a click on the held root", {{0.2, 1.8, 33, 0.3, 0.3}}, {{0.8, 4.0, 0.005}}, 0.6f, false},
    {"the held root alone", {{0.2, 1.8, 33, 0.3, 0.3}}, {}, 0.6f, false},
    // Let go 60 ms before and struck again on the drum.
    {"struck again after a release", {{0.2, 0.74, 33, 0.3, 0.3}, {0.8, 1.8, 33, 0.3, 0.3}}, {drum_body}, 0.6f, false},
    // The note before died away long ago: the string leaps out of its own silence.
    {"struck out of silence", {{0.2, 0.45, 33, 0.3, 0.3}, {0.8, 1.8, 33, 0.3, 0.3}}, {drum_body}, 0.6f, false},
    {"the drum on the held root, heard clearly", {{0.2, 1.8, 33, 0.3, 0.3}}, {drum_body}, 0.7f, false},
};

TEST(DrumBetweenHarmonics, ADrumFillsTheGapsBetweenTheHeldNotesHarmonics) {
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 33, 790, 810, c.onset);
        const auto audio = plucks(c.audio, 0.0, 2.0, c.hits);
        postprocess::HarmonicEnergy energy(audio);
        postprocess::HarmonicEnergy fine(audio, postprocess::between_window_s);
        EXPECT_EQ(postprocess::drum_between_harmonics(activations, energy, fine, 0.8, 33), c.drum) << c.what;
    }
}

}  // namespace
