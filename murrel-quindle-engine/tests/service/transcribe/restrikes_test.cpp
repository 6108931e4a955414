#include <gtest/gtest.h>

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/restrikes.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// A note the network held over a repeat of it, split only where the audio strikes it again.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Hit;
using transcribe_testing::Pluck;

TEST(SplitRestruckNotes, SplitsOnlyWhereTheStringIsStruckAgain) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::initializer_list<Hit> hits;
        std::uint64_t onset_ms;  // a single-frame onset peak at pitch 40
        float onset;
        std::vector<double> starts;  // of the notes that come out
    };
    // The network hears one note from 0.2 to 1.7 s.
    const Case cases[] = {
        // Struck again at 1.0 s; the onset output peaks 60 ms late and too weak to start a note.
        {"struck again under a weak onset", {{0.2, 1.0, 40}, {1.0, 1.8, 40}}, {}, 1060, 0.45f, {0.2, 1.0}},
        {"struck again, no onset to speak of", {{0.2, 1.0, 40}, {1.0, 1.8, 40}}, {}, 1060, 0.3f, {0.2}},
        {"an onset peak on a held tone", {{0.2, 1.8, 40}}, {}, 1060, 0.45f, {0.2}},
        // A kick on the held note lifts its harmonics for a moment.
        {"a drum hit on a held tone", {{0.2, 1.8, 40}}, {{1.0, 0.3, 0.03}}, 1060, 0.45f, {0.2}},
        // A tom's or a kick's boom an octave up, 140 ms long: up for 90 ms, with no release
        // before it and not 2 dB up 150 ms on.
        {"a short boom on a held tone", {{0.2, 1.8, 40}, {1.0, 1.14, 52}}, {}, 1060, 0.45f, {0.2}},
        // The network's own onset for the note, 90 ms after its attack.
        {"the note's own late onset", {{0.2, 1.8, 40}}, {}, 290, 0.6f, {0.2}},
        {"struck again too near the end", {{0.2, 1.65, 40}, {1.65, 1.8, 40}}, {}, 1680, 0.45f, {0.2}},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, c.onset_ms - 5, c.onset_ms + 5, c.onset);
        const std::vector<TimedNote> held{{0.2, 1.5, 40, 90}};
        const auto out = postprocess::split_restruck_notes(held, activations,
                                                           transcribe_testing::plucks(c.audio, 0.0, 2.0, c.hits));
        ASSERT_EQ(out.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The split lands on the attack (the rise is found up to a few ms early).
            EXPECT_NEAR(out[i].start, c.starts[i], 0.025) << c.what;
            EXPECT_EQ(out[i].pitch, 40) << c.what;
            EXPECT_EQ(out[i].velocity, 90) << c.what;
        }
        EXPECT_NEAR(out.back().start + out.back().duration, 1.7, 1e-9) << c.what;
        if (out.size() == 2) {
            EXPECT_NEAR(out[0].start + out[0].duration, out[1].start, 1e-9) << c.what;
        }
    }
}

// A slapped repeat dies within 100 ms: under the bass alone, where no drum plays, a sharp rise
// after a release splits though the level does not hold; the network may hear its onset only
// an octave up.
TEST(SplitRestruckNotes, OnTheBassAloneAShortSlappedRepeatSplits) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::uint8_t onset_pitch;
        std::size_t song, bass_alone;  // notes that come out
    } cases[] = {
        {"released and struck again", {{0.2, 0.66, 40}, {0.7, 1.8, 40, 0.3, 20.0}}, 40, 1, 2},
        {"its onset heard an octave up", {{0.2, 0.66, 40}, {0.7, 1.8, 40, 0.3, 20.0}}, 52, 1, 2},
        {"no release before the rise", {{0.2, 1.8, 40}, {0.7, 1.8, 40, 0.3, 20.0}}, 40, 1, 1},
        {"a held tone", {{0.2, 1.8, 40}}, 40, 1, 1},
    };
    const std::vector<TimedNote> held{{0.2, 1.5, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, c.onset_pitch, 755, 765, 0.45f);
        const auto audio = transcribe_testing::plucks(c.audio);
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, audio).size(), c.song) << c.what;
        const auto alone = postprocess::split_restruck_notes(held, activations, audio, true);
        ASSERT_EQ(alone.size(), c.bass_alone) << "bass alone: " << c.what;
        if (alone.size() == 2) {
            EXPECT_NEAR(alone[1].start, 0.7, 0.03) << c.what;
        }
    }
}

// A slapped sixteenth struck again at 125 BPM and up comes 100-120 ms after the note before it
// began: on the bass alone a sharp rise after a release under a clear onset of the pitch
// splits there; short of a clear onset the note's own late onset is not told from it.
TEST(SplitRestruckNotes, OnTheBassAloneASixteenthStruckAgainUnderAClearOnsetSplits) {
    const struct {
        const char* what;
        double again;   // when the string is struck again
        float onset;    // the network's onset there
        std::size_t bass_alone;  // notes that come out
    } cases[] = {
        {"120 ms on, a clear onset", 0.32, 0.7f, 2},
        {"120 ms on, a weak onset", 0.32, 0.45f, 1},
        {"80 ms on, a clear onset: the note's own attack", 0.28, 0.7f, 1},
    };
    const std::vector<TimedNote> held{{0.2, 1.3, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        const auto at = static_cast<std::uint64_t>(c.again * 1000.0);
        transcribe_testing::set_pitch(activations.onsets, 40, at + 5, at + 15, c.onset);
        const auto audio = transcribe_testing::plucks({{0.2, c.again - 0.02, 40}, {c.again, 1.8, 40, 0.3, 20.0}});
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, audio).size(), 1u) << c.what;
        const auto alone = postprocess::split_restruck_notes(held, activations, audio, true);
        ASSERT_EQ(alone.size(), c.bass_alone) << "bass alone: " << c.what;
        if (alone.size() == 2) {
            EXPECT_NEAR(alone[1].start, c.again, 0.03) << c.what;
        }
    }
}

// A keys chord struck two octaves up over a note the network held: its tones lift the note's
// harmonics and stay, and the network's onset at the held pitch peaks weakly inside the note,
// but the fundamental does not rise: the chord is another voice, and the note stays whole.
TEST(SplitRestruckNotes, NotWhereAChordIsStruckInAnotherVoice) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t parts;
    } cases[] = {
        {"a stab on a held synth note", {{0.2, 1.8, 40, 0.3, 0.0}, {1.0, 1.3, 59, 0.4}, {1.0, 1.3, 64, 0.4}, {1.0, 1.3, 68, 0.4}}, 1},
        {"the string struck again under the stab",
         {{0.2, 0.98, 40, 0.3, 0.0}, {1.0, 1.8, 40, 0.3, 0.0}, {1.0, 1.3, 59, 0.4}, {1.0, 1.3, 64, 0.4}, {1.0, 1.3, 68, 0.4}},
         2},
    };
    const std::vector<TimedNote> held{{0.2, 1.5, 40, 90}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 1055, 1065, 0.45f);
        for (std::uint8_t tone : {64, 68}) transcribe_testing::set_pitch(activations.onsets, tone, 1000, 1020, 0.9f);
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, transcribe_testing::plucks(c.audio)).size(), c.parts)
            << c.what;
    }
}

// A kick on a held E2 while the keys strike its octave and fifth (E3, B3: its 2nd and 3rd
// harmonics) and hold them: the harmonics rise and stay up under a weak onset at the pitch, but
// the E2's own fundamental rises only for the thump. The note stays whole; the string struck
// again under the same kick and chord splits. (Acoustic and slapped basses under keys in their
// octave, off-beat stabs.)
TEST(SplitRestruckNotes, NotWhereAKickAndTheKeysLiftTheHeldNotesHarmonics) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t parts;
    } cases[] = {
        {"the root held on", {{0.2, 1.8, 40, 0.3, 0.3}, {1.0, 1.8, 52, 0.3, 0.5}, {1.0, 1.8, 59, 0.3, 0.5}}, 1},
        {"the root struck again",
         {{0.2, 0.99, 40, 0.3, 0.3}, {1.0, 1.8, 40, 0.3, 0.3}, {1.0, 1.8, 52, 0.3, 0.5}, {1.0, 1.8, 59, 0.3, 0.5}},
         2},
    };
    const std::vector<TimedNote> held{{0.2, 1.5, 40, 90}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 1055, 1065, 0.5f);
    for (const auto& c : cases) {
        const auto audio = transcribe_testing::plucks(c.audio, 0.0, 2.0, {Hit{1.0, 0.4, 0.03}});
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, audio).size(), c.parts) << c.what;
    }
}

// A string that dies fast (10 dB in 100 ms, as some fonts' acoustic bass does) reads as
// released; a quiet keys stab in its octave on the off-beat lifts its harmonics over their
// dying level and holds them, under a weak onset at the pitch. The note stays whole: struck
// again, the string comes back up.
TEST(SplitRestruckNotes, NotWhereAStabLiftsAFastDyingNote) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t parts;
    } cases[] = {
        {"a stab on the dying note", {{0.75, 1.8, 40, 0.3, 12.0}, {1.0, 1.8, 52, 0.03, 0.5}}, 1},
        {"a quieter stab on a faster dying note", {{0.75, 1.8, 40, 0.3, 14.0}, {1.0, 1.8, 52, 0.02, 0.5}}, 1},
        {"the string struck again",
         {{0.75, 0.99, 40, 0.3, 12.0}, {1.0, 1.8, 40, 0.3, 12.0}, {1.0, 1.8, 52, 0.03, 0.5}},
         2},
    };
    const std::vector<TimedNote> held{{0.75, 0.95, 40, 90}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 1055, 1065, 0.5f);
    for (const auto& c : cases)
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, transcribe_testing::plucks(c.audio)).size(), c.parts)
            << c.what;
}

// A kick tuned to a held E2 (its thump on the note's own 82 Hz, 150 ms long) under a fair onset
// at the pitch lifts the fundamental, which falls back to the string's level: the note the
// network heard whole stays whole. The string struck again under the same kick splits.
TEST(SplitRestruckNotes, NotWhereAKickOnTheHeldNotesOwnPitchFallsBack) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t parts;
    } cases[] = {
        {"the note held on under the kick", {{0.2, 1.8, 40, 0.3, 0.3}}, 1},
        {"the string struck again on the kick", {{0.2, 0.99, 40, 0.3, 0.3}, {1.0, 1.8, 40, 0.6, 0.3}}, 2},
    };
    const std::vector<TimedNote> held{{0.2, 1.5, 40, 90}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 1035, 1045, 0.6f);
    for (const auto& c : cases) {
        auto audio = transcribe_testing::plucks(c.audio);
        transcribe_testing::add_thump(audio, 1.0, 0.5, {82.4}, 0.150, 0.005);
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, audio).size(), c.parts) << c.what;
        // No drum plays under the bass alone: a rise that lasts is the string.
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, audio, true).size(), 2u) << "bass alone: " << c.what;
    }
}

// Floor toms ringing on a held A1 (tones on its fundamental and octave, swelling over 30 ms) under
// a fair onset at the pitch lift its lowest harmonics and keep them up; its harmonics 3-8 barely
// move, so the note the network heard whole stays whole. Struck again under the same toms, it splits.
TEST(SplitRestruckNotes, NotWhereDrumsRingOnTheHeldNote) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t parts;
    } cases[] = {
        {"the root held on under the toms", {{0.2, 1.8, 33, 0.3, 0.3}}, 1},
        {"the root struck again on the toms", {{0.2, 0.99, 33, 0.3, 0.3}, {1.0, 1.8, 33, 0.6, 0.3}}, 2},
    };
    const std::vector<TimedNote> held{{0.2, 1.5, 33, 90}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 33, 1035, 1045, 0.6f);
    for (const auto& c : cases) {
        auto audio = transcribe_testing::plucks(c.audio);
        transcribe_testing::add_ringing_drum(audio, 1.0, 0.5, {55.0, 110.0}, 0.250, 0.030);
        EXPECT_EQ(postprocess::split_restruck_notes(held, activations, audio).size(), c.parts) << c.what;
    }
}

TEST(SplitRestruckNotes, LeavesOtherPitchesAndSilenceAlone) {
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 1055, 1065, 0.45f);
    const auto audio = transcribe_testing::plucks({{0.2, 1.0, 40}, {1.0, 1.8, 40}});
    // The onset and the attack are another pitch's.
    const std::vector<TimedNote> other{{0.2, 1.5, 45, 90}};
    EXPECT_EQ(postprocess::split_restruck_notes(other, activations, audio), other);
    const std::vector<TimedNote> none;
    EXPECT_TRUE(postprocess::split_restruck_notes(none, activations, audio).empty());
    const std::vector<TimedNote> held{{0.2, 1.5, 40, 90}};
    EXPECT_EQ(postprocess::split_restruck_notes(held, activations, transcribe_testing::plucks({})), held);
}

}  // namespace
