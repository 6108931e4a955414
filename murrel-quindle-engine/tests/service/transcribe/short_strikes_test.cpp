#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/short_strikes.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Notes too short for the song recipe's decoder, taken back where the network heard a clear
// onset and the audio strikes them.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

struct Heard {
    std::uint8_t pitch;
    float onset;           // one frame's peak at 511 ms, just after the attack at 0.5 s
    std::uint64_t to_ms;   // the note activation (0.6) from 500 ms on
};

TEST(TakeBackShortStrikes, TakesBackWhatTheNetworkAndTheAudioBothStrike) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        Heard heard;
        std::vector<TimedNote> found;  // by the first reading
        int added;                     // the pitch of the note added at 0.5 s, 0 for none
    };
    const std::vector<TimedNote> root{{0.2, 1.0, 40, 90}};
    const std::vector<TimedNote> around{{0.2, 0.28, 40, 90}, {0.62, 0.5, 40, 90}};
    const Case cases[] = {
        {"an octave popped over a held root", {{0.2, 1.2, 40}, {0.5, 0.6, 52, 0.3, 8.0}}, {52, 0.9f, 595}, root, 52},
        {"a sixteenth between two notes", {{0.2, 0.48, 40}, {0.5, 0.6, 43, 0.3, 8.0}, {0.62, 1.2, 40}},
         {43, 0.9f, 595}, around, 43},
        {"the onset not clear", {{0.2, 1.2, 40}, {0.5, 0.6, 52, 0.3, 8.0}}, {52, 0.6f, 595}, root, 0},
        // Long enough for the first reading, which would have kept it had it been a note.
        {"as long as the first reading keeps", {{0.2, 1.2, 40}, {0.5, 0.7, 52, 0.3, 8.0}}, {52, 0.9f, 700}, root, 0},
        // The network hears the root's second harmonic struck, but no string is struck there.
        {"nothing struck in the audio", {{0.2, 1.2, 40}}, {52, 0.9f, 595}, root, 0},
        {"beside the start of a note found", {{0.2, 1.2, 40}, {0.5, 0.6, 52, 0.3, 8.0}}, {52, 0.9f, 595},
         {{0.2, 0.33, 40, 90}, {0.54, 0.6, 45, 90}}, 0},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, c.heard.pitch, 505, 515, c.heard.onset);
        transcribe_testing::set_pitch(activations.notes, c.heard.pitch, 500, c.heard.to_ms, 0.6f);
        const auto out =
            postprocess::take_back_short_strikes(c.found, activations, transcribe_testing::plucks(c.audio), 28, 67, true);
        ASSERT_EQ(out.size(), c.found.size() + (c.added != 0 ? 1 : 0)) << c.what;
        ASSERT_TRUE(std::ranges::is_sorted(out, {}, &TimedNote::start)) << c.what;
        if (c.added == 0) {
            EXPECT_EQ(out, c.found) << c.what;
            continue;
        }
        const auto strike = std::ranges::find(out, c.added, &TimedNote::pitch);
        ASSERT_NE(strike, out.end()) << c.what;
        EXPECT_NEAR(strike->start, 0.5, 0.03) << c.what;
        EXPECT_GT(strike->duration, 0.05) << c.what;
        EXPECT_EQ(strike->velocity, 90) << c.what;
        // Nothing found sounds over it: the note before ends at it, the one after bounds it.
        for (const TimedNote& n : out) {
            if (&n == &*strike) continue;
            const bool before = n.start < strike->start;
            if (before) EXPECT_LE(n.start + n.duration, strike->start + 1e-9) << c.what;
            else EXPECT_GE(n.start, strike->start + strike->duration - 1e-9) << c.what;
        }
    }
}

// In the song with other instruments the keys' chord tones and the held note's own harmonics
// are struck too: only a strike of the bass's own kind is taken.
TEST(TakeBackShortStrikes, InTheSongOnlyTheBassesOwnStrikes) {
    const struct {
        const char* what;
        int pitch;
        bool song, alone;  // taken
        double root_to = 1.2;
    } cases[] = {
        {"a fifth over the held root", 47, true, true},
        {"the octave over the held root", 52, false, true},
        {"a chord tone two octaves up", 64, false, true},
        // Let go and struck again while the network heard it going on.
        {"the held root's own pitch", 40, false, true, 0.45},
    };
    const std::vector<TimedNote> root{{0.2, 1.0, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        const auto p = static_cast<std::uint8_t>(c.pitch);
        transcribe_testing::set_pitch(activations.onsets, p, 505, 515, 0.9f);
        transcribe_testing::set_pitch(activations.notes, p, 500, 595, 0.6f);
        const auto audio = transcribe_testing::plucks({{0.2, c.root_to, 40}, {0.5, 0.6, c.pitch, 0.3, 8.0}});
        for (const bool alone : {false, true}) {
            const auto out = postprocess::take_back_short_strikes(root, activations, audio, 28, 67, alone);
            EXPECT_EQ(out.size(), (alone ? c.alone : c.song) ? 2u : 1u) << c.what << (alone ? ", alone" : ", in the song");
        }
    }
}

// In the song a strike the network hears less clearly (0.6 to 0.7) is taken where the audio
// strikes it plainly; on the bass alone the clear onset stays the rule.
TEST(TakeBackShortStrikes, InTheSongAStrikeHeardLessClearlyNeedsAPlainRise) {
    const struct {
        const char* what;
        float onset;
        double level;  // of the fifth struck at 0.5 s over a quietly held root
        bool song, alone;  // taken
    } cases[] = {
        {"heard clearly, struck softly", 0.9f, 0.06, true, true},
        {"heard less clearly, struck plainly", 0.65f, 0.3, true, false},
        {"heard less clearly, struck softly", 0.65f, 0.06, false, false},
        {"heard weakly, struck plainly", 0.55f, 0.3, false, false},
    };
    const std::vector<TimedNote> root{{0.2, 1.0, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 47, 505, 515, c.onset);
        transcribe_testing::set_pitch(activations.notes, 47, 500, 595, 0.6f);
        const auto audio = transcribe_testing::plucks({{0.2, 1.2, 40, 0.05}, {0.5, 0.6, 47, c.level, 8.0}}, 0.003);
        for (const bool alone : {false, true}) {
            const auto out = postprocess::take_back_short_strikes(root, activations, audio, 28, 67, alone);
            EXPECT_EQ(out.size(), (alone ? c.alone : c.song) ? 2u : 1u) << c.what << (alone ? ", alone" : ", in the song");
        }
    }
}

TEST(TakeBackShortStrikes, NothingHeardLeavesTheNotes) {
    const std::vector<TimedNote> found{{0.3, 0.9, 40, 90}};
    const auto audio = transcribe_testing::plucks({{0.3, 1.2, 40}});
    EXPECT_EQ(postprocess::take_back_short_strikes(found, transcribe_testing::silent_activations(200), audio, 28, 67, true),
              found);
    EXPECT_TRUE(postprocess::take_back_short_strikes({}, transcribe_testing::silent_activations(3), audio, 28, 67, true).empty());
}

}  // namespace
