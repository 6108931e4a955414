#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/ringing_repeats.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// A held A1 read as two notes at 1 s, with the string left ringing or struck again there, and
// the cases the joining of ringing repeats must leave alone.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::note::TimedNote;
using transcribe_testing::plucks;

constexpr int a1 = 33;
const std::vector<TimedNote> split = {{0.1, 0.9, a1, 100}, {1.0, 0.8, a1, 100}};

TEST(RingingRepeats, AStringLeftRingingIsJoinedAndOneStruckAgainIsNot) {
    const auto silent = transcribe_testing::silent_activations(200);
    const auto ringing = plucks({{0.1, 1.8, a1, 0.3, 0.8}});
    const auto joined = postprocess::join_ringing_repeats(split, silent, ringing);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_DOUBLE_EQ(joined[0].start, 0.1);
    EXPECT_DOUBLE_EQ(joined[0].duration, 1.7);

    // Struck again at the same level a little after 1 s (a phase of its own, 1 s being 55 whole
    // periods), with no release and no rise: only the phase tells.
    const auto struck = plucks({{0.1, 1.003, a1, 0.3, 0.0}, {1.003, 1.8, a1, 0.3, 0.0}});
    postprocess::StringPhase phase(struck);
    const auto through = phase.through(0.1, 1.0, 1.8, a1);
    ASSERT_TRUE(through.has_value());
    EXPECT_LT(through->alignment, 0.8f);
    EXPECT_EQ(postprocess::join_ringing_repeats(split, silent, struck).size(), 2u);
}

TEST(RingingRepeats, LeavesOtherPitchesGapsAndSureOnsetsAlone) {
    const auto silent = transcribe_testing::silent_activations(200);
    const auto ringing = plucks({{0.1, 1.8, a1, 0.3, 0.8}});
    const struct {
        const char* what;
        std::vector<TimedNote> notes;
    } cases[] = {
        {"another pitch", {{0.1, 0.9, a1, 100}, {1.0, 0.8, a1 + 7, 100}}},
        {"an octave", {{0.1, 0.9, a1, 100}, {1.0, 0.8, a1 + 12, 100}}},
        {"91 ms apart", {{0.1, 0.809, a1, 100}, {1.0, 0.8, a1, 100}}},
        {"one note", {{0.1, 1.7, a1, 100}}},
    };
    for (const auto& c : cases) EXPECT_EQ(postprocess::join_ringing_repeats(c.notes, silent, ringing), c.notes) << c.what;

    auto heard = silent;
    transcribe_testing::set_pitch(heard.onsets, a1, 990, 1010, 0.8f);
    EXPECT_EQ(postprocess::join_ringing_repeats(split, heard, ringing).size(), 2u) << "a sure onset";
    EXPECT_EQ(postprocess::join_ringing_repeats(split, silent, pcm_core::AudioBuffer{}).size(), 2u) << "no audio";
}

// A held A1 (six harmonics at 1/h, from 0.1 s, its amplitude falling by e^-0.8 a second or, at
// `decay` 0, sustained) whose harmonics 5 and 6 turn a quarter period at 1 s, as a drum's partials
// on them leave them: four of six harmonics run on, a loose alignment (about 0.67), or closer
// where they turn less; harmonics 3-6 louder from 1 s by `brighten` (amplitude).
pcm_core::AudioBuffer held_with_upper_harmonics_turned(double decay = 0.8, double turn = M_PI / 2.0,
                                                       double brighten = 1.0) {
    constexpr double rate = transcribe_testing::pluck_rate;
    std::vector<float> samples(static_cast<std::size_t>(2.0 * rate), 0.0f);
    const double f0 = 440.0 * std::pow(2.0, (a1 - 69) / 12.0);
    for (auto i = static_cast<std::size_t>(0.1 * rate); i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * M_PI * h * f0 * t + (h >= 5 && t >= 1.0 ? turn : 0.0)) / h * (h >= 3 && t >= 1.0 ? brighten : 1.0);
        samples[i] = static_cast<float>(0.3 * std::exp(-decay * (t - 0.1)) * v);
    }
    return {pcm_core::Mono{}, std::move(samples), 44100, false};
}

TEST(RingingRepeats, ALooseAlignmentJoinsOnlyAStringThatHasRungLong) {
    const auto silent = transcribe_testing::silent_activations(200);
    const auto audio = held_with_upper_harmonics_turned();
    postprocess::StringPhase phase(audio);
    const auto through = phase.through(0.1, 1.0, 1.8, a1);
    ASSERT_TRUE(through.has_value());
    EXPECT_GT(through->alignment, 0.6f);
    EXPECT_LT(through->alignment, 0.8f);
    const struct {
        const char* what;
        std::vector<TimedNote> notes;
        std::size_t left;
    } cases[] = {
        {"rung 900 ms", split, 1},
        {"rung 600 ms", {{0.4, 0.6, a1, 100}, {1.0, 0.8, a1, 100}}, 1},
        {"rung 400 ms", {{0.6, 0.4, a1, 100}, {1.0, 0.8, a1, 100}}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(postprocess::join_ringing_repeats(c.notes, silent, audio).size(), c.left) << c.what;
    // A sustained tone has not decayed: a synth struck again may keep its phase.
    EXPECT_EQ(postprocess::join_ringing_repeats(split, silent, held_with_upper_harmonics_turned(0.0)).size(), 2u);
    // A clear onset (0.7) is a strike there, however long the string rang.
    auto heard = silent;
    transcribe_testing::set_pitch(heard.onsets, a1, 990, 1010, 0.72f);
    EXPECT_EQ(postprocess::join_ringing_repeats(split, heard, audio).size(), 2u);
}

// Harmonics 5 and 6 turned a fifth of a period (an alignment of about 0.77) on a string that rang
// only 400 ms and was not let go: a drum on the held note, whatever the string's sound. A clear
// onset is a strike there, and so are upper harmonics brightening 9.5 dB (a soft slap); a
// sustained tone has not decayed (a synth's repeats keep their phase and do not dip).
TEST(RingingRepeats, AStringBarelyLetGoJoinsOnACloserAlignment) {
    const auto silent = transcribe_testing::silent_activations(200);
    auto heard = silent;
    transcribe_testing::set_pitch(heard.onsets, a1, 990, 1010, 0.72f);
    const std::vector<TimedNote> short_held = {{0.6, 0.4, a1, 100}, {1.0, 0.8, a1, 100}};
    const struct {
        const char* what;
        double decay, turn, brighten;
        const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations;
        std::size_t left;
    } cases[] = {
        {"turned a fifth of a period", 0.8, 0.4 * M_PI, 1.0, silent, 1},
        {"turned a quarter period", 0.8, M_PI / 2.0, 1.0, silent, 2},
        {"under a clear onset", 0.8, 0.4 * M_PI, 1.0, heard, 2},
        {"its upper harmonics brightened", 0.8, 0.4 * M_PI, 3.0, silent, 2},
        {"a sustained tone", 0.0, 0.4 * M_PI, 1.0, silent, 2},
    };
    for (const auto& c : cases) {
        const auto audio = held_with_upper_harmonics_turned(c.decay, c.turn, c.brighten);
        EXPECT_EQ(postprocess::join_ringing_repeats(short_held, c.activations, audio).size(), c.left) << c.what;
    }
}

}  // namespace
