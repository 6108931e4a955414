/*
 * Checks that a note's start moves back to the strike in the audio only when that same note has
 * been sounding since then. Each case sets up the sound and the network's output separately, so
 * the two can disagree about when the note began and at which pitch. The audio goes in as harmonic
 * energy, the note list is changed in place, and the held note's new start is then compared with a
 * range of milliseconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/late_attacks.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Notes the network heard long after the audio struck them, on tones made here.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using pitch_core::transcription::basic_pitch::NoteEvent;
using transcribe_testing::Hit;
using transcribe_testing::Pluck;
using transcribe_testing::plucks;

struct Heard {
    std::uint8_t pitch;
    std::uint64_t from_ms, to_ms;
    float note, onset;  // the onset only over the first 30 ms
};

TEST(StartLateHeardNotes, OnlyANoteSoundingSinceItsOwnAttackStartsThere) {
    // The held note at pitch 34 is found by the network from 800 ms; the case says what sounded
    // before, what the network heard, and which other notes were found.
    struct Case {
        const char* what;
        std::initializer_list<Pluck> tones;
        std::initializer_list<Hit> hits;
        std::vector<Heard> heard;
        // These go into the list ahead of the held note, so they must start no later than 800 ms
        // to keep the input in start order.
        std::vector<NoteEvent> others;
        // A range of 480 to 520 allows 20 ms either side of a strike at 500 ms, while 800 to 800
        // demands a start that has not moved at all.
        std::uint64_t earliest_ms, latest_ms;
    };
    // The first and third cases share the same audio and differ only in how strongly pitch 46 is
    // heard: at 0.5 and 0.6 the root moves back, at 0.8 and 0.8 it stays.
    const Case cases[] = {
        {"struck at 500 ms out of silence, first heard an octave up",
         {{0.5, 2.4, 34, 0.3, 0.3}},
         {},
         {{46, 500, 900, 0.5f, 0.6f}},
         {},
         480,
         520},
        {"struck at 500 ms, first heard at its twelfth (an FM bass's partials)",
         {{0.5, 2.4, 34, 0.3, 0.3}},
         {},
         {{53, 500, 850, 0.45f, 0.5f}},
         {transcribe_testing::note(500, 850, 53)},
         480,
         520},
        {"the octave heard clearly over the root's fundamental (a synth's octave line)",
         {{0.5, 2.4, 34, 0.3, 0.3}},
         {},
         {{46, 500, 900, 0.8f, 0.8f}},
         {},
         800,
         800},
        {"struck where the network heard it", {{0.8, 2.4, 34, 0.3, 0.3}}, {}, {{46, 500, 900, 0.5f, 0.6f}}, {}, 800, 800},
        {"after a note a fourth above it, struck at its start",
         {{0.5, 0.8, 39}, {0.8, 2.4, 34, 0.3, 0.3}},
         {},
         {{39, 500, 800, 0.8f, 0.8f}},
         {transcribe_testing::note(500, 800, 39)},
         800,
         800},
        {"an octave line: the octave, then its root",
         {{0.5, 0.8, 46}, {0.8, 2.4, 34, 0.3, 0.3}},
         {},
         {{46, 500, 900, 0.7f, 0.7f}},
         {transcribe_testing::note(500, 900, 46)},
         800,
         800},
        {"a drum on the note already sounding", {{0.2, 2.4, 34, 0.3, 0.3}}, {{0.5, 0.6, 0.05}}, {{34, 500, 600, 0.4f, 0.5f}}, {}, 800, 800},
        {"a drum out of silence before the note", {{0.8, 2.4, 34, 0.3, 0.3}}, {{0.5, 0.6, 0.03}}, {{34, 500, 600, 0.4f, 0.5f}}, {}, 800, 800},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(230);
        for (const Heard& h : c.heard) {
            transcribe_testing::set_pitch(activations.notes, h.pitch, h.from_ms, h.to_ms, h.note);
            transcribe_testing::set_pitch(activations.onsets, h.pitch, h.from_ms, h.from_ms + 30, h.onset);
        }
        // Only the note output is set here, so the held pitch has no onset at 800 ms even where
        // the string is struck there.
        transcribe_testing::set_pitch(activations.notes, 34, 800, 2400, 0.6f);
        std::vector<NoteEvent> notes = c.others;
        notes.push_back(transcribe_testing::note(800, 2400, 34));
        const auto audio = plucks(c.tones, 0.0, 2.5, c.hits);
        postprocess::HarmonicEnergy energy(audio);
        postprocess::start_late_heard_notes(notes, energy, activations);
        ASSERT_EQ(notes.size(), c.others.size() + 1) << c.what;
        // Looked up by pitch because a moved start can change the note's place in the list.
        const NoteEvent* held = nullptr;
        for (const NoteEvent& n : notes)
            if (n.pitch == 34) held = &n;
        ASSERT_NE(held, nullptr) << c.what;
        EXPECT_GE(held->start_ms, c.earliest_ms) << c.what;
        EXPECT_LE(held->start_ms, c.latest_ms) << c.what;
        // Moving the start must lengthen the note, not shift it: from 500 ms it lasts 1900 ms
        // instead of 1600.
        EXPECT_EQ(held->end_ms, 2400u) << c.what;
        for (std::size_t i = 1; i < notes.size(); ++i) EXPECT_LE(notes[i - 1].start_ms, notes[i].start_ms) << c.what;
    }
}

}  // namespace
