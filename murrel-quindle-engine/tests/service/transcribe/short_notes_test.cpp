#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/short_notes.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Short notes the network heard with a clear onset and too little note activation for the
// decoder, taken back where the audio strikes them.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

struct Heard {
    std::uint8_t pitch;
    float onset, note;  // the onset peaks 60 ms after the attack at 0.5 s
};

TEST(RescueShortNotes, TakesBackWhatTheAudioStrikes) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<Heard> heard;
        std::vector<TimedNote> found;     // by the decoder
        std::vector<int> pitches;         // of the notes added, each starting at 0.5 s
    };
    const Case cases[] = {
        {"a short slapped note", {{0.5, 0.65, 40, 0.3, 8.0}}, {{40, 0.6f, 0.3f}}, {}, {40}},
        {"heard an octave up too", {{0.5, 0.65, 40, 0.3, 8.0}}, {{40, 0.6f, 0.3f}, {52, 0.6f, 0.3f}}, {}, {40}},
        // The network heard only the low note's second harmonic: the octave below sounds.
        {"heard only at its octave", {{0.5, 0.65, 28, 0.3, 8.0}}, {{40, 0.6f, 0.3f}}, {}, {28}},
        {"the onset too weak", {{0.5, 0.65, 40, 0.3, 8.0}}, {{40, 0.45f, 0.3f}}, {}, {}},
        // The lowest strings the network hears weakly; struck plainly out of silence, they count.
        {"a low string weakly heard", {{0.5, 0.7, 28, 0.3, 8.0}}, {{28, 0.4f, 0.3f}}, {}, {28}},
        {"a low string hardly heard", {{0.5, 0.7, 28, 0.3, 8.0}}, {{28, 0.25f, 0.3f}}, {}, {}},
        {"a low string weakly heard inside a note found", {{0.3, 1.2, 28}, {0.5, 0.7, 28, 0.3, 8.0}}, {{28, 0.4f, 0.3f}},
         {{0.3, 0.9, 28, 90}}, {}},
        {"no note heard under the onset", {{0.5, 0.65, 40, 0.3, 8.0}}, {{40, 0.6f, 0.1f}}, {}, {}},
        // A tone that sounds from the start: nothing struck near the onset.
        {"no attack in the audio", {{0.0, 2.0, 40}}, {{40, 0.6f, 0.3f}}, {}, {}},
        {"inside a note found", {{0.3, 1.2, 40}, {0.5, 0.65, 40, 0.3, 8.0}}, {{40, 0.6f, 0.3f}}, {{0.3, 0.9, 40, 90}}, {}},
        // The decoder found the note, late: the attack is that note's.
        {"the attack of a note found late", {{0.5, 0.9, 40}}, {{40, 0.6f, 0.3f}}, {{0.6, 0.3, 40, 90}}, {}},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (const Heard& h : c.heard) {
            transcribe_testing::set_pitch(activations.onsets, h.pitch, 555, 565, h.onset);
            transcribe_testing::set_pitch(activations.notes, h.pitch, 530, 620, h.note);
        }
        const auto out = postprocess::rescue_short_notes(c.found, activations, transcribe_testing::plucks(c.audio), 28, 67);
        ASSERT_EQ(out.size(), c.found.size() + c.pitches.size()) << c.what;
        std::vector<int> added;
        for (const TimedNote& n : out) {
            if (std::find(c.found.begin(), c.found.end(), n) != c.found.end()) continue;
            added.push_back(n.pitch);
            // The attack read from the audio lands within half a window of the true one.
            EXPECT_NEAR(n.start, 0.5, 0.03) << c.what;
            EXPECT_GT(n.duration, 0.05) << c.what;
        }
        EXPECT_EQ(added, c.pitches) << c.what;
    }
}

// A slapped line pops the octave and comes back to the root a sixteenth later: the network's note
// at the octave runs on over the root (the root's even harmonics are the octave's), and the root,
// too short for the decoder, sounds only at its odd harmonics under the octave's release.
TEST(RescueShortNotes, ARootStruckUnderThePoppedOctaveStillRinging) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<TimedNote> found;
        bool added;  // a root E2 at 0.5 s, the note found before it cut there
        float onset = 0.6f;  // the network's at the root
    };
    const Case cases[] = {
        {"the root after the octave", {{0.35, 0.5, 52, 0.3, 8.0}, {0.5, 0.6, 40, 0.3, 8.0}}, {{0.35, 0.45, 52, 90}}, true},
        // Hearing the octave go on, the network is less sure of the root's onset.
        {"its onset weakly heard", {{0.35, 0.5, 52, 0.3, 8.0}, {0.5, 0.6, 40, 0.3, 8.0}}, {{0.35, 0.45, 52, 90}}, true, 0.35f},
        {"its onset hardly heard", {{0.35, 0.5, 52, 0.3, 8.0}, {0.5, 0.6, 40, 0.3, 8.0}}, {{0.35, 0.45, 52, 90}}, false, 0.25f},
        // The next root a sixteenth on is a note of its own, not this attack read late.
        {"the next root found a sixteenth on",
         {{0.35, 0.5, 52, 0.3, 8.0}, {0.5, 0.6, 40, 0.3, 8.0}, {0.605, 0.7, 40, 0.3, 8.0}},
         {{0.35, 0.45, 52, 90}, {0.605, 0.1, 40, 90}},
         true},
        // The octave struck again: at the root's odd harmonics only the first one's end clicks.
        {"the octave struck again", {{0.35, 0.5, 52, 0.3, 8.0}, {0.5, 0.7, 52, 0.3, 8.0}}, {{0.35, 0.45, 52, 90}}, false},
        // A fifth ringing over it hides no root the way an octave does.
        {"under a fifth", {{0.35, 1.0, 47, 0.3, 8.0}, {0.5, 0.6, 40, 0.3, 8.0}}, {{0.35, 0.45, 47, 90}}, false},
        {"weakly heard with nothing over it", {{0.5, 0.6, 40, 0.3, 8.0}}, {}, false, 0.35f},
        {"the octave only just struck", {{0.47, 0.5, 52, 0.3, 8.0}, {0.5, 0.6, 40, 0.3, 8.0}}, {{0.47, 0.3, 52, 90}}, false},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 555, 565, c.onset);
        transcribe_testing::set_pitch(activations.notes, 40, 530, 620, 0.3f);
        const auto out = postprocess::rescue_short_notes(c.found, activations, transcribe_testing::plucks(c.audio), 28, 67);
        ASSERT_EQ(out.size(), c.found.size() + (c.added ? 1u : 0u)) << c.what;
        const auto root = std::ranges::find_if(out, [](const TimedNote& n) { return n.pitch == 40 && n.start < 0.55; });
        ASSERT_EQ(root != out.end(), c.added) << c.what;
        if (!c.added) {
            EXPECT_EQ(out, c.found) << c.what;
            continue;
        }
        EXPECT_NEAR(root->start, 0.5, 0.03) << c.what;
        EXPECT_GT(root->duration, 0.05) << c.what;
        EXPECT_NEAR(out.front().start + out.front().duration, root->start, 1e-9) << c.what;
        EXPECT_EQ(out.front().pitch, c.found.front().pitch) << c.what;
    }
}

TEST(RescueShortNotes, ASongThatStartsOnANote) {
    // The onset output peaks on the very first frame.
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 0, 5, 0.7f);
    transcribe_testing::set_pitch(activations.notes, 40, 0, 100, 0.3f);
    const auto out = postprocess::rescue_short_notes({}, activations, transcribe_testing::plucks({{0.0, 0.15, 40, 0.3, 8.0}}),
                                                     28, 67);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pitch, 40);
    EXPECT_LT(out[0].start, 0.03);
}

TEST(RescueShortNotes, NothingToReadLeavesTheNotes) {
    const std::vector<TimedNote> found{{0.3, 0.9, 40, 90}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 43, 1555, 1565, 0.6f);
    EXPECT_EQ(postprocess::rescue_short_notes(found, activations, transcribe_testing::plucks({}), 28, 67), found);
    EXPECT_EQ(postprocess::rescue_short_notes(found, transcribe_testing::silent_activations(0),
                                              transcribe_testing::plucks({{0.3, 1.2, 40}}), 28, 67),
              found);
}

// An FM synth bass's low E1 whose fundamental builds up after its attack: the network hears
// the E3 above with a clear onset and at E1 only a hump too weak to start a note. Read 50 ms
// after the attack the E3 is the louder; 60 to 240 ms on the E1 is.
TEST(RescueShortNotes, ALowNoteWhoseFundamentalBuildsUpLateIsReadAtItsOwnPitch) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        float low_onset;  // the network's onset hump at E1
        float upper_note;  // its note output at E3
        int pitch;        // of the note added
    };
    // The E3's own partials sound from the attack; the E1 grows in from 50 ms on.
    const Case cases[] = {
        {"the fundamental builds up late", {{0.5, 0.8, 52, 0.3, 6.0}, {0.55, 0.8, 28, 0.08, -5.0}}, 0.4f, 0.3f, 28},
        {"no onset at the low pitch", {{0.5, 0.8, 52, 0.3, 6.0}, {0.55, 0.8, 28, 0.08, -5.0}}, 0.2f, 0.3f, 52},
        {"the network sure of the upper note", {{0.5, 0.8, 52, 0.3, 6.0}, {0.55, 0.8, 28, 0.08, -5.0}}, 0.4f, 0.6f, 52},
        {"the low fundamental stays weak", {{0.5, 0.8, 52, 0.3, 6.0}, {0.55, 0.8, 28, 0.01, 0.0}}, 0.4f, 0.3f, 52},
        // A lower note ringing on from before is no note built up here.
        {"a low note rings on under it", {{0.0, 0.8, 28, 0.15, 0.0}, {0.5, 0.8, 52, 0.3, 6.0}}, 0.4f, 0.3f, 52},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 52, 555, 565, 0.7f);
        transcribe_testing::set_pitch(activations.notes, 52, 530, 620, c.upper_note);
        transcribe_testing::set_pitch(activations.onsets, 28, 540, 580, c.low_onset);
        transcribe_testing::set_pitch(activations.notes, 28, 560, 700, 0.25f);
        const auto out = postprocess::rescue_short_notes({}, activations, transcribe_testing::plucks(c.audio), 28, 67);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, c.pitch) << c.what;
        EXPECT_NEAR(out[0].start, 0.5, 0.03) << c.what;
    }
}

// Notes struck together whose pitches the network heard can stand for a lower one: a low string
// heard only at its 4th and 5th harmonics (an FM E1) is that string, where the audio strikes
// it and the network hears its onset weakly; an octave alone leaves that open. And a pitch read
// lower than the network heard it (a slap's broad thump under the attack) stands against a note
// the network heard struck only as that note's own octave.
TEST(RescueShortNotes, WhatIsStruckTogetherNamesTheBass) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<Heard> heard;
        double thump;  // level of a low thump at 62 and 185 Hz under the attack
        int pitch;     // of the one note added
    };
    // E1 sounding weakly under its 4th and 5th harmonics.
    const std::initializer_list<Pluck> fm_e1 = {
        {0.5, 0.7, 52, 0.3, 8.0}, {0.5, 0.7, 56, 0.2, 8.0}, {0.5, 0.7, 28, 0.05, 8.0}};
    const Case cases[] = {
        {"heard at its 4th and 5th harmonics", fm_e1, {{52, 0.6f, 0.3f}, {56, 0.6f, 0.3f}, {28, 0.4f, 0.3f}}, 0.0, 28},
        {"the low onset not heard", fm_e1, {{52, 0.6f, 0.3f}, {56, 0.6f, 0.3f}}, 0.0, 52},
        {"heard at its double octave only", fm_e1, {{52, 0.6f, 0.3f}, {28, 0.4f, 0.3f}}, 0.0, 52},
        {"a slap's thump under a note heard struck", {{0.5, 0.65, 52, 0.3, 8.0}},
         {{52, 0.6f, 0.3f}, {59, 0.6f, 0.3f}}, 0.4, 52},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (const Heard& h : c.heard) {
            transcribe_testing::set_pitch(activations.onsets, h.pitch, 555, 565, h.onset);
            transcribe_testing::set_pitch(activations.notes, h.pitch, 530, 620, h.note);
        }
        auto audio = transcribe_testing::plucks(c.audio);
        if (c.thump > 0.0) transcribe_testing::add_thump(audio, 0.5, c.thump, {62.0, 185.0}, 0.08);
        const auto out = postprocess::rescue_short_notes({}, activations, audio, 28, 67);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, c.pitch) << c.what;
        EXPECT_NEAR(out[0].start, 0.5, 0.03) << c.what;
    }
}

}  // namespace
