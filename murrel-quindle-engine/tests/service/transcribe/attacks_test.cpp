#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Note starts and re-attacks against the audio's own attacks, on plucked tones made here.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::note::TimedNote;
using pitch_core::transcription::basic_pitch::NoteEvent;

using transcribe_testing::Pluck;
using transcribe_testing::plucks;
using transcribe_testing::add_thump;

TEST(AlignStartsToAttacks, LateOnsetsMoveToTheirAttackAndNothingElseMoves) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        double noise;
        std::uint64_t network_start_ms;
        std::uint64_t earliest_ms, latest_ms;  // where the start may end up
    };
    // Out of near silence the start lands at the first sign of the attack, up to half an
    // analysis window (23 ms) before the tone's first sample; over other sound, nearer it.
    const Case cases[] = {
        // The slapped-string case: the onset output peaked 60 ms after the sound began.
        {"late onset on a sharp attack", {{0.5, 1.5, 40}}, 0.0, 560, 475, 505},
        {"a low string, 90 ms late", {{0.5, 1.5, 28}}, 0.0, 590, 475, 505},
        {"late over the band's other sound", {{0.5, 1.5, 40}}, 0.02, 560, 485, 510},
        {"on time over the band's other sound", {{0.5, 1.5, 40}}, 0.02, 505, 480, 505},
        // The tone sounds from the start: no attack near the note, the start stays.
        {"no attack within reach", {{0.0, 2.0, 40}}, 0.0, 1000, 1000, 1000},
        // The attack lies 150 ms back: farther than a start ever moves.
        {"attack out of reach", {{0.5, 1.5, 40}}, 0.0, 650, 650, 650},
        {"silence", {}, 0.0, 700, 700, 700},
        {"noise alone", {}, 0.02, 700, 700, 700},
    };
    for (const Case& c : cases) {
        const auto pitch = static_cast<std::uint8_t>(c.audio.size() ? c.audio.begin()->pitch : 40);
        std::vector<NoteEvent> notes{transcribe_testing::note(c.network_start_ms, c.network_start_ms + 400, pitch)};
        postprocess::align_starts_to_attacks(notes, plucks(c.audio, c.noise));
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_GE(notes[0].start_ms, c.earliest_ms) << c.what;
        EXPECT_LE(notes[0].start_ms, c.latest_ms) << c.what;
        EXPECT_EQ(notes[0].end_ms, c.network_start_ms + 400) << c.what;
    }
}

TEST(AlignStartsToAttacks, NeverOntoAnEarlierNotesAttack) {
    // A repeated note whose own attack the network put 80 ms late: the earlier note's attack
    // 120 ms back is not its own.
    const auto audio = plucks({{0.5, 0.6, 40}, {0.62, 1.5, 40}});
    std::vector<NoteEvent> notes{transcribe_testing::note(500, 600, 40), transcribe_testing::note(700, 1200, 40)};
    postprocess::align_starts_to_attacks(notes, audio);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_GE(notes[0].start_ms, 475u);
    EXPECT_LE(notes[0].start_ms, 500u);
    EXPECT_GE(notes[1].start_ms, 595u);
    EXPECT_LE(notes[1].start_ms, 625u);
}

TEST(AlignStartsToAttacks, AnOctaveOrAHigherPitchHeardEarlierSharesTheAttack) {
    // A slapped E1 the network also heard as E2, or at a higher pitch (its bright attack reaches
    // the higher bins first), 35 ms before its late E1: that start does not hold the E1 back
    // from its attack. A lower note's start does.
    const auto audio = plucks({{0.5, 1.5, 28}});
    for (const auto& [other, moves] :
         {std::pair{40, true}, std::pair{52, true}, std::pair{35, true}, std::pair{44, true}, std::pair{26, false}}) {
        std::vector<NoteEvent> notes{transcribe_testing::note(535, 900, static_cast<std::uint8_t>(other)),
                                     transcribe_testing::note(570, 1200, 28)};
        postprocess::align_starts_to_attacks(notes, audio);
        const auto low = std::ranges::find(notes, std::uint8_t{28}, &NoteEvent::pitch);
        ASSERT_NE(low, notes.end());
        if (moves) {
            EXPECT_GE(low->start_ms, 475u) << other;
            EXPECT_LE(low->start_ms, 505u) << other;
        } else {
            EXPECT_EQ(low->start_ms, 570u) << other;
        }
    }
}

// An FM synth bass the network hears build up: its note output climbs from the floor for
// 100-200 ms and the onset that starts the note peaks only then. The start goes back to the
// attack where the climb began; a plateau, a short climb or a climb without an onset hump
// near its foot leaves it where the audio alone puts it.
TEST(AlignStartsToAttacks, ASlowClimbOfTheNetworkStartsAtItsFoot) {
    struct Ramp {
        std::uint64_t from_ms, to_ms;
        float from, to;
    };
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<Ramp> note;  // the note output at pitch 34, piece by piece
        float hump;              // the onset output at 34 from 510 to 540 ms
        std::uint64_t network_start_ms;
        std::uint64_t earliest_ms, latest_ms;
    };
    const Case cases[] = {
        {"a 150 ms climb", {{0.5, 1.5, 34}}, {{500, 650, 0.12f, 0.82f}, {651, 1400, 0.82f, 0.82f}}, 0.48f, 650, 470, 510},
        {"a 150 ms climb after a note of another pitch",
         {{0.1, 0.48, 41}, {0.5, 1.5, 34}},
         {{500, 650, 0.12f, 0.82f}, {651, 1400, 0.82f, 0.82f}},
         0.48f,
         650,
         470,
         515},
        {"no hump near the foot", {{0.5, 1.5, 34}}, {{500, 650, 0.12f, 0.82f}, {651, 1400, 0.82f, 0.82f}}, 0.2f, 650, 650, 650},
        {"a plateau, then a climb",
         {{0.5, 1.5, 34}},
         {{500, 560, 0.30f, 0.25f}, {561, 600, 0.25f, 0.30f}, {601, 650, 0.31f, 0.82f}, {651, 1400, 0.82f, 0.82f}},
         0.48f,
         650,
         650,
         650},
        // The network's own quick climb: the audio's attack 30 ms back is found as before.
        {"a quick climb", {{0.5, 1.5, 34}}, {{500, 530, 0.12f, 0.82f}, {531, 1400, 0.82f, 0.82f}}, 0.48f, 530, 475, 510},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (const Ramp& r : c.note)
            for (std::uint64_t t = r.from_ms; t <= r.to_ms; ++t) {
                const float at = r.to_ms > r.from_ms ? float(t - r.from_ms) / float(r.to_ms - r.from_ms) : 0.0f;
                transcribe_testing::set_pitch(activations.notes, 34, t, t, r.from + (r.to - r.from) * at);
            }
        transcribe_testing::set_pitch(activations.onsets, 34, 510, 540, c.hump);
        std::vector<NoteEvent> notes{transcribe_testing::note(c.network_start_ms, 1400, 34)};
        postprocess::align_starts_to_attacks(notes, plucks(c.audio), &activations);
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_GE(notes[0].start_ms, c.earliest_ms) << c.what;
        EXPECT_LE(notes[0].start_ms, c.latest_ms) << c.what;
    }
}

TEST(MergeUnstruckRepeats, JoinsOnlyWhatTheStringDidNotStrikeAgain) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        float onset;  // the network's onset at pitch 40 on the second note's start
        std::vector<TimedNote> notes;
        std::vector<TimedNote> expected;
    };
    const Case cases[] = {
        // Keys strike two octaves up while the bass holds: one note.
        {"a stab on a held note",
         {{0.2, 1.6, 40}, {0.8, 1.0, 64, 0.2}},
         0.6f,
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}},
         {{0.2, 1.4, 40, 90}}},
        {"a held note split by the decoder",
         {{0.2, 1.6, 40}},
         0.6f,
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}},
         {{0.2, 1.4, 40, 90}}},
        // A kick or a snare on a long sustained root: the pitch's lowest harmonics rise and
        // stay up a while, with no release before and only a weak onset at the pitch.
        {"a long thump on a held note, heard weakly",
         {{0.2, 1.6, 40}, {0.8, 1.6, 40}},
         0.6f,
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}},
         {{0.2, 1.4, 40, 90}}},
        {"struck again without a release, heard clearly",
         {{0.2, 1.6, 40}, {0.8, 1.6, 40}},
         0.8f,
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}}},
        // The string falls quiet for 50 ms and sounds again: two notes, however weak the onset.
        {"struck again after a short release",
         {{0.2, 0.75, 40}, {0.8, 1.6, 40}},
         0.5f,
         {{0.2, 0.55, 40, 90}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.55, 40, 90}, {0.8, 0.8, 40, 80}}},
        {"another pitch",
         {{0.2, 1.6, 40}},
         0.6f,
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 43, 80}},
         {{0.2, 0.6, 40, 90}, {0.8, 0.8, 43, 80}}},
        {"more than 90 ms apart",
         {{0.2, 1.6, 40}},
         0.6f,
         {{0.2, 0.5, 40, 90}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.5, 40, 90}, {0.8, 0.8, 40, 80}}},
        // The keys' tone heard between the held note and its repeat: the held note goes on under it.
        {"another voice heard between",
         {{0.2, 1.6, 40}, {0.6, 0.8, 47, 0.1}},
         0.5f,
         {{0.2, 0.4, 40, 90}, {0.6, 0.2, 47, 70}, {0.8, 0.8, 40, 80}},
         {{0.2, 1.4, 40, 90}, {0.6, 0.2, 47, 70}}},
        {"struck again after another voice",
         {{0.2, 0.75, 40}, {0.8, 1.6, 40}, {0.6, 0.8, 47, 0.1}},
         0.5f,
         {{0.2, 0.4, 40, 90}, {0.6, 0.2, 47, 70}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.4, 40, 90}, {0.6, 0.2, 47, 70}, {0.8, 0.8, 40, 80}}},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 790, 810, c.onset);
        const auto merged = postprocess::merge_unstruck_repeats(c.notes, activations, plucks(c.audio));
        ASSERT_EQ(merged.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            EXPECT_NEAR(merged[i].start, c.expected[i].start, 1e-9) << c.what;
            EXPECT_NEAR(merged[i].duration, c.expected[i].duration, 1e-9) << c.what;
            EXPECT_EQ(merged[i].pitch, c.expected[i].pitch) << c.what;
            EXPECT_EQ(merged[i].velocity, c.expected[i].velocity) << c.what;
        }
    }
}

// A keys chord struck over a held note, its tones on the note's 3rd to 5th harmonics: the
// network hears their onsets clearly and one at the held pitch too (0.7 here), and the lowest
// harmonics rise and stay up while the chord sounds, but the held string's fundamental does
// not rise. Such stabs on the off-beats split every held note of a walking line in two (FM
// slap and synth basses under off-beat piano stabs: a third of the notes found were these).
TEST(MergeUnstruckRepeats, AChordStruckInAnotherVoiceIsNoReattack) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float chord_onset;  // the network's onset at the chord's tones
        std::size_t notes_left;
    } cases[] = {
        {"a stab on a held synth note", {{0.2, 1.6, 40, 0.3, 0.0}, {0.8, 1.0, 59, 0.4}, {0.8, 1.0, 64, 0.4}, {0.8, 1.0, 68, 0.4}}, 0.9f, 1},
        {"the string struck again under the stab",
         {{0.2, 0.78, 40, 0.3, 0.0}, {0.8, 1.6, 40, 0.3, 0.0}, {0.8, 1.0, 59, 0.4}, {0.8, 1.0, 64, 0.4}, {0.8, 1.0, 68, 0.4}},
         0.9f,
         2},
        // Heard no louder than the held pitch's own onset, which is no sure onset: the held
        // fundamental, not rising, tells it from a re-attack.
        {"a chord heard weakly", {{0.2, 1.6, 40, 0.3, 0.0}, {0.8, 1.0, 59, 0.4}, {0.8, 1.0, 64, 0.4}, {0.8, 1.0, 68, 0.4}}, 0.7f, 1},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 40, 790, 810, 0.7f);
        for (std::uint8_t tone : {64, 68}) transcribe_testing::set_pitch(activations.onsets, tone, 790, 810, c.chord_onset);
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, plucks(c.audio)).size(), c.notes_left) << c.what;
    }
}

// A kick under a long held E2 while the keys strike its octave and fifth (E3 and B3, its 2nd and 3rd
// harmonics): the lowest three harmonics rise together and the keys keep them up, and the
// network hears a fair onset at the pitch (0.7), but the E2's own fundamental rises only for
// the kick's thump. The string struck again under the same kick and chord lifts it and keeps
// it up. (Slapped basses under keys in the bass's octave: held roots struck again on the kick.)
TEST(MergeUnstruckRepeats, AKickUnderTheKeysStrikingTheOctaveIsNoReattack) {
    using transcribe_testing::Hit;
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t notes_left;
    } cases[] = {
        {"the root held on", {{0.2, 1.6, 40, 0.3, 0.3}, {0.8, 1.6, 52, 0.3, 0.5}, {0.8, 1.6, 59, 0.3, 0.5}}, 1},
        {"the root struck again",
         {{0.2, 0.79, 40, 0.3, 0.3}, {0.8, 1.6, 40, 0.3, 0.3}, {0.8, 1.6, 52, 0.3, 0.5}, {0.8, 1.6, 59, 0.3, 0.5}},
         2},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 790, 810, 0.7f);
    for (const auto& c : cases) {
        const auto audio = plucks(c.audio, 0.0, 2.0, {Hit{0.8, 0.4, 0.03}});
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, audio).size(), c.notes_left) << c.what;
    }
}

// A busy kick under a held A1 lifts its fundamental and keeps it up past the re-attack check's
// 70 ms, and the network hears a fair onset at the pitch (0.7): a kick's thump, not the string,
// as the pitches between the note's harmonics lift too, its harmonics 3-6 do not, and the lift
// falls fast. A kick tuned to the root (its thump on the A1's own 55 Hz, 100 ms long) lifts the
// fundamental alone, which falls back to the string's level within 160 ms: no re-attack either.
// The string struck again under either kick sounds at all its harmonics and stays up.
TEST(MergeUnstruckRepeats, ABusyKickOnAHeldRootIsNoReattack) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        bool tuned_kick;
        std::size_t notes_left;
    } cases[] = {
        {"the root held on under the kick", {{0.2, 1.6, 33, 0.3, 0.3}}, false, 1},
        {"the root struck again on the kick", {{0.2, 0.79, 33, 0.3, 0.3}, {0.8, 1.6, 33, 0.3, 0.3}}, false, 2},
        {"the root held on under a kick on its pitch", {{0.2, 1.6, 33, 0.3, 0.3}}, true, 1},
        {"struck again on a kick on its pitch", {{0.2, 0.79, 33, 0.3, 0.3}, {0.8, 1.6, 33, 0.6, 0.3}}, true, 2},
        {"struck again as it rings, on a kick on its pitch", {{0.2, 1.6, 33, 0.3, 0.3}, {0.8, 1.6, 33, 0.6, 0.3}}, true, 2},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.6, 33, 90}, {0.8, 0.8, 33, 80}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 33, 790, 810, 0.7f);
    for (const auto& c : cases) {
        auto audio = plucks(c.audio);
        if (c.tuned_kick) transcribe_testing::add_thump(audio, 0.8, 0.4, {55.0}, 0.100, 0.005);
        else transcribe_testing::add_thump(audio, 0.8, 0.8, {45.0, 62.0, 71.0, 93.0, 104.0});  // spread from 45 to 104 Hz
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, audio).size(), c.notes_left) << c.what;
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, audio, true).size(), 2u) << "bass alone: " << c.what;
    }
}

// Floor toms ringing on a held A1 (their tones on its fundamental and octave, swelling over 30 ms
// and up for a quarter of a second): the lowest harmonics rise and stay up, the fundamental
// with them, and the network hears a clear onset at the pitch (0.7), but the note's harmonics
// 3-8 barely move. The string struck again under the same toms sounds at all of them, however
// the network hears it. (Roots held under busy toms were struck again on every tom.)
TEST(MergeUnstruckRepeats, ADrumRingingOnAHeldRootIsNoReattack) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        float onset;
        std::size_t notes_left;
    } cases[] = {
        {"the root held on under the toms, heard clearly", {{0.2, 1.6, 33, 0.3, 0.3}}, 0.7f, 1},
        {"the root struck again on the toms, heard clearly", {{0.2, 1.6, 33, 0.3, 0.3}, {0.8, 1.6, 33, 0.3, 0.3}}, 0.7f, 2},
        {"the root struck again on the toms, heard surely", {{0.2, 1.6, 33, 0.3, 0.3}, {0.8, 1.6, 33, 0.3, 0.3}}, 0.8f, 2},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.6, 33, 90}, {0.8, 0.8, 33, 80}};
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 33, 790, 810, c.onset);
        auto audio = plucks(c.audio);
        transcribe_testing::add_ringing_drum(audio, 0.8, 0.5, {55.0, 110.0}, 0.250, 0.030);
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, audio).size(), c.notes_left) << c.what;
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, audio, true).size(), 2u) << "bass alone: " << c.what;
    }
}

// The bass alone has no drum to lift a held note's harmonics: a rise that lasts is the string
// struck again even without a release or a clear onset (synth repeats, rendered lines).
TEST(MergeUnstruckRepeats, OnTheBassAloneALastingRiseIsEnough) {
    const struct {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::size_t song, bass_alone;  // notes left
    } cases[] = {
        {"struck again without a release, heard weakly", {{0.2, 1.6, 40}, {0.8, 1.6, 40}}, 1, 2},
        {"a held note split by the decoder", {{0.2, 1.6, 40}}, 1, 1},
        {"struck again after a short release", {{0.2, 0.75, 40}, {0.8, 1.6, 40}}, 2, 2},
    };
    const std::vector<TimedNote> notes = {{0.2, 0.6, 40, 90}, {0.8, 0.8, 40, 80}};
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 40, 790, 810, 0.5f);
    for (const auto& c : cases) {
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, plucks(c.audio)).size(), c.song) << c.what;
        EXPECT_EQ(postprocess::merge_unstruck_repeats(notes, activations, plucks(c.audio), true).size(), c.bass_alone)
            << "bass alone: " << c.what;
    }
}


// The network may start a note while the string before it is released and start it again at
// the attack that follows (slapped strings): a short piece with no attack of its own before a
// clear attack is that later note, started at its attack.
TEST(MergeUnstruckRepeats, APieceBeforeTheAttackIsTheLaterNote) {
    struct Case {
        const char* what;
        std::initializer_list<Pluck> audio;
        std::vector<TimedNote> notes;
        std::vector<std::pair<double, double>> expected;  // start and end of each note left
    };
    const Case cases[] = {
        {"a piece started at the release before the attack",
         {{0.2, 0.75, 40}, {0.8, 1.6, 40}},
         {{0.2, 0.5, 40, 90}, {0.7, 0.1, 40, 70}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.7}, {0.8, 1.6}}},
        // After a rest: nothing before the piece to take it.
        {"a piece started in the silence before the attack",
         {{0.2, 0.5, 40}, {0.8, 1.6, 40}},
         {{0.2, 0.3, 40, 90}, {0.66, 0.14, 40, 70}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.5}, {0.8, 1.6}}},
        {"two short notes, each struck",
         {{0.2, 0.32, 40}, {0.34, 1.2, 40}},
         {{0.2, 0.12, 40, 90}, {0.34, 0.86, 40, 80}},
         {{0.2, 0.32}, {0.34, 1.2}}},
        {"a piece longer than a short note",
         {{0.2, 0.75, 40}, {0.8, 1.6, 40}},
         {{0.2, 0.3, 40, 90}, {0.6, 0.2, 40, 70}, {0.8, 0.8, 40, 80}},
         {{0.2, 0.5}, {0.6, 0.8}, {0.8, 1.6}}},
    };
    const auto activations = transcribe_testing::silent_activations(200);
    // In the mix too (slapped strings under the band).
    for (const bool alone : {true, false})
        for (const Case& c : cases) {
            const auto merged = postprocess::merge_unstruck_repeats(c.notes, activations, plucks(c.audio), alone);
            ASSERT_EQ(merged.size(), c.expected.size()) << c.what << (alone ? ", alone" : ", in the mix");
            for (std::size_t i = 0; i < merged.size(); ++i) {
                // An attack read from the audio lands within a window's reach of the true one.
                EXPECT_NEAR(merged[i].start, c.expected[i].first, 0.03) << c.what << ", note " << i;
                // In the mix the note before may take the piece's time (its end is not struck).
                if (alone) {
                    EXPECT_NEAR(merged[i].start + merged[i].duration, c.expected[i].second, 1e-9) << c.what << ", note " << i;
                }
            }
        }
}

}  // namespace
