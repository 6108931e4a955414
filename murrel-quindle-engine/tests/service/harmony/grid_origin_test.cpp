#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

#include "../../../../onnx-core/tests/test_support.hpp"
#include "../rendered_song.hpp"
#include "engrave-core/tab/bass/convert.hpp"
#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"
#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"

namespace {

using namespace murrel_quindle_engine;
using domain::session::Session;

TEST(GridOrigin, FirstDownbeatOnTheNearestBeat) {
    bpm_core::TempoAnalysis t;
    t.bpm = 120.0f;
    for (int i = 0; i < 8; ++i) t.beats.push_back({static_cast<std::uint64_t>(i), 0.52f + 0.5f * i, 0.9f});
    struct Case {
        std::vector<float> downbeats;
        std::uint64_t origin;
    };
    const Case cases[] = {
        {{}, 520},              // no downbeats: the first beat
        {{1.03f, 3.03f}, 1020},  // a downbeat a little off the grid moves onto its beat
        {{0.5f}, 520},
    };
    for (const Case& c : cases) {
        t.downbeats = c.downbeats;
        EXPECT_EQ(service::harmony::grid_origin_ms(t), c.origin);
    }
    t.bpm = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(service::harmony::grid_origin_ms(t), 0u);
    t.bpm = 120.0f;
    t.beats.clear();
    EXPECT_EQ(service::harmony::grid_origin_ms(t), 0u);
}

// Bar 1 follows the chords where they clearly change on another beat of the bar than the drums
// chose (the demo's quiet kick once put its bar lines on beat 3); half-bar changes, too few
// changes or changes between beats leave it.
TEST(GridOrigin, BarsMoveOntoClearChordChanges) {
    const double beat = 60000.0 / 112.0;
    auto regions = [&](std::initializer_list<std::pair<double, const char*>> starts) {
        std::vector<domain::harmony::ChordRegion> out;
        for (const auto& [at_beats, name] : starts) {
            domain::harmony::ChordRegion r;
            r.start_ms = static_cast<std::uint64_t>(std::llround(at_beats * beat));
            if (std::string_view(name) != "N") r.chord = harmony_core::note::pitch::parse_chord_name(name).value();
            out.push_back(std::move(r));
        }
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i].end_ms = i + 1 < out.size() ? out[i + 1].start_ms : out[i].start_ms + static_cast<std::uint64_t>(4 * beat);
        return out;
    };
    struct Case {
        const char* what;
        std::uint64_t origin;
        std::vector<domain::harmony::ChordRegion> chords;
        std::uint64_t expected;
        bool parity_from_drums = false;
    };
    const auto on_beat = [&](double b) { return static_cast<std::uint64_t>(std::llround(b * beat)); };
    const Case cases[] = {
        {"changes every bar from 0 s, bars drawn from beat 3", on_beat(2),
         regions({{0, "Em7"}, {4, "Cmaj7"}, {8, "Am7"}, {12, "B7"}, {16, "Em7"}, {20, "Cmaj7"}}), 0},
        {"bar 1 after a one-beat pickup", on_beat(3),
         regions({{0, "C"}, {1, "F"}, {5, "G"}, {9, "C"}, {13, "F"}}), on_beat(1)},
        {"already on the changes", on_beat(1), regions({{0, "C"}, {1, "F"}, {5, "G"}, {9, "C"}}), on_beat(1)},
        {"changes every half bar", on_beat(0), regions({{0, "C"}, {2, "F"}, {4, "G"}, {6, "C"}, {8, "F"}, {10, "G"}}), on_beat(0)},
        {"two changes only", on_beat(2), regions({{0, "C"}, {4, "F"}, {8, "G"}}), on_beat(2)},
        {"changes between the beats", on_beat(2), regions({{0, "C"}, {4.5, "F"}, {8.5, "G"}, {12.5, "C"}, {16.5, "F"}}), on_beat(2)},
        {"a gap is no change", on_beat(2), regions({{0, "C"}, {4, "N"}, {8, "C"}, {12, "N"}, {16, "C"}}), on_beat(2)},
        // Where the backbeat set bar 1's parity, chords read a beat early (a walking line's
        // approach note) leave it; chords two beats off still move it to beat 1.
        {"chords a beat early, the backbeat's beat 1 kept", on_beat(0),
         regions({{0, "Dm"}, {7, "G"}, {15, "Am"}, {23, "Dm"}, {31, "G"}}), on_beat(0), true},
        {"the same chords without a backbeat", on_beat(0), regions({{0, "Dm"}, {7, "G"}, {15, "Am"}, {23, "Dm"}, {31, "G"}}),
         on_beat(3)},
        {"changes on the backbeat's beat 3", on_beat(0), regions({{0, "C"}, {2, "F"}, {6, "G"}, {10, "C"}, {14, "F"}}),
         on_beat(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(service::harmony::bar_origin_from_chords(112.0f, c.origin, c.chords, c.parity_from_drums), c.expected);
    }
    EXPECT_EQ(service::harmony::bar_origin_from_chords(std::numeric_limits<float>::quiet_NaN(), 7, cases[0].chords), 7u);
}

// Chord changes a frame early or late sit on the grid's beats once the grid is known; a change
// well between two beats, a region that would vanish and a chord after a gap keep their times.
TEST(GridOrigin, ChordChangesMoveOntoNearbyBeats) {
    auto region = [](const char* name, std::uint64_t start, std::uint64_t end) {
        domain::harmony::ChordRegion r;
        r.chord = harmony_core::note::pitch::parse_chord_name(name).value();
        r.start_ms = start;
        r.end_ms = end;
        return r;
    };
    // 120 BPM from 100 ms: beats at 100, 600, 1100, ...
    std::vector<domain::harmony::ChordRegion> chords{
        region("Em7", 0, 2010),      // from the song's start: stays; then 90 ms early at 2100
        region("Cmaj7", 2010, 4150), // 50 ms late at 4100
        region("Am7", 4150, 4300),   // 4350 would pass its end: stays
        region("B7", 4300, 6350),    // half-way between 6100 and 6600: stays
        region("C", 6350, 8000),
        region("G", 8120, 9000),     // after a gap: 8100 is free, it moves
    };
    service::harmony::put_chord_changes_on_beats(chords, 120.0f, 100);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{
        {0, 2100}, {2100, 4100}, {4100, 4300}, {4300, 6350}, {6350, 8000}, {8100, 9000}};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const auto& c : chords) got.emplace_back(c.start_ms, c.end_ms);
    EXPECT_EQ(got, expected);
    auto before = chords;
    service::harmony::put_chord_changes_on_beats(chords, 0.0f, 100);
    EXPECT_EQ(chords, before);

    // A reading that snapping leaves shorter than a quarter beat (125 ms here) is no chord: the
    // chord before it takes its time, or, with none joined to it, it goes.
    std::vector<domain::harmony::ChordRegion> slivers{
        region("A#7", 4040, 4135),  // a frame before the band: its start moves onto 4100
        region("A#", 4600, 6000),
        region("D#", 6000, 6550),   // D# ends at 6600 once F moves back...
        region("Fm", 6550, 6640),   // ...and this frame is left 40 ms long
        region("F", 6640, 8000),
    };
    service::harmony::put_chord_changes_on_beats(slivers, 120.0f, 100);
    got.clear();
    for (const auto& c : slivers) got.emplace_back(c.start_ms, c.end_ms);
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4600, 6100}, {6100, 6600}, {6600, 8000}}));
    ASSERT_EQ(slivers.size(), 3u);
    EXPECT_EQ(slivers[1].name(), "D#");
}

// Songs that begin after 1, 2 and 4 beats of silence: the session's bars fall on the song's
// bars, and the tab's measures hold each bar's four notes.
TEST(GridOrigin, RenderedSongsWithALeadIn) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    onnx_core::testing::TempDir dir;
    using rendered_song::Chord;
    struct Case {
        float bpm;
        int lead_beats;
    };
    const Case cases[] = {{120.0f, 1}, {120.0f, 2}, {120.0f, 4}, {100.0f, 2}};
    for (const Case& c : cases) {
        const double beat = 60.0 / c.bpm;
        rendered_song::SongSpec spec{"lead-" + std::to_string(c.lead_beats) + "-" + std::to_string(int(c.bpm)), c.bpm, 0,
                                     false, {{0, false}, {5, false}, {7, false}, {0, false}}, 8,
                                     static_cast<float>(c.lead_beats * beat)};
        SCOPED_TRACE(spec.name);
        auto song = rendered_song::render_song(spec, dir.path());
        ASSERT_TRUE(song);
        auto analysis = service::harmony::run_harmony_analysis(song->audio);
        ASSERT_TRUE(analysis) << analysis.error();
        ASSERT_TRUE(analysis->tempo_valid);

        Session s;
        s.tempo_bpm = analysis->bpm;
        s.grid_origin_ms = analysis->grid_origin_ms;
        // The bar lines the views draw: origin + k bars at the session tempo.
        const double bar_ms = 240000.0 / domain::session::timeline_tempo(s);
        double worst = 0.0;
        for (int k = 0; k < spec.bars; ++k) {
            const double truth = (spec.lead_in + 4.0 * beat * k) * 1000.0;
            const double drawn = static_cast<double>(s.grid_origin_ms) + k * bar_ms;
            worst = std::max(worst, std::fabs(drawn - truth));
            EXPECT_EQ(domain::session::bar_beat_at(s, static_cast<std::uint64_t>(truth + 60.0)).bar, k + 1);
        }
        std::printf("%s: %.2f BPM, origin %llu ms (true %.0f), worst bar line %.1f ms\n", spec.name.c_str(),
                    analysis->bpm, static_cast<unsigned long long>(s.grid_origin_ms), spec.lead_in * 1000.0, worst);
        EXPECT_LE(worst, 30.0);
        // The lead-in reads as the bar before bar 1.
        EXPECT_EQ(domain::session::bar_beat_at(s, static_cast<std::uint64_t>(spec.lead_in * 500.0)).bar, 0);

        // The true notes, fingered, with a pickup note on the last beat of the lead-in.
        std::vector<domain::note::BassNote> notes;
        int id = 1;
        const auto add = [&](double start, double end, int pitch) {
            domain::note::BassNote n;
            n.id = "note-" + std::to_string(id++);
            n.start_ms = static_cast<std::uint64_t>(std::llround(start * 1000.0));
            n.end_ms = static_cast<std::uint64_t>(std::llround(end * 1000.0));
            n.pitch = pitch;
            n.velocity = 100;
            notes.push_back(n);
        };
        add(spec.lead_in - beat, spec.lead_in - beat / 4, 35);
        for (const auto& n : song->bass) add(n.start, n.end, n.pitch);
        s.notes = domain::note::optimize_fingering(notes, s.tuning);
        const auto input = service::exports::build_tab_export_input(domain::session::build_export_view(s), 2);
        auto doc = engrave_core::tab::bass::build_bass_tab(input.notes, input.request);
        ASSERT_TRUE(doc) << doc.error().message;
        ASSERT_EQ(doc->measures.size(), static_cast<std::size_t>(spec.bars + 1));
        const auto& pickup = doc->measures.front();
        EXPECT_EQ(pickup.number, 0);
        ASSERT_EQ(pickup.notes.size(), 1u);
        EXPECT_FLOAT_EQ(pickup.notes[0].position, 3.0f);
        for (int k = 0; k < spec.bars; ++k) {
            const auto& m = doc->measures[static_cast<std::size_t>(k + 1)];
            EXPECT_EQ(m.number, k + 1);
            ASSERT_EQ(m.notes.size(), 4u) << "measure " << m.number;
            for (int b = 0; b < 4; ++b) EXPECT_FLOAT_EQ(m.notes[static_cast<std::size_t>(b)].position, b) << m.number;
        }
    }
}

}  // namespace
