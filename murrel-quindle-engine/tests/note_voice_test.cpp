// The bass voice computed from recurrences and a table against the same formulas evaluated
// directly, sample by sample; the synth lane render giving way when asked to stop and holding
// its voices a batch at a time.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "direct_bass_voice.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

namespace {

using namespace murrel_quindle_engine;
using domain::note::BassNote;
using domain::note::NoteTechnique;
using domain::session::NoteSynth;
using domain::session::PartRunner;
using domain::session::render_notes_audio;
using domain::session::render_notes_audio_in_parts;

// The difference's energy against the reference's, in dB.
double error_db(std::span<const float> got, std::span<const float> want) {
    double error = 0.0, signal = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        error += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
        signal += double(want[i]) * want[i];
    }
    return 10.0 * std::log10(std::max(error, 1e-300) / signal);
}

TEST(BassVoice, MatchesTheFormulasEvaluatedDirectly) {
    struct Case {
        std::int32_t pitch;
        std::uint8_t velocity, technique;
        std::uint64_t ms;
        std::uint32_t rate;
    };
    // Every technique (9 plays as Normal), the pitch range's ends, rates from the floor up, the
    // shortest and the longest held parts, and a Slide whose glide spans several blocks.
    const Case cases[] = {{28, 96, 0, 520, 44100}, {40, 0, 1, 100, 44100},   {43, 127, 2, 300, 48000},
                          {45, 64, 3, 900, 44100}, {33, 90, 4, 2000, 44100}, {36, 127, 5, 700, 96000},
                          {0, 20, 0, 8000, 44100}, {127, 127, 5, 120, 8000}, {200, 50, 4, 50, 4000},
                          {-3, 200, 9, 1500, 22050}, {69, 100, 4, 8000, 192000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pitch << " " << int(c.technique) << " " << c.ms << " ms at " << c.rate);
        const auto fast = infra::playback::audition::synthesize_bass_note(c.pitch, c.velocity, c.technique, c.ms, c.rate);
        const std::vector<float> direct = direct_voice::direct_bass_voice(c.pitch, c.velocity, c.technique, c.ms, c.rate);
        ASSERT_EQ(fast.samples.size(), direct.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < direct.size(); ++i) worst = std::max(worst, std::fabs(fast.samples[i] - direct[i]));
        // The table's interpolation is good to 2e-6 before the 0.96 gain; the recurrences add
        // rounding only.
        EXPECT_LE(worst, 4e-6f);
        EXPECT_LE(error_db(fast.samples, direct), -100.0);
    }
}

std::vector<float> direct_synth(std::int32_t pitch, std::uint8_t velocity, NoteTechnique technique,
                                std::uint64_t duration_ms, std::uint32_t sample_rate) {
    return direct_voice::direct_bass_voice(pitch, velocity, static_cast<std::uint8_t>(technique), duration_ms,
                                           sample_rate);
}

std::vector<BassNote> groove(std::size_t count, std::uint64_t spacing_ms) {
    std::vector<BassNote> notes(count);
    for (std::size_t i = 0; i < count; ++i) {
        notes[i].id = "note-" + std::to_string(i + 1);
        notes[i].start_ms = i * spacing_ms;
        notes[i].end_ms = notes[i].start_ms + 60 + (i * 97) % 900;
        notes[i].pitch = 28 + static_cast<std::int32_t>((i * 5) % 26);
        notes[i].velocity = static_cast<std::uint8_t>(30 + (i * 37) % 98);
        notes[i].technique = static_cast<NoteTechnique>(i % 6);
    }
    return notes;
}

// The lane as it sounds (overlapping notes, the lane's saturation) stays far below the -60 dB
// it may move by.
TEST(BassVoice, TheSynthLaneStaysWithinItsOldSound) {
    const auto notes = groove(120, 230);
    const auto fast = render_notes_audio(notes, 30000);
    const auto direct = render_notes_audio(notes, 30000, direct_synth);
    ASSERT_EQ(fast.samples.size(), direct.samples.size());
    const double db = error_db(fast.samples, direct.samples);
    EXPECT_LE(db, -60.0);
    RecordProperty("lane_error_db", std::to_string(db));
}

std::atomic<int> voices_made{0};
std::vector<float> counting_synth(std::int32_t, std::uint8_t, NoteTechnique, std::uint64_t, std::uint32_t) {
    ++voices_made;
    return std::vector<float>(1000, 0.25f);
}

// Asked between notes: once the stop request comes, not one more voice is made.
TEST(NoteRender, StopsAtTheNextNoteOnceAskedToStop) {
    const auto notes = groove(400, 20);
    for (const int after : {0, 1, 150}) {
        SCOPED_TRACE(after);
        voices_made = 0;
        int asked = 0;
        const domain::session::RenderStop stop = [&] { return ++asked > after; };
        EXPECT_FALSE(render_notes_audio(notes, 9000, stop, counting_synth));
        EXPECT_EQ(voices_made.load(), after);

        const PartRunner threads = [](std::size_t count, const std::function<void(std::size_t)>& part) {
            std::vector<std::thread> running;
            for (std::size_t i = 0; i < count; ++i) running.emplace_back(part, i);
            for (auto& t : running) t.join();
        };
        voices_made = 0;
        std::atomic<int> seen{0};
        const domain::session::RenderStop shared = [&] { return ++seen > after; };
        EXPECT_FALSE(render_notes_audio_in_parts(notes, 9000, threads, shared, counting_synth));
        EXPECT_LE(voices_made.load(), after);
    }
    // Never asked to stop: the same lane as without the question.
    const domain::session::RenderStop never = [] { return false; };
    EXPECT_EQ(*render_notes_audio(notes, 9000, never, counting_synth), render_notes_audio(notes, 9000, counting_synth));
}

// The heap in use on this thread's arena and in mapped blocks: what the render holds.
std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::size_t heap_peak_during_synthesis = 0;
std::vector<float> measuring_synth(std::int32_t, std::uint8_t, NoteTechnique, std::uint64_t, std::uint32_t) {
    heap_peak_during_synthesis = std::max(heap_peak_during_synthesis, heap_in_use());
    return std::vector<float>(16384, 0.125f);  // 64 KiB a voice
}

// A long song's lane once held every note's voice until all were mixed (127 MiB of voices
// for a 10-minute song beside its 101 MiB lane): the voices held while rendering do not grow
// with the number of notes, and the lane is still the one-pass lane.
TEST(NoteRender, VoicesHeldWhileRenderingInPartsDoNotGrowWithTheNotes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps no glibc heap counts to read";
#endif
    const PartRunner in_turn = [](std::size_t count, const std::function<void(std::size_t)>& part) {
        for (std::size_t i = 0; i < count; ++i) part(i);
    };
    std::size_t held[2] = {};
    const std::size_t counts[2] = {300, 1500};
    for (int k = 0; k < 2; ++k) {
        const auto notes = groove(counts[k], 20);
        const std::size_t before = heap_in_use();
        heap_peak_during_synthesis = 0;
        const auto lane = render_notes_audio_in_parts(notes, 40000, in_turn, measuring_synth);
        held[k] = heap_peak_during_synthesis - std::min(before, heap_peak_during_synthesis);
        EXPECT_EQ(lane, render_notes_audio(notes, 40000, measuring_synth));
    }
    // Five times the notes: all their voices would be 94 MiB against 19.
    EXPECT_LT(held[1], held[0] + held[0] / 2) << held[0] << " bytes held for 300 notes, " << held[1] << " for 1500";
}

}  // namespace
