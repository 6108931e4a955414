#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/octaves.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Notes heard an octave or two above the bass: moved down, or dropped as overtones, only on
// the network's and the audio's evidence together.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

struct Heard {
    std::uint8_t pitch;
    std::uint64_t from_ms, to_ms;
    float note, onset;  // the onset at from_ms
};

TEST(CorrectOctaves, MovesOrDropsOnlyOnBothEvidences) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<Heard> heard;
        TimedNote note;
        std::optional<int> pitch;  // none: dropped
    };
    const Case cases[] = {
        // F#1 played, F#2 heard; the network hears F#1 too.
        {"heard an octave up", {{0.5, 1.5, 30}}, {{30, 450, 700, 0.5f, 0.35f}, {42, 500, 900, 0.8f, 0.8f}}, {0.5, 0.4, 42, 90}, 30},
        {"heard two octaves up", {{0.5, 1.5, 30}}, {{30, 450, 700, 0.5f, 0.35f}, {54, 500, 900, 0.8f, 0.8f}}, {0.5, 0.4, 54, 90}, 30},
        // The network hears the octave below, the audio holds nothing there.
        {"the octave below silent in the audio", {{0.5, 1.5, 42}}, {{30, 450, 700, 0.5f, 0.35f}, {42, 500, 900, 0.8f, 0.8f}}, {0.5, 0.4, 42, 90}, 42},
        {"the octave below barely heard", {{0.5, 1.5, 30}}, {{30, 450, 700, 0.3f, 0.35f}, {42, 500, 900, 0.8f, 0.8f}}, {0.5, 0.4, 42, 90}, 42},
        // A slapped low string the network hears unsure an octave up and barely at its pitch,
        // though with an onset there; the audio strikes the low fundamental.
        {"a weak note over its struck lower octave", {{0.5, 1.5, 40}}, {{40, 450, 900, 0.25f, 0.45f}, {52, 500, 900, 0.5f, 0.6f}}, {0.5, 0.4, 52, 90}, 40},
        {"a weak note, the octave below silent in the audio", {{0.5, 1.5, 52}}, {{40, 450, 900, 0.25f, 0.45f}, {52, 500, 900, 0.5f, 0.6f}}, {0.5, 0.4, 52, 90}, 52},
        {"a weak note, no onset an octave below", {{0.5, 1.5, 40}}, {{40, 450, 900, 0.25f, 0.2f}, {52, 500, 900, 0.5f, 0.6f}}, {0.5, 0.4, 52, 90}, 52},
        {"a clear note over its struck lower octave's onset", {{0.5, 1.5, 40}}, {{40, 450, 900, 0.25f, 0.45f}, {52, 500, 900, 0.8f, 0.8f}}, {0.5, 0.4, 52, 90}, 52},
        // An octave line: the root rings into the octave's start, which is struck clearly.
        {"the root before the octave", {{0.0, 0.52, 30}, {0.5, 1.5, 42}}, {{30, 0, 700, 0.6f, 0.35f}, {42, 500, 900, 0.9f, 0.9f}}, {0.5, 0.4, 42, 90}, 42},
        // A held F#1 and a weak F#2 heard half way through: its own second harmonic.
        {"an overtone of a held note", {{0.2, 1.8, 30}}, {{30, 200, 1800, 0.6f, 0.9f}, {42, 1000, 1300, 0.5f, 0.5f}}, {1.0, 0.3, 42, 60}, std::nullopt},
        {"a clear note over a held one", {{0.2, 1.8, 30}}, {{30, 200, 1800, 0.6f, 0.9f}, {42, 1000, 1300, 0.8f, 0.8f}}, {1.0, 0.3, 42, 60}, 42},
        // An octave line: the octave struck as the root before it dies away; the network hears
        // the root go on (its note output), the octave clearly. The root's fundamental does not
        // rise, the octave's does.
        {"the octave struck over the ringing root", {{0.0, 0.52, 30}, {0.5, 1.5, 42}}, {{30, 0, 900, 0.6f, 0.5f}, {42, 500, 900, 0.85f, 0.95f}}, {0.5, 0.4, 30, 90}, 42},
        {"the root struck again under a clear octave", {{0.0, 0.52, 30}, {0.5, 1.5, 30}}, {{30, 0, 900, 0.6f, 0.5f}, {42, 500, 900, 0.85f, 0.95f}}, {0.5, 0.4, 30, 90}, 30},
        {"a root out of silence heard mostly an octave up", {{0.5, 1.5, 30}}, {{30, 450, 900, 0.6f, 0.5f}, {42, 500, 900, 0.85f, 0.95f}}, {0.5, 0.4, 30, 90}, 30},
        {"the octave above out of the range", {{0.0, 0.52, 60}, {0.5, 1.5, 72}}, {{60, 0, 900, 0.6f, 0.5f}, {72, 500, 900, 0.85f, 0.95f}}, {0.5, 0.4, 60, 90}, 60},
        // Nothing lower to move to in the tuning's range.
        {"at the bottom of the range", {{0.5, 1.5, 28}}, {{28, 500, 900, 0.8f, 0.8f}}, {0.5, 0.4, 28, 90}, 28},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (const Heard& h : c.heard) {
            transcribe_testing::set_pitch(activations.notes, h.pitch, h.from_ms, h.to_ms, h.note);
            transcribe_testing::set_pitch(activations.onsets, h.pitch, h.from_ms, h.from_ms + 12, h.onset);
        }
        const auto out = postprocess::correct_octaves({c.note}, activations, transcribe_testing::plucks(c.audio), 28, 67);
        if (!c.pitch) {
            EXPECT_TRUE(out.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, *c.pitch) << c.what;
        EXPECT_EQ(out[0].start, c.note.start) << c.what;
        EXPECT_EQ(out[0].duration, c.note.duration) << c.what;
    }
}

// Slapped low strings read alone: the network hears mostly the octave, and its output at the
// low pitch peaks 100 ms or more after the attack; the audio's fundamental lies ~10 dB under
// the octave but rises far more as the string is struck.
// The one note read in a song and on the bass alone keeps one note, at these pitches.
void expect_pitches(const TimedNote& note, const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                    const pcm_core::AudioBuffer& audio, int song_pitch, int alone_pitch, const char* what) {
    const auto song = postprocess::correct_octaves({note}, activations, audio, 28, 67);
    const auto alone = postprocess::correct_octaves({note}, activations, audio, 28, 67, true);
    ASSERT_EQ(song.size(), 1u) << what;
    ASSERT_EQ(alone.size(), 1u) << what;
    EXPECT_EQ(song[0].pitch, song_pitch) << what;
    EXPECT_EQ(alone[0].pitch, alone_pitch) << "bass alone: " << what;
}

TEST(CorrectOctaves, OnTheBassAloneALowStringStruckUnderItsOctaveMovesItDown) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<Heard> heard;
        int song, bass_alone;
    } cases[] = {
        {"C#2 slapped under its ringing octave, heard late",
         {{0.0, 1.5, 49}, {0.5, 1.5, 37, 0.1}},
         {{37, 600, 750, 0.55f, 0.5f}, {49, 500, 750, 0.6f, 0.6f}},
         49, 37},
        {"the root ringing into a struck octave",
         {{0.0, 0.52, 37}, {0.5, 1.5, 49}},
         {{37, 0, 750, 0.55f, 0.5f}, {49, 500, 750, 0.9f, 0.9f}},
         49, 49},
        {"an octave alone, the network's lower output late",
         {{0.5, 1.5, 49}},
         {{37, 600, 750, 0.55f, 0.5f}, {49, 500, 750, 0.9f, 0.9f}},
         49, 49},
    };
    const TimedNote note{0.5, 0.25, 49, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (const Heard& h : c.heard) {
            transcribe_testing::set_pitch(activations.notes, h.pitch, h.from_ms, h.to_ms, h.note);
            transcribe_testing::set_pitch(activations.onsets, h.pitch, h.from_ms, h.from_ms + 12, h.onset);
        }
        expect_pitches(note, activations, transcribe_testing::plucks(c.audio), c.song, c.bass_alone, c.what);
    }
}

// A popped octave (or a slapped string) whose attack sounds the octave below as loud, rising
// with it: on the bass alone the note the network hears clearly, with no clear onset below, is
// the one played; a low string the network hears struck, or an unsure note, still moves down.
TEST(CorrectOctaves, OnTheBassAloneAClearlyHeardOctaveOverItsSoundingLowerOctaveStays) {
    const struct {
        const char* what;
        float upper_note, lower_onset;
        int song, bass_alone;
    } cases[] = {
        {"heard clearly, no clear onset below", 0.85f, 0.45f, 52, 52},
        {"the low string heard struck", 0.85f, 0.7f, 52, 40},
        {"heard unsure", 0.6f, 0.45f, 40, 40},
    };
    const TimedNote note{0.5, 0.25, 52, 90};
    const auto audio = transcribe_testing::plucks({{0.5, 1.5, 52}, {0.5, 1.5, 40, 0.3}});
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 52, 500, 750, c.upper_note);
        transcribe_testing::set_pitch(activations.onsets, 52, 500, 512, 0.9f);
        transcribe_testing::set_pitch(activations.notes, 40, 450, 750, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 40, 450, 462, c.lower_onset);
        expect_pitches(note, activations, audio, c.song, c.bass_alone, c.what);
    }
}

// A fast synth line on F1 that the network hears mostly as F2, unsure (note 0.45), and at F1
// only weakly (note 0.28, onset 0.35): on the bass alone the audio decides, where the F1
// fundamental is the louder and strikes at the note's start.
TEST(CorrectOctaves, OnTheBassAloneALowSynthNoteHeardUnsureAnOctaveUpMovesDown) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float upper_note;  // the network's note output at F2
        int song, bass_alone;
    } cases[] = {
        {"F1 struck", {{0.5, 0.7, 29}}, 0.45f, 41, 29},
        {"F2 struck", {{0.5, 0.7, 41}}, 0.45f, 41, 41},
        {"F1 struck, the network sure of F2", {{0.5, 0.7, 29}}, 0.7f, 41, 41},
        // The F1 sounds on from before: nothing strikes it at the note's start.
        {"F2 struck over a ringing F1", {{0.0, 0.7, 29, 0.3, 0.0}, {0.5, 0.7, 41}}, 0.45f, 41, 41},
    };
    const TimedNote note{0.5, 0.17, 41, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 41, 500, 670, c.upper_note);
        transcribe_testing::set_pitch(activations.onsets, 41, 500, 512, 0.6f);
        transcribe_testing::set_pitch(activations.notes, 29, 520, 640, 0.28f);
        transcribe_testing::set_pitch(activations.onsets, 29, 520, 532, 0.35f);
        expect_pitches(note, activations, transcribe_testing::plucks(c.audio), c.song, c.bass_alone, c.what);
    }
}

// An FM synth E1 that the network hears as its third harmonic, B2, unsure, with onsets at E1
// and E2 (once heard a twelfth up on every eighth of a bar). On the bass alone the note moves
// down a twelfth where the audio strikes the E1's own harmonics, those B2 lacks.
TEST(CorrectOctaves, OnTheBassAloneALowSynthNoteHeardAsItsThirdHarmonicMovesDownATwelfth) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float upper_note;  // the network's note output at B2
        float low_onset;   // its onset at E1 and E2
        int song, bass_alone;
    } cases[] = {
        {"E1 struck", {{0.5, 0.7, 28}}, 0.3f, 0.45f, 47, 28},
        {"B2 struck", {{0.5, 0.7, 47}}, 0.3f, 0.45f, 47, 47},
        {"E1 struck, the network sure of B2", {{0.5, 0.7, 28}}, 0.7f, 0.45f, 47, 47},
        {"E1 struck, no onset heard at E1 or E2", {{0.5, 0.7, 28}}, 0.3f, 0.2f, 47, 47},
        // The E1 rings on from before: nothing strikes its harmonics at the note's start.
        {"B2 struck over a ringing E1", {{0.0, 0.7, 28, 0.3, 0.0}, {0.5, 0.7, 47}}, 0.3f, 0.45f, 47, 47},
    };
    const TimedNote note{0.5, 0.18, 47, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 47, 500, 680, c.upper_note);
        transcribe_testing::set_pitch(activations.onsets, 47, 500, 512, 0.7f);
        transcribe_testing::set_pitch(activations.notes, 28, 520, 640, 0.3f);
        transcribe_testing::set_pitch(activations.onsets, 28, 500, 512, c.low_onset);
        transcribe_testing::set_pitch(activations.onsets, 40, 500, 512, c.low_onset);
        expect_pitches(note, activations, transcribe_testing::plucks(c.audio), c.song, c.bass_alone, c.what);
    }
}

// An FM synth bass whose fundamental builds up after its harmonics: the network first hears
// two octaves up, unsure, and the low pitch's output climbs from its floor after the note
// begins. The note moves down and lasts while the low pitch is heard.
TEST(CorrectOctaves, ALowPitchClimbingUnderAnUnsureNoteTakesItsPlace) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        float upper_note;    // the network's note output at 53
        float lower_before;  // its output at 29 before the note starts
        int pitch;
    };
    const Case cases[] = {
        {"F1 heard first at F3", {{0.5, 1.2, 29}}, 0.3f, 0.1f, 29},
        {"F3 heard clearly", {{0.5, 1.2, 29}}, 0.8f, 0.1f, 53},
        {"the low pitch already sounding", {{0.5, 1.2, 29}}, 0.3f, 0.5f, 53},
        {"no low fundamental in the audio", {{0.5, 1.2, 53}}, 0.3f, 0.1f, 53},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 53, 500, 640, c.upper_note);
        transcribe_testing::set_pitch(activations.onsets, 53, 500, 512, 0.8f);
        transcribe_testing::set_pitch(activations.notes, 29, 0, 499, c.lower_before);
        for (std::uint64_t t = 500; t <= 700; ++t)
            transcribe_testing::set_pitch(activations.notes, 29, t, t,
                                          c.lower_before + (0.6f - c.lower_before) * float(t - 500) / 200.0f);
        transcribe_testing::set_pitch(activations.notes, 29, 701, 1150, 0.6f);
        transcribe_testing::set_pitch(activations.onsets, 29, 680, 700, 0.42f);
        const auto out =
            postprocess::correct_octaves({TimedNote{0.5, 0.14, 53, 90}}, activations, transcribe_testing::plucks(c.audio), 28, 67, true);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, c.pitch) << c.what;
        if (c.pitch == 29) {
            EXPECT_GT(out[0].start + out[0].duration, 1.1) << c.what;
        }
    }
}

// An FM synth bass that builds up slowly, read in a mix: its low F1 sounds from the beat and
// swells 230 ms on, but the network hears the note only then, at the off-beat stab that lifts
// its F3, and the F3 moves down. The note starts where the F1 did, not at the stab; a low note struck at the
// stab, or an earlier rise the network hears no onset near, leaves the start where it was.
TEST(CorrectOctaves, ANoteMovedDownStartsAtItsOwnEarlierAttack) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        float early_onset;  // the network's onset at F1 as it begins to build
        double start;
    };
    // The swell starts on a whole cycle of F1, in phase with the tone it adds to.
    const double swell = 0.5 + 10.0 / 43.6535;
    const Case cases[] = {
        {"F1 sounding from the beat", {{0.5, 1.2, 29, 0.1, 0.0}, {swell, 1.2, 29, 0.04, -2.0}}, 0.42f, 0.5},
        {"F1 struck at the stab", {{0.75, 1.2, 29, 0.3}}, 0.42f, 0.75},
        {"no onset heard as the F1 begins", {{0.5, 1.2, 29, 0.1, 0.0}, {swell, 1.2, 29, 0.04, -2.0}}, 0.1f, 0.75},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (std::uint64_t t = 500; t <= 700; ++t)
            transcribe_testing::set_pitch(activations.notes, 29, t, t, 0.15f + 0.55f * float(t - 500) / 200.0f);
        transcribe_testing::set_pitch(activations.notes, 29, 701, 1200, 0.7f);
        transcribe_testing::set_pitch(activations.onsets, 29, 500, 512, c.early_onset);
        transcribe_testing::set_pitch(activations.onsets, 29, 740, 760, 0.45f);
        transcribe_testing::set_pitch(activations.notes, 53, 750, 1000, 0.8f);
        transcribe_testing::set_pitch(activations.onsets, 53, 750, 762, 0.8f);
        const auto out = postprocess::correct_octaves({TimedNote{0.75, 0.45, 53, 90}}, activations,
                                                      transcribe_testing::plucks(c.audio), 28, 67);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, 29) << c.what;
        EXPECT_NEAR(out[0].start, c.start, 0.025) << c.what;
        EXPECT_NEAR(out[0].start + out[0].duration, 1.2, 1e-9) << c.what;
    }
}

}  // namespace

// An octave line whose octave the decoder kept as the root going on: a held F#1 with F#2
// struck inside it, heard clearly as the root's output falls. The note is split where the
// octave is struck, the rest an octave up; a root held or struck again stays whole.
TEST(CorrectOctaves, SplitsAHeldNoteWhereItsOctaveIsStruck) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::optional<double> split;  // where the octave's part starts, none: kept whole
    } cases[] = {
        {"the octave struck over the ringing root", {{0.0, 0.52, 30}, {0.5, 1.5, 42}}, 0.5},
        {"the root held on", {{0.0, 1.5, 30}}, std::nullopt},
        {"the root struck again", {{0.0, 0.52, 30}, {0.5, 1.5, 30}}, std::nullopt},
    };
    const TimedNote held{0.0, 1.0, 30, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 30, 0, 1000, 0.6f);
        transcribe_testing::set_pitch(activations.onsets, 30, 0, 12, 0.8f);
        transcribe_testing::set_pitch(activations.notes, 42, 500, 1000, 0.85f);
        transcribe_testing::set_pitch(activations.onsets, 42, 500, 512, 0.95f);
        const auto out = postprocess::correct_octaves({held}, activations, transcribe_testing::plucks(c.audio), 28, 67);
        if (!c.split) {
            ASSERT_EQ(out.size(), 1u) << c.what;
            EXPECT_EQ(out[0], held) << c.what;
            continue;
        }
        ASSERT_EQ(out.size(), 2u) << c.what;
        EXPECT_EQ(out[0].pitch, 30) << c.what;
        EXPECT_EQ(out[1].pitch, 42) << c.what;
        EXPECT_EQ(out[0].start, held.start) << c.what;
        EXPECT_NEAR(out[1].start, *c.split, 0.03) << c.what;
        EXPECT_DOUBLE_EQ(out[0].start + out[0].duration, out[1].start) << c.what;
        EXPECT_DOUBLE_EQ(out[1].start + out[1].duration, held.start + held.duration) << c.what;
    }
}

// A slapped E2 whose fundamental dies away while its octave rings on: the decoder ends it and
// starts an E3 heard without a clear onset. That is the E2's tail; an E3 struck after it,
// or heard with a clear onset, stays. In a mix the E2 may still ring under it.
TEST(CorrectOctaves, JoinsTheOctaveThatOutlastsALowerNoteToIt) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float onset;  // the E3's onset output
        bool joined, joined_alone;
    } cases[] = {
        {"the octave ringing on", {{0.0, 0.52, 40}, {0.0, 1.5, 52, 0.15}}, 0.6f, true, true},
        {"the octave struck", {{0.0, 0.52, 40}, {0.55, 1.5, 52, 0.15}}, 0.6f, false, false},
        {"the octave heard with a clear onset", {{0.0, 0.52, 40}, {0.0, 1.5, 52, 0.15}}, 0.85f, false, false},
        // A long root under the keys (set 16): the decoder lost the E2 while it still rang.
        {"the octave heard while the lower note still rings", {{0.0, 1.5, 40}, {0.0, 1.5, 52, 0.15}}, 0.6f, true,
         false},
    };
    const TimedNote low{0.0, 0.5, 40, 90}, octave{0.55, 0.35, 52, 60};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 40, 0, 500, 0.8f);
        transcribe_testing::set_pitch(activations.onsets, 40, 0, 12, 0.8f);
        transcribe_testing::set_pitch(activations.notes, 52, 550, 900, 0.55f);
        transcribe_testing::set_pitch(activations.onsets, 52, 550, 562, c.onset);
        const auto audio = transcribe_testing::plucks(c.audio);
        const auto alone = postprocess::correct_octaves({low, octave}, activations, audio, 28, 67, true);
        EXPECT_EQ(alone.size(), c.joined_alone ? 1u : 2u) << "alone: " << c.what;
        const auto out = postprocess::correct_octaves({low, octave}, activations, audio, 28, 67);
        if (!c.joined) {
            EXPECT_EQ(out, (std::vector<TimedNote>{low, octave})) << c.what;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, 40) << c.what;
        EXPECT_EQ(out[0].start, low.start) << c.what;
        EXPECT_DOUBLE_EQ(out[0].duration, octave.start + octave.duration) << c.what;
    }
}

// A C#2 struck in eighths and heard unsure as C#3: from the second strike on, its fundamental
// still rings from the strike before and does not rise. A repeat of the note before moves down
// on the lower pitch's onset alone; a note that does not follow straight on the one before
// needs that rise.
TEST(CorrectOctaves, ARepeatHeardUnsureOverItsLowerOctaveMovesDown) {
    const struct {
        const char* what;
        TimedNote before;
        int pitch;
    } cases[] = {
        {"straight after the note before", {0.0, 0.25, 49, 90}, 37},
        {"150 ms after the note before", {0.0, 0.1, 49, 90}, 49},
    };
    const TimedNote repeat{0.25, 0.25, 49, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 49, 0, 500, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 49, 0, 12, 0.6f);
        transcribe_testing::set_pitch(activations.onsets, 49, 250, 262, 0.6f);
        transcribe_testing::set_pitch(activations.notes, 37, 250, 500, 0.2f);
        transcribe_testing::set_pitch(activations.onsets, 37, 250, 262, 0.45f);
        const auto out = postprocess::correct_octaves({c.before, repeat}, activations,
                                                      transcribe_testing::plucks({{0.0, 1.0, 37}}), 28, 67);
        ASSERT_EQ(out.size(), 2u) << c.what;
        EXPECT_EQ(out[0].pitch, 49) << c.what;
        EXPECT_EQ(out[1].pitch, c.pitch) << c.what;
    }
}

// A held A1 under a kick while the network hears A2 struck there (the kick's thump and the keys'
// octave) and the A1 too: the A2 moves down onto the A1 that still sounds. In the mix, where the
// string is not struck again, that is the held root going on; released and struck again it is a
// note of its own, as on the bass alone, where no kick plays.
TEST(CorrectOctaves, ANoteMovedDownOntoAHeldRootJoinsItUnlessStruckAgain) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        bool bass_alone;
        std::vector<TimedNote> expected;
    } cases[] = {
        {"a kick under the held root", {{0.2, 1.6, 33, 0.3, 0.3}}, false, {{0.2, 1.2, 33, 90}}},
        {"the root released and struck again on the kick",
         {{0.2, 0.75, 33, 0.3, 0.3}, {0.8, 1.6, 33, 0.3, 0.3}},
         false,
         {{0.2, 0.6, 33, 90}, {0.8, 0.6, 33, 80}}},
        {"the bass alone", {{0.2, 1.6, 33, 0.3, 0.3}}, true, {{0.2, 0.6, 33, 90}, {0.8, 0.6, 33, 80}}},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.6, 33, 90}, {0.8, 0.6, 45, 80}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.notes, 33, 200, 1600, 0.5f);
    transcribe_testing::set_pitch(activations.onsets, 33, 200, 212, 0.8f);
    transcribe_testing::set_pitch(activations.onsets, 33, 800, 812, 0.4f);
    transcribe_testing::set_pitch(activations.notes, 45, 800, 1400, 0.6f);
    transcribe_testing::set_pitch(activations.onsets, 45, 800, 812, 0.7f);
    for (const auto& c : cases) {
        auto audio = transcribe_testing::plucks(c.audio);
        transcribe_testing::add_thump(audio, 0.8, 0.8);
        const auto out = postprocess::correct_octaves(notes, activations, audio, 28, 67, c.bass_alone);
        ASSERT_EQ(out.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].pitch, c.expected[k].pitch) << c.what;
            EXPECT_NEAR(out[k].start, c.expected[k].start, 1e-9) << c.what;
            EXPECT_NEAR(out[k].duration, c.expected[k].duration, 1e-9) << c.what;
        }
    }
}

// The network may lose a held A1 long before it ends and hear it again only as A2 over a kick:
// the A1 it heard ended 400 ms before the A2. Moved down, the A2 is the root going on where it
// rang long or the network lost it for long, and the string still sounds in between; a root let
// go and struck again, or a short note's repeat soon after it in a line, stays a note of its own.
TEST(CorrectOctaves, ANoteMovedDownOntoARootTheNetworkLostJoinsItWhileItRings) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        TimedNote held, octave;
        bool joined;
    } cases[] = {
        {"the root rings on", {{0.2, 1.9, 33, 0.3, 0.3}}, {0.2, 0.7, 33, 90}, {1.3, 0.5, 45, 80}, true},
        {"the root lost 400 ms after a short reading", {{0.2, 1.9, 33, 0.3, 0.3}}, {0.2, 0.3, 33, 90}, {0.9, 0.5, 45, 80}, true},
        {"the root let go and struck again", {{0.2, 0.95, 33, 0.3, 0.3}, {1.3, 1.9, 33, 0.3, 0.3}}, {0.2, 0.7, 33, 90}, {1.3, 0.5, 45, 80}, false},
        {"a short note's repeat soon after it", {{0.2, 1.9, 33, 0.3, 0.3}}, {0.2, 0.3, 33, 90}, {0.65, 0.5, 45, 80}, false},
    };
    for (const auto& c : cases) {
        const auto held_ms = static_cast<std::uint64_t>(c.held.start * 1000.0 + 0.5);
        const auto held_end_ms = static_cast<std::uint64_t>((c.held.start + c.held.duration) * 1000.0 + 0.5);
        const auto octave_ms = static_cast<std::uint64_t>(c.octave.start * 1000.0 + 0.5);
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 33, held_ms, held_end_ms, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 33, held_ms, held_ms + 12, 0.8f);
        transcribe_testing::set_pitch(activations.notes, 33, octave_ms - 50, octave_ms + 500, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 33, octave_ms, octave_ms + 12, 0.4f);
        transcribe_testing::set_pitch(activations.notes, 45, octave_ms, octave_ms + 500, 0.6f);
        transcribe_testing::set_pitch(activations.onsets, 45, octave_ms, octave_ms + 12, 0.7f);
        auto audio = transcribe_testing::plucks(c.audio);
        transcribe_testing::add_thump(audio, c.octave.start, 0.8);
        const auto out = postprocess::correct_octaves({c.held, c.octave}, activations, audio, 28, 67);
        if (c.joined) {
            ASSERT_EQ(out.size(), 1u) << c.what;
            EXPECT_EQ(out[0].pitch, 33) << c.what;
            EXPECT_EQ(out[0].start, c.held.start) << c.what;
            EXPECT_NEAR(out[0].start + out[0].duration, c.octave.start + c.octave.duration, 1e-9) << c.what;
            continue;
        }
        ASSERT_EQ(out.size(), 2u) << c.what;
        EXPECT_EQ(out[0], c.held) << c.what;
        EXPECT_EQ(out[1].pitch, 33) << c.what;
        EXPECT_NEAR(out[1].start + out[1].duration, c.octave.start + c.octave.duration, 1e-9) << c.what;
    }
}

// A long A1 whose note output the network loses for a moment where a kick and the keys strike
// over it, hearing A2 struck there with a clear onset, and then hears the A1 again: in the mix
// that A2 is the held A1 going on, when its own fundamental does not stay up. An A2 really
// struck over the ringing root, or one after which the network does not hear the A1 again, stays.
TEST(CorrectOctaves, AnOctaveHeardOnAKickOverAHeldRootJoinsIt) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float held_again;  // the network's A1 output from 0.9 s
        bool bass_alone, joined;
    } cases[] = {
        {"a kick and the keys over the held A1", {{0.2, 1.8, 33, 0.3, 0.3}}, 0.5f, false, true},
        {"the A2 struck over the ringing A1", {{0.2, 1.8, 33, 0.3, 0.3}, {0.8, 1.8, 45, 0.3, 0.3}}, 0.5f, false, false},
        {"the A1 not heard again", {{0.2, 1.8, 33, 0.3, 0.3}}, 0.2f, false, false},
        {"the bass alone", {{0.2, 1.8, 33, 0.3, 0.3}}, 0.5f, true, false},
    };
    const TimedNote held{0.2, 0.58, 33, 90}, octave{0.8, 0.6, 45, 80};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 33, 200, 760, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 33, 200, 212, 0.8f);
        transcribe_testing::set_pitch(activations.notes, 33, 900, 1600, c.held_again);
        transcribe_testing::set_pitch(activations.notes, 45, 800, 1400, 0.6f);
        transcribe_testing::set_pitch(activations.onsets, 45, 800, 812, 0.8f);
        auto audio = transcribe_testing::plucks(c.audio);
        transcribe_testing::add_thump(audio, 0.8, 0.4);
        const auto out = postprocess::correct_octaves({held, octave}, activations, audio, 28, 67, c.bass_alone);
        if (!c.joined) {
            EXPECT_EQ(out, (std::vector<TimedNote>{held, octave})) << c.what;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, 33) << c.what;
        EXPECT_EQ(out[0].start, held.start) << c.what;
        EXPECT_DOUBLE_EQ(out[0].start + out[0].duration, octave.start + octave.duration) << c.what;
    }
}

// Slapped roots in eighths with an octave popped between them: the decoder reads the pop as the
// root again, while the network hears the octave clearly over it (though with no sure onset).
// In the mix the repeat moves up where the octave's fundamental rises more than the root's; a
// root struck again lifts both alike.
TEST(CorrectOctaves, ARepeatHeardClearlyAnOctaveUpIsThePoppedOctave) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        bool bass_alone;
        int pitch;  // of the repeat
    } cases[] = {
        {"the octave popped", {{0.2, 0.49, 40, 0.3, 4.0}, {0.5, 0.8, 52, 0.3, 4.0}}, false, 52},
        {"the root struck again", {{0.2, 0.49, 40, 0.3, 4.0}, {0.5, 0.8, 40, 0.3, 4.0}}, false, 40},
        {"the octave popped, the bass alone", {{0.2, 0.49, 40, 0.3, 4.0}, {0.5, 0.8, 52, 0.3, 4.0}}, true, 40},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.3, 40, 90}, {0.5, 0.3, 40, 90}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.notes, 40, 200, 800, 0.55f);
    transcribe_testing::set_pitch(activations.onsets, 40, 200, 212, 0.8f);
    transcribe_testing::set_pitch(activations.notes, 52, 500, 800, 0.75f);
    transcribe_testing::set_pitch(activations.onsets, 52, 500, 512, 0.7f);
    for (const auto& c : cases) {
        const auto out =
            postprocess::correct_octaves(notes, activations, transcribe_testing::plucks(c.audio), 28, 67, c.bass_alone);
        ASSERT_EQ(out.size(), 2u) << c.what;
        EXPECT_EQ(out[0], notes[0]) << c.what;
        EXPECT_EQ(out[1].pitch, c.pitch) << c.what;
        EXPECT_EQ(out[1].start, notes[1].start) << c.what;
    }
}

// In a mix a kick under an octave line's octave lifts the low fundamental as the note begins,
// as a low string struck would; only the low string sounds on. A note the network hears clearly
// stays where the lower fundamental has fallen far under its own 150 ms in.
TEST(CorrectOctaves, InTheMixAKickUnderAClearOctaveDoesNotMoveItDown) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        bool kick;
        float heard_note;  // the network's note output at F#2
        int song, bass_alone;
    } cases[] = {
        // Alone the F#2 heard clearly over a thump no louder than it, with no clear onset below, stays.
        {"F#2 struck over a kick", {{0.5, 1.5, 42}}, true, 0.8f, 42, 42},
        {"F#2 heard unsure over a kick", {{0.5, 1.5, 42}}, true, 0.55f, 30, 30},
        {"F#1 struck", {{0.5, 1.5, 30}}, false, 0.8f, 30, 30},
        {"F#1 struck with a kick", {{0.5, 1.5, 30}}, true, 0.8f, 30, 30},
    };
    const TimedNote note{0.5, 0.4, 42, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 30, 450, 700, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 30, 450, 462, 0.35f);
        transcribe_testing::set_pitch(activations.notes, 42, 500, 900, c.heard_note);
        transcribe_testing::set_pitch(activations.onsets, 42, 500, 512, 0.8f);
        auto audio = transcribe_testing::plucks(c.audio);
        if (c.kick) transcribe_testing::add_thump(audio, 0.5, 1.5, {46.2}, 0.040);
        expect_pitches(note, activations, audio, c.song, c.bass_alone, c.what);
    }
}

// In the mix a kick on F#1 and the root F#2 ringing on lift the fundamental two octaves under an
// F#3 struck over them; no F#1 string sounds its third harmonic (C#3) there. A note the network
// hears clearly stays where it is heard; one it hears unsure, or a low string's own harmonics, move.
TEST(CorrectOctaves, InTheMixAClearNoteOverAKickAndItsRootStaysWithoutTheLowStringsThirdHarmonic) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        bool kick;
        float heard_note;  // the network's note output at F#3
        int pitch;
    } cases[] = {
        {"F#3 over the kick and its root", {{0.0, 1.5, 42, 0.2}, {0.5, 1.5, 54}}, true, 0.8f, 54},
        {"F#3 heard unsure over the kick and its root", {{0.0, 1.5, 42, 0.2}, {0.5, 1.5, 54}}, true, 0.6f, 30},
        {"F#1 struck, heard clearly two octaves up", {{0.5, 1.5, 30}}, false, 0.8f, 30},
    };
    const TimedNote note{0.5, 0.4, 54, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 30, 500, 512, 0.35f);
        transcribe_testing::set_pitch(activations.notes, 54, 500, 900, c.heard_note);
        transcribe_testing::set_pitch(activations.onsets, 54, 500, 512, 0.8f);
        auto audio = transcribe_testing::plucks(c.audio);
        if (c.kick) transcribe_testing::add_thump(audio, 0.5, 1.5, {46.2}, 0.040);
        const auto out = postprocess::correct_octaves({note}, activations, audio, 28, 67);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, c.pitch) << c.what;
    }
}

// The network can hear a low string at its fourth harmonic (E1 read as E3) and its second as
// well: the note moves to the low string where an onset is heard there and the audio's
// fundamental there is as loud as the note's own, not to the second harmonic an octave below.
TEST(CorrectOctaves, ALowStringHeardTwoOctavesUpMovesToIt) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float low_onset;  // the network's onset at E1
        int song, bass_alone;
        bool building = false;
    } cases[] = {
        {"E1 struck", {{0.5, 1.5, 28}}, 0.35f, 28, 28},
        {"E1 struck, no onset heard at E1", {{0.5, 1.5, 28}}, 0.1f, 40, 40},
        {"E3 struck", {{0.5, 1.5, 52}}, 0.35f, 52, 52},
        // A synth whose E1 fundamental builds up over 150 ms under its upper harmonics.
        {"E1 building up slowly", {{0.5, 1.5, 52}}, 0.35f, 28, 28, true},
    };
    const TimedNote note{0.5, 0.4, 52, 90};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.notes, 28, 450, 700, 0.2f);
        transcribe_testing::set_pitch(activations.onsets, 28, 500, 512, c.low_onset);
        transcribe_testing::set_pitch(activations.notes, 40, 450, 700, 0.5f);
        transcribe_testing::set_pitch(activations.onsets, 40, 450, 462, 0.35f);
        transcribe_testing::set_pitch(activations.notes, 52, 500, 900, 0.8f);
        transcribe_testing::set_pitch(activations.onsets, 52, 500, 512, 0.8f);
        auto audio = transcribe_testing::plucks(c.audio);
        if (c.building) transcribe_testing::add_thump(audio, 0.5, 0.4, {41.2}, 2.0, 0.150);
        expect_pitches(note, activations, audio, c.song, c.bass_alone, c.what);
    }
}
