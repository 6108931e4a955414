/*
 * Pins the values derived from a Session: its end time, the bar and beat at a position, the stem
 * mix mode and the effective gains. Most tests are tables: each row is written into a fresh
 * default Session and one function's result is compared, so rows cannot affect one another. The
 * rows cover the ordinary results and the fallbacks for missing, NaN or out-of-range input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "murrel-quindle-engine/domain/session/session.hpp"

namespace {

using namespace murrel_quindle_engine::domain::session;

// The start is 100 ms before the end, or 0 for earlier ends; without that check the unsigned
// subtraction would wrap for an end of 60.
BassNote note_until(std::uint64_t end) {
    BassNote n;
    n.start_ms = end > 100 ? end - 100 : 0;
    n.end_ms = end;
    return n;
}

TEST(Session, DefaultIsTheBlankSession) {
    const Session s;
    EXPECT_EQ(s.tempo_bpm, 120.0f);
    EXPECT_TRUE(s.bass_lane.muted && s.backing_lane.muted);
    EXPECT_TRUE(s.synth_lane.soloed && !s.synth_lane.muted);
    EXPECT_EQ(s.note_id_counter, 1u);
    EXPECT_TRUE(s.snap_to_grid);
    EXPECT_EQ(s.grid, QuantizeGrid::Sixteenth);
    EXPECT_EQ(s.tuning, BassTuning::Standard);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(s.playback, (PlaybackSnapshot{0, 0, 1.0, 0.0f, 1.0f, 0}));
    EXPECT_EQ(stem_mix_mode_of(s), StemMixMode::Full);
}

// The end is the latest of audio, notes and chords. Without audio there is a minimum of eight
// bars, itself at least 16 s; with audio the minimum is one second.
TEST(SessionEnd, AudioNotesChordsAndMinimum) {
    struct Case {
        const char* name;
        std::optional<float> tempo;
        std::optional<std::uint64_t> audio_ms;
        std::uint64_t note_end, chord_end, end;
    };
    // At 60 BPM eight bars are 32 beats of 1000 ms, so 32000. At 240 they would be 8000, which is
    // raised to 16000. A tempo of 20 would give 96000 if used; it counts as 120, as do NaN and no
    // tempo.
    const Case cases[] = {
        {"empty at 120", 120.0f, std::nullopt, 0, 0, 16000},
        {"empty at 60", 60.0f, std::nullopt, 0, 0, 32000},
        {"tempo of 20", 20.0f, std::nullopt, 0, 0, 16000},
        {"NaN tempo", std::nanf(""), std::nullopt, 0, 0, 16000},
        {"no tempo", std::nullopt, std::nullopt, 0, 0, 16000},
        {"fast tempo keeps 16 s", 240.0f, std::nullopt, 0, 0, 16000},
        {"audio of 0 keeps eight bars", 120.0f, 0, 0, 0, 16000},
        {"short audio gives a second", 120.0f, 500, 0, 0, 1000},
        {"note after the audio", 120.0f, 5000, 7000, 0, 7000},
        {"chord after the notes", 120.0f, std::nullopt, 17000, 18000, 18000},
    };
    for (const auto& c : cases) {
        Session s;
        s.tempo_bpm = c.tempo;
        // An audio length of 0 still creates metadata, so that row tests zero-length audio rather
        // than missing audio.
        if (c.audio_ms) s.audio_metadata = AudioMetadata{"song.wav", 44100, 2, *c.audio_ms, 0, 0.5f};
        // Zero in the table means no note, and likewise no chord below.
        if (c.note_end) s.notes.push_back(note_until(c.note_end));
        if (c.chord_end) s.chords.push_back(ChordRegion{std::nullopt, std::nullopt, 0, c.chord_end, 0.5f});
        EXPECT_EQ(session_end_ms(s), c.end) << c.name;
    }
}

TEST(BarBeat, FourFourPositions) {
    struct Case {
        std::optional<float> tempo;
        std::uint64_t position;
        BarBeat at;
        std::uint64_t origin = 0;
    };
    // At 120 BPM a bar is 2000 ms, a beat 500 and a sixteenth 125. Position 1875 is 1500 + 3 *
    // 125, so beat 4, sixteenth 4. Before the origin the bar is rounded down, not toward zero:
    // 1999 with origin 4000 is 2001 ms early, which is bar -1 at its last sixteenth.
    const Case cases[] = {
        {120.0f, 0, {1, 1, 1}},     {120.0f, 2000, {2, 1, 1}},  {120.0f, 1875, {1, 4, 4}},
        {120.0f, 1999, {1, 4, 4}},  {60.0f, 2000, {1, 3, 1}},   {10.0f, 2000, {2, 1, 1}},
        // Bar 1 begins at the grid origin; a lead-in before it is the pickup bar 0.
        {120.0f, 500, {1, 1, 1}, 500},   {120.0f, 430, {0, 4, 4}, 500},  {120.0f, 0, {0, 4, 1}, 500},
        // Up to 60 ms before it reads as bar 1: a song whose first downbeat was found a little
        // after its start begins at 1.1.
        {120.0f, 499, {1, 1, 1}, 500},   {120.0f, 0, {1, 1, 1}, 40},     {120.0f, 0, {1, 1, 1}, 60},
        {120.0f, 0, {0, 3, 1}, 1000},    {120.0f, 0, {0, 1, 1}, 2000},   {120.0f, 3000, {1, 3, 1}, 2000},
        {120.0f, 0, {-1, 1, 1}, 4000},   {120.0f, 1999, {-1, 4, 4}, 4000}, {120.0f, 6000, {2, 1, 1}, 4000},
        {60.0f, 1000, {0, 4, 1}, 2000},
    };
    for (const auto& c : cases) {
        Session s;
        s.tempo_bpm = c.tempo;
        s.grid_origin_ms = c.origin;
        EXPECT_EQ(bar_beat_at(s, c.position), c.at) << c.position << " from " << c.origin;
    }
    // The bar number saturates instead of wrapping.
    EXPECT_EQ(bar_beat_at(Session{}, std::numeric_limits<std::uint64_t>::max()).bar,
              std::numeric_limits<std::int32_t>::max());
    // The opposite extreme: a huge origin must give a far negative bar, not one wrapped round to
    // positive.
    Session late;
    late.grid_origin_ms = std::numeric_limits<std::uint64_t>::max();
    EXPECT_LT(bar_beat_at(late, 0).bar, -1000000);
}

TEST(StemMix, ModeFromTheLanes) {
    struct Case {
        MixLane bass, backing, synth;
        StemMixMode mode;
    };
    const MixLane plain{1.0f, false, false}, muted{1.0f, true, false}, soloed{1.0f, false, true};
    // BassOnly and NoBass need an exact pattern of lanes, and other combinations here read as
    // Full. Soloing the backing instead of leaving it plain, or unmuting the synth, is enough to
    // leave NoBass.
    const Case cases[] = {
        {muted, muted, soloed, StemMixMode::Full},
        {soloed, muted, muted, StemMixMode::BassOnly},
        {muted, plain, muted, StemMixMode::NoBass},
        {plain, plain, plain, StemMixMode::Full},
        {muted, plain, plain, StemMixMode::Full},
        {muted, soloed, muted, StemMixMode::Full},
        {muted, muted, muted, StemMixMode::Full},
    };
    for (const auto& c : cases) {
        Session s;
        s.bass_lane = c.bass;
        s.backing_lane = c.backing;
        s.synth_lane = c.synth;
        EXPECT_EQ(stem_mix_mode_of(s), c.mode);
    }
    EXPECT_EQ(stem_mix_mode_text(StemMixMode::BassOnly), "bass-only");
    EXPECT_EQ(chord_display_mode_text(ChordDisplayMode::Degree), "degree");
}

TEST(StemMix, EffectiveGains) {
    struct Case {
        const char* name;
        MixLane bass, backing, synth;
        float master;
        StemGains gains;
    };
    const float nan = std::nanf("");
    // Mute wins over solo, yet a muted solo still silences the other lanes, so the second row is
    // all zero. Lane gains are limited to 0 through 2 before the master applies: 3 becomes 2, and
    // 2 * 0.5 is 1.
    const Case cases[] = {
        {"plain", {0.5f, false, false}, {1.0f, false, false}, {2.0f, false, false}, 1.0f, {0.5f, 1.0f, 2.0f}},
        {"muted and soloed bass", {1.0f, true, true}, {1.0f, false, false}, {1.0f, false, false}, 1.0f, {0, 0, 0}},
        {"solo silences others", {1.0f, false, false}, {1.0f, false, true}, {1.0f, false, false}, 1.0f, {0, 1, 0}},
        {"NaN gain counts 1, 3 counts 2", {nan, false, false}, {3.0f, false, false}, {-1.0f, false, false}, 0.5f,
         {0.5f, 1.0f, 0.0f}},
        {"negative master silences", {1.0f, false, false}, {1.0f, false, false}, {1.0f, false, false}, -1.0f, {0, 0, 0}},
        {"infinite master counts 1", {1.0f, false, false}, {1.0f, false, false}, {1.0f, false, false},
         std::numeric_limits<float>::infinity(), {1, 1, 1}},
    };
    for (const auto& c : cases) {
        Session s;
        s.bass_lane = c.bass;
        s.backing_lane = c.backing;
        s.synth_lane = c.synth;
        s.master_volume = c.master;
        EXPECT_EQ(effective_stem_gains(s), c.gains) << c.name;
    }
}

}  // namespace
