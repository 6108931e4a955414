#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/early_starts.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// Notes the network started before the audio struck them, on tones made here.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using transcribe_testing::Pluck;

TEST(StartEarlyHeardNotes, ANoteHeardBeforeItsOwnAttackStartsThere) {
    // The network heard pitch 36 from 700 ms to 1400 ms; the case says what sounded.
    enum Drum { None, Kick };
    struct Case {
        const char* what;
        std::initializer_list<Pluck> tones;
        Drum drum;  // at 800 ms
        std::uint64_t earliest_ms, latest_ms;
    };
    const Case cases[] = {
        // The network heard the new pitch as the note before was let go, 120 ms before the strike.
        {"struck 100 ms late, after a note at another pitch", {{0.2, 0.68, 52, 0.3, 1.0}, {0.8, 1.5, 36, 0.3, 1.0}}, None,
         770, 810},
        {"struck 100 ms late, out of silence", {{0.8, 1.5, 36, 0.3, 1.0}}, None, 770, 810},
        {"struck 60 ms late", {{0.76, 1.5, 36, 0.3, 1.0}}, None, 730, 770},
        {"struck where the network heard it", {{0.7, 1.5, 36, 0.3, 1.0}}, None, 700, 700},
        // The string already sounds: a strike of its own later is a repeat, not the note's start.
        {"sounding from its start, struck again 100 ms on", {{0.7, 0.79, 36, 0.3, 1.0}, {0.8, 1.5, 36, 0.3, 1.0}}, None,
         700, 700},
        {"struck 200 ms late: too far to be the same attack", {{0.9, 1.5, 36, 0.3, 1.0}}, None, 700, 700},
        {"a kick 100 ms in under a note sounding softly from its start", {{0.7, 1.5, 36, 0.1, 1.0}}, Kick, 700, 700},
        {"struck too near the note's end", {{0.8, 1.5, 36, 0.3, 1.0}}, None, 700, 700},
    };
    for (const Case& c : cases) {
        auto audio = transcribe_testing::plucks(c.tones, 0.0, 2.0);
        if (c.drum == Kick) transcribe_testing::add_thump(audio, 0.8, 0.3);
        const bool short_note = std::string_view(c.what) == "struck too near the note's end";
        std::vector<pitch_core::transcription::basic_pitch::NoteEvent> notes{
            transcribe_testing::note(700, short_note ? 840 : 1400, 36)};
        postprocess::HarmonicEnergy energy(audio);
        postprocess::start_early_heard_notes_at_attack(notes, energy);
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_GE(notes[0].start_ms, c.earliest_ms) << c.what;
        EXPECT_LE(notes[0].start_ms, c.latest_ms) << c.what;
        EXPECT_EQ(notes[0].end_ms, short_note ? 840u : 1400u) << c.what;
        EXPECT_EQ(notes[0].pitch, 36) << c.what;
    }
}

// A synth whose level builds up over its first 100 ms (a filter opening) is struck where the
// network heard it, however much louder it gets.
TEST(StartEarlyHeardNotes, ASoundBuildingUpStaysWhereItBegan) {
    auto audio = transcribe_testing::plucks({}, 0.0, 2.0);
    const double f0 = 440.0 * std::pow(2.0, (36 - 69) / 12.0);
    for (auto i = static_cast<std::size_t>(0.7 * audio.sample_rate); i < static_cast<std::size_t>(1.5 * audio.sample_rate); ++i) {
        const double t = static_cast<double>(i) / audio.sample_rate - 0.7;
        const double db = -30.0 + 30.0 * std::min(1.0, t / 0.1);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * M_PI * h * f0 * t) / h;
        audio.samples[i] += static_cast<float>(0.3 * std::pow(10.0, db / 20.0) * v);
    }
    std::vector<pitch_core::transcription::basic_pitch::NoteEvent> notes{transcribe_testing::note(700, 1400, 36)};
    postprocess::HarmonicEnergy energy(audio);
    postprocess::start_early_heard_notes_at_attack(notes, energy);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start_ms, 700u);
}

// Moved notes keep start order among the rest.
TEST(StartEarlyHeardNotes, KeepsStartOrder) {
    auto audio = transcribe_testing::plucks({{0.8, 1.5, 36, 0.3, 1.0}, {0.75, 1.5, 64, 0.2, 1.0}}, 0.0, 2.0);
    std::vector<pitch_core::transcription::basic_pitch::NoteEvent> notes{transcribe_testing::note(700, 1400, 36),
                                                                         transcribe_testing::note(750, 1400, 64)};
    postprocess::HarmonicEnergy energy(audio);
    postprocess::start_early_heard_notes_at_attack(notes, energy);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 64);
    EXPECT_EQ(notes[0].start_ms, 750u);
    EXPECT_EQ(notes[1].pitch, 36);
    EXPECT_GE(notes[1].start_ms, 770u);
}

}  // namespace
