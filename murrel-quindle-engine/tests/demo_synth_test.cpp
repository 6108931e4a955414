/*
 * Pins the note synthesizer and the built-in demo groove to fixed results, so a change in timing,
 * length or clamping shows up here. The first test calls the synthesizer directly with edge
 * inputs. The other two each build the groove: one checks its notes, chords and waveform data,
 * while the other renders it to audio and then wraps it as a session. No state is shared between
 * tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

namespace {

using namespace murrel_quindle_engine::infra;
using murrel_quindle_engine::domain::note::NoteTechnique;

TEST(NoteSynth, LengthRateRangeAndPitch) {
    struct Case {
        std::uint8_t technique;
        std::uint64_t ms;
        std::uint32_t rate;
        std::size_t samples;
        std::uint32_t out_rate;
    };
    // Lengths follow from samples / out_rate: 50 ms yields 11466 / 44100 = 0.26 s, so short notes
    // are lengthened, while technique 1 shortens 500 ms to 0.17 s. A 4000 Hz request is raised to
    // 8000, and 20000 ms is cut to 8.14 s.
    const Case cases[] = {{0, 50, 44100, 11466, 44100}, {1, 500, 44100, 7497, 44100}, {5, 100, 4000, 2080, 8000},
                          {4, 20000, 8000, 65120, 8000}};
    for (const auto& c : cases) {
        const auto b = playback::audition::synthesize_bass_note(40, 0, c.technique, c.ms, c.rate);
        EXPECT_EQ(b.samples.size(), c.samples);
        EXPECT_EQ(b.sample_rate, c.out_rate);
        EXPECT_TRUE(std::ranges::all_of(b.samples, [](float s) { return std::abs(s) <= 0.96f; }));
    }
    // Pitch 69 crosses zero upward about 440 times a second.
    const auto a4 = playback::audition::synthesize_bass_note(69, 127, 0, 1000, 44100);
    int rising = 0;
    // Skips the first 0.1 s, then scans one second, so the count reads directly as Hz. The buffer
    // must hold at least 48510 samples, more than the 1000 ms asked for.
    for (std::size_t i = 4410; i + 1 < 44100 + 4410; ++i) rising += a4.samples[i] <= 0 && a4.samples[i + 1] > 0;
    EXPECT_NEAR(rising, 440, 3);
    // Out-of-range input is clamped: pitch to 0..127, and velocity 0 plays as 20.
    EXPECT_EQ(playback::audition::synthesize_bass_note(200, 90, 0, 300, 44100).samples,
              playback::audition::synthesize_bass_note(127, 90, 0, 300, 44100).samples);
    EXPECT_EQ(playback::audition::synthesize_bass_note(-5, 0, 0, 300, 44100).samples,
              playback::audition::synthesize_bass_note(0, 20, 0, 300, 44100).samples);
}

TEST(DemoGroove, NotesChordsAndSession) {
    const auto s = decode::build_demo_groove();
    ASSERT_EQ(s.notes.size(), 58u);
    EXPECT_EQ(s.notes.front().id, "note-2");
    EXPECT_EQ(s.notes.front().start_ms, 0u);
    EXPECT_EQ(s.notes.front().end_ms, 362u);
    EXPECT_EQ(s.notes.front().pitch, 28);
    const auto& last = s.notes.back();
    EXPECT_EQ(last.start_ms, 16607u);
    EXPECT_EQ(last.end_ms, 17089u);
    EXPECT_EQ(last.pitch, 42);
    EXPECT_EQ(last.technique, NoteTechnique::Slide);
    EXPECT_EQ(s.note_id_counter, 59u);
    // Each start is a multiple of 15000/7 ms rounded on its own; adding a rounded 2143 four times
    // would give 8572, not 8571.
    const std::uint64_t starts[] = {0, 2143, 4286, 6429, 8571, 10714, 12857, 15000};
    const char* names[] = {"Em7", "Cmaj7", "Am7", "B7", "Em7", "Cmaj7", "Am7", "B7"};
    ASSERT_EQ(s.chords.size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(s.chords[j].start_ms, starts[j]);
        EXPECT_EQ(s.chords[j].name(), names[j]);
    }
    EXPECT_EQ(s.chords.back().end_ms, 17143u);
    ASSERT_EQ(s.waveform_levels.size(), 2u);
    EXPECT_EQ(s.waveform_levels[1].size(), 2560u);
    for (const auto& p : s.waveform_overview) {
        EXPECT_GE(p.peak, 0.06f);
        EXPECT_LE(p.peak, 0.95f);
        EXPECT_GE(p.rms, 0.03f);
        EXPECT_LE(p.rms, p.peak);
    }
}

TEST(DemoGroove, AudioIsStereoAndRepeatable) {
    const auto s = decode::build_demo_groove();
    const auto first = decode::render_demo_groove(s);
    const auto second = decode::render_demo_groove(s);
    for (const auto* b : {&first.mix, &first.bass, &first.backing}) {
        // 17143 ms at 44100 Hz is 756006.3, truncated to whole frames.
        EXPECT_EQ(b->frame_count(), 756006u);
        EXPECT_EQ(b->channel_count(), 2u);
        EXPECT_EQ(b->sample_rate, 44100u);
        EXPECT_TRUE(std::ranges::any_of(b->samples, [](float x) { return x != 0.0f; }));
    }
    // Exact equality, without tolerance, so any randomness in rendering must repeat from call to
    // call.
    EXPECT_EQ(first.mix.samples, second.mix.samples);
    EXPECT_EQ(first.backing.samples, second.backing.samples);
    const auto audio = decode::build_demo_session(s);
    EXPECT_EQ(audio.audio_id, "built-in://midnight-pocket-groove");
    EXPECT_EQ(audio.duration_ms, 17143u);
    // Fatal check, because the next line dereferences both pointers.
    ASSERT_TRUE(audio.synth_buffer && audio.bass_stem);
    EXPECT_EQ(audio.synth_buffer->audio(), audio.bass_stem->audio());
}

}  // namespace
