#include <gtest/gtest.h>

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/released_repeats.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// On the bass alone, a note the network held over a quiet repeat of it that it heard no onset
// for (a ghost note right after a release), split where the audio shows the string let go and
// played again.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

TEST(SplitReleasedRepeats, SplitsWhereTheStringIsLetGoAndPlayedAgain) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float heard;                 // the network's note output at the pitch all along
        std::vector<double> starts;  // of the notes that come out
        float onset = 0.0f;          // the network's onset at the last start
    } cases[] = {
        // Let go at 0.6 s and a ghost note 11 dB quieter played at once: no rise at all.
        {"a quiet note right after a release", {{0.2, 0.6, 40}, {0.6, 1.4, 40, 0.08}}, 0.6f, {0.2, 0.6}},
        // An FM slap's note-off leaves a 30 ms gap before the ghost.
        {"a quiet note after a short gap", {{0.2, 0.6, 40}, {0.63, 1.4, 40, 0.06}}, 0.6f, {0.2, 0.63}},
        {"let go into silence", {{0.2, 0.6, 40}}, 0.6f, {0.2}},
        {"a held tone", {{0.2, 1.4, 40}}, 0.6f, {0.2}},
        {"a fast-dying held tone", {{0.2, 1.4, 40, 0.3, 8.0}}, 0.6f, {0.2}},
        {"a quieter note the network does not hear", {{0.2, 0.6, 40}, {0.6, 1.4, 40, 0.08}}, 0.1f, {0.2}},
        // Too near the note's start: its own attack and decay.
        {"a ghost 80 ms after the start", {{0.2, 0.28, 40}, {0.28, 1.4, 40, 0.08}}, 0.6f, {0.2}},
        // A sixteenth at 120 BPM: split where the network heard an onset, however weak.
        {"a ghost a sixteenth after the start", {{0.2, 0.325, 40}, {0.325, 1.4, 40, 0.08}}, 0.6f, {0.2, 0.325}, 0.35f},
        {"a ghost a sixteenth after the start, no onset heard", {{0.2, 0.325, 40}, {0.325, 1.4, 40, 0.08}}, 0.6f, {0.2}},
        // A muted ghost 23 dB under the note (18 under the string just before): far louder than silence.
        {"a muted ghost right after a release", {{0.2, 0.6, 40}, {0.6, 1.4, 40, 0.02}}, 0.6f, {0.2, 0.6}, 0.35f},
        {"a muted ghost, no onset heard", {{0.2, 0.6, 40}, {0.6, 1.4, 40, 0.02}}, 0.6f, {0.2}},
        // A dead note: 60 ms, then the string is silent until the next note.
        {"a dead note right after a release", {{0.2, 0.6, 40}, {0.6, 0.66, 40, 0.08, 8.0}}, 0.6f, {0.2, 0.6}, 0.35f},
    };
    const std::vector<TimedNote> held{{0.2, 1.2, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 40, 200, 1400, c.heard);
        if (c.onset > 0.0f) {
            const auto at = static_cast<std::uint64_t>(c.starts.back() * 1000.0);
            transcribe_testing::set_pitch(activations.onsets, 40, at, at + 15, c.onset);
        }
        const auto out = postprocess::split_released_repeats(held, activations, transcribe_testing::plucks(c.audio));
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The release is read through a 46 ms window: the split lands within 35 ms, a little
            // later after a deep fall.
            EXPECT_NEAR(out[i].start, c.starts[i], 0.040) << c.what;
            EXPECT_EQ(out[i].pitch, 40) << c.what;
            EXPECT_EQ(out[i].velocity, 90) << c.what;
        }
        EXPECT_NEAR(out.back().start + out.back().duration, 1.4, 1e-9) << c.what;
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            EXPECT_NEAR(out[i].start + out[i].duration, out[i + 1].start, 1e-9) << c.what;
    }
}

// A ghost a sixteenth long right before the next note (the note found ends there): the quiet
// part is read from the lowest level after the release, 60-75 ms before that end.
TEST(SplitReleasedRepeats, SplitsOffAGhostEndingAtTheNextNote) {
    const struct {
        const char* what;
        double ends;  // where the note found ends
        std::size_t notes;
    } cases[] = {
        {"105 ms of ghost", 0.705, 2},
        {"40 ms of ghost", 0.64, 1},
    };
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 40, 200, 1400, 0.6f);
        const auto audio = transcribe_testing::plucks({{0.2, 0.6, 40}, {0.6, c.ends, 40, 0.08}});
        const std::vector<TimedNote> held{{0.2, c.ends - 0.2, 40, 90}};
        const auto out = postprocess::split_released_repeats(held, activations, audio);
        ASSERT_EQ(out.size(), c.notes) << c.what;
        EXPECT_NEAR(out.back().start + out.back().duration, c.ends, 1e-9) << c.what;
        if (out.size() == 2) {
            EXPECT_NEAR(out[1].start, 0.6, 0.040) << c.what;
        }
    }
}

// A synth's ghost: the root's release fades over 50 ms (read through the 46 ms window, about
// 2 dB per 10 ms: no sharp fall) into a quieter note held on. Where the network hears an onset there it splits off; a gentle
// release into silence, or with no onset heard, stays one note.
TEST(SplitReleasedRepeats, SplitsOffAGhostAfterAGentleRelease) {
    const struct {
        const char* what;
        double ghost;  // the quiet note's level, 0: none
        float onset;
        std::size_t notes;
    } cases[] = {
        {"a ghost under an onset", 0.065, 0.4f, 2},
        {"a ghost, no onset heard", 0.065, 0.0f, 1},
        {"released into silence", 0.0, 0.4f, 1},
    };
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 40, 200, 1400, 0.6f);
        if (c.onset > 0.0f) transcribe_testing::set_pitch(activations.onsets, 40, 610, 625, c.onset);
        // The root held at 0.3 until 0.6 s, then dying at 3 dB per 10 ms.
        std::initializer_list<Pluck> with_ghost = {{0.2, 0.6, 40, 0.3, 0.0}, {0.6, 0.8, 40, 0.3, 35.0},
                                                   {0.6, 1.4, 40, c.ghost, 0.0}};
        std::initializer_list<Pluck> without = {{0.2, 0.6, 40, 0.3, 0.0}, {0.6, 0.8, 40, 0.3, 35.0}};
        const auto audio = transcribe_testing::plucks(c.ghost > 0.0 ? with_ghost : without);
        const std::vector<TimedNote> held{{0.2, 1.2, 40, 90}};
        const auto out = postprocess::split_released_repeats(held, activations, audio);
        ASSERT_EQ(out.size(), c.notes) << c.what;
        if (out.size() == 2) {
            EXPECT_NEAR(out[1].start, 0.64, 0.05) << c.what;
        }
    }
}

// A repeat the decoder started on the network's onset, under the release of the note before:
// the joining of repeats keeps it on the bass alone, where the string's level falls fast there
// and does not come back (a quiet synth note under a long release), and joins a note the
// decoder split where the string only rings on. A repeat let go again within 80 ms, too soon for
// its rise to last, stays apart on the bass alone where the string starts a new phase, and joins
// where its harmonics run on as before.
TEST(MergeUnstruckRepeats, OnTheBassAloneARepeatUnderAReleaseOrInANewPhaseStays) {
    const std::vector<TimedNote> under_release = {{0.2, 0.4, 40, 90}, {0.6, 0.8, 40, 60}};
    // E2 rings 32.47 periods from 0.206 s to 0.6 s: struck again there, its fundamental's phase
    // turns half a period. From 0.19955 s it is 33 periods: the strike keeps the phase.
    const std::vector<TimedNote> short_repeat = {{0.206, 0.394, 40, 90}, {0.6, 0.08, 40, 90}};
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float onset;
        std::size_t song, bass_alone;  // notes left
        const std::vector<TimedNote>& notes;
    } cases[] = {
        {"a quiet note dying under the release", {{0.2, 0.6, 40}, {0.6, 1.4, 40, 0.1, 8.0}}, 0.55f, 1, 2, under_release},
        {"the same, without an onset", {{0.2, 0.6, 40}, {0.6, 1.4, 40, 0.1, 8.0}}, 0.3f, 1, 1, under_release},
        {"a held note split by the decoder", {{0.2, 1.4, 40}}, 0.55f, 1, 1, under_release},
        {"a short repeat struck in a new phase", {{0.206, 0.6, 40}, {0.6, 0.68, 40}}, 0.55f, 1, 2, short_repeat},
        {"a short repeat struck in the same phase", {{0.19955, 0.6, 40}, {0.6, 0.68, 40}}, 0.55f, 1, 1, short_repeat},
        {"a short held note split by the decoder", {{0.206, 0.68, 40}}, 0.55f, 1, 1, short_repeat},
    };
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 590, 610, c.onset);
        const auto audio = transcribe_testing::plucks(c.audio);
        EXPECT_EQ(postprocess::merge_unstruck_repeats(c.notes, activations, audio).size(), c.song) << c.what;
        EXPECT_EQ(postprocess::merge_unstruck_repeats(c.notes, activations, audio, true).size(), c.bass_alone)
            << "bass alone: " << c.what;
    }
}

}  // namespace
