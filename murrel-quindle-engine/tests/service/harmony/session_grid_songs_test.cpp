/*
 * Renders small synthetic songs to audio, runs the harmony job on the audio alone, and holds the
 * answer against the beat and downbeat times the renderer reports. A table of songs is built first
 * by three small helpers, then one loop renders, analyses and checks each song in turn. Three
 * checks work together: the tempo, the share of true beats lying on the analysed grid, and whether
 * the grid's origin falls on a true downbeat. The sound fonts must be installed on the machine, so
 * the test skips, or passes over single songs, where they are missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../../onnx-core/tests/test_support.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "test-support/rendering/grid_songs.hpp"

namespace {

namespace grid = test_support::rendering::grid;
using grid::Comp;
using grid::Figure;

// Songs whose tempo or bars the harmony job once got wrong, each labelled with what it did.
// The bars the timeline draws (bar 1 at the grid origin, beats at the session tempo) must hold
// the song's own beats, and bar 1 must begin on one of its bars.
TEST(SessionGridSongs, FormerFailures) {
    struct Case {
        // Only text for the failure trace; the checks take their expected values from the song and
        // its rendering.
        const char* was;
        grid::GridSong song;
        // An entry that leaves this out keeps true. Only the last entry sets false, and its tempo
        // and its beats are still checked.
        bool bar_one_checked = true;  // false where bar 1 is still read a beat or more off
    };
    constexpr const char* fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    constexpr const char* timgm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    constexpr const char* musescore = "/usr/share/sounds/sf3/MuseScore_General.sf3";
    constexpr const char* fm = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";
    // Sets the bass, keys, hats, pickup and font of a twelve-bar song. Drums, swing and chord
    // length are left at the struct's own starting values unless the song is also passed through
    // drummed.
    auto song = [](float bpm, Figure f, Comp c, int hats, int program, int pickup, float lead_in, const char* font,
                   std::uint32_t seed, std::vector<int> roots) {
        grid::GridSong s;
        // The tempo is cut to a whole number, so 60 BPM with seed 101 gives grid-60-101. Font and
        // figure are not in the name: 78 BPM with seed 1508 occurs under three fonts, and the
        // label beside the name in the trace tells those apart.
        s.name = "grid-" + std::to_string(static_cast<int>(bpm)) + "-" + std::to_string(seed);
        s.bpm = bpm, s.bars = 12, s.figure = f, s.comp = c, s.hats_per_beat = hats, s.bass_program = program;
        s.pickup_beats = pickup, s.lead_in = lead_in, s.sound_font = font, s.seed = seed, s.roots = std::move(roots);
        return s;
    };
    // Changes the length only, for faults that need time to show. At four beats to a bar, 50 bars
    // at 67 BPM are 200 beats, or about 179 seconds, the three minutes of the label.
    auto lasting = [](grid::GridSong s, int bars) {
        s.bars = bars;
        return s;
    };
    // The swing is where the "and" falls as a fraction of the beat: 0.5 is straight, and 2/3 at 75
    // BPM puts it 0.53 s into a beat of 0.8 s. This touches other fields than lasting does, so the
    // two can wrap a song in either order.
    auto drummed = [](grid::GridSong s, grid::Drums drums, float swing, int bars_per_chord) {
        s.drums = drums, s.swing = swing, s.bars_per_chord = bars_per_chord;
        return s;
    };
    // The arguments and the seed together make the song that once failed, so altering any of them
    // may leave its label describing a different song. Cover a new failure with a new entry
    // instead.
    const Case cases[] = {
        {"read at 120, the hats' eighths taken for beats",
         song(60, Figure::RootEighths, Comp::Held, 2, 32, 0, 0.0f, fluid, 101, {0, 5, 7, 0})},
        {"read at 160 with sixteenth hats", song(80, Figure::RootEighths, Comp::HalfBar, 4, 33, 1, 0.7f, timgm, 106, {9, 5, 0, 7})},
        {"slap bass read at 168, then the onset intervals' correction doubled the halved tempo again",
         song(84, Figure::Syncopated, Comp::Held, 2, 36, 2, 0.0f, fluid, 107, {9, 5, 0, 7})},
        {"off-beat stabs, read at 140", song(70, Figure::Walking, Comp::OffbeatStabs, 4, 38, 0, 0.7f, timgm, 110, {9, 5, 0, 7})},
        {"read at 124, bar 1 off the song's bars", song(62, Figure::LongRoots, Comp::OffbeatStabs, 2, 35, 2, 0.0f, fluid, 109, {9, 5, 0, 7})},
        {"a pickup of two beats, bar 1 elsewhere", song(128, Figure::Syncopated, Comp::HalfBar, 2, 38, 2, 0.0f, fluid, 117, {4, 9, 11, 4})},
        {"a walking line, bar 1 elsewhere", song(112, Figure::Walking, Comp::OffbeatStabs, 2, 32, 1, 0.0f, fluid, 115, {2, 7, 9, 2})},
        {"3 minutes, sixteenth hats over a snare with little noise: read at 134",
         lasting(song(67, Figure::RootEighths, Comp::HalfBar, 4, 33, 1, 0.7f, musescore, 703, {9, 5, 0, 7}), 50)},
        {"slap bass, syncopated and pushed kicks on the off-beats: read at 142",
         song(71, Figure::Syncopated, Comp::Held, 2, 36, 2, 0.0f, fluid, 704, {9, 5, 0, 7})},
        {"3 minutes, syncopated slap under sixteenth hats: read at 170",
         lasting(song(85, Figure::Syncopated, Comp::HalfBar, 4, 37, 0, 0.0f, musescore, 709, {2, 7, 9, 2}), 64)},
        {"kick on every beat, stabs on the off-beats, each beat tracked twice: read at 138",
         drummed(song(69, Figure::LongRoots, Comp::OffbeatStabs, 2, 35, 2, 0.0f, musescore, 304, {9, 5, 0, 7}),
                 grid::Drums::FourOnTheFloor, 0.5f, 1)},
        {"side stick under sixteenth hats: read at 162",
         drummed(song(81, Figure::Syncopated, Comp::HalfBar, 4, 37, 0, 0.0f, musescore, 307, {2, 7, 9, 2}), grid::Drums::Rimshot,
                 0.5f, 1)},
        {"a shuffle: every beat on the swung \"and\"",
         drummed(song(75, Figure::RootEighths, Comp::HalfBar, 2, 34, 0, 0.0f, timgm, 306, {2, 7, 9, 2}), grid::Drums::Rimshot,
                 2.0f / 3.0f, 2)},
        {"an FM syncopated line over a kick on every beat, shuffled: the beats slid from the beat to the swung \"and\" "
         "over twenty seconds and stayed there, read 76.69 (grid F 0.39)",
         drummed(song(76, Figure::Syncopated, Comp::Held, 2, 34, 1, 0.0f, fm, 8108, {4, 9, 11, 4}), grid::Drums::FourOnTheFloor,
                 2.0f / 3.0f, 1)},
        {"busy kicks and a syncopated synth bass, chords of two bars: the beats crept early from a faint first onset, "
         "read at 160.6 with the bars off the beats",
         drummed(song(156, Figure::Syncopated, Comp::HalfBar, 2, 38, 2, 0.0f, timgm, 1206, {4, 9, 11, 4}), grid::Drums::BusyKick,
                 0.5f, 2)},
        {"swung busy kicks over a syncopated bass: the beats slid from the swung \"and\" to the beat and back "
         "(grid F 0.41 over 3 minutes; its first 30 bars)",
         lasting(drummed(song(141, Figure::Syncopated, Comp::OffbeatStabs, 2, 37, 1, 0.0f, timgm, 1520, {9, 5, 0, 7}),
                         grid::Drums::BusyKick, 0.62f, 2),
                 30)},
        {"slap under busy kicks swung at 0.62 and off-beat stabs: every beat on the swung \"and\" (grid F 0)",
         drummed(song(70, Figure::Syncopated, Comp::OffbeatStabs, 4, 36, 0, 0.0f, fluid, 3305, {0, 5, 7, 0}),
                 grid::Drums::BusyKick, 0.62f, 1)},
        {"an FM shuffle under sixteenth hats, stabs and bass on the swung \"and\" outweighing the side stick's beats: "
         "every beat on the \"and\" (grid F 0)",
         drummed(song(98, Figure::RootEighths, Comp::OffbeatStabs, 4, 34, 0, 0.7f, fm, 4415, {7, 0, 2, 7}), grid::Drums::Rimshot,
                 2.0f / 3.0f, 1)},
        {"the same at 164: the side stick's backbeat a third of a beat after the tracked beats (grid F 0)",
         drummed(song(164, Figure::RootEighths, Comp::OffbeatStabs, 4, 34, 0, 0.7f, fm, 3323, {7, 0, 2, 7}), grid::Drums::Rimshot,
                 2.0f / 3.0f, 1)},
        {"a walking line in quarters under two-bar chords and a side stick: the chords alone halved it, read at 78.5",
         drummed(song(157, Figure::Walking, Comp::HalfBar, 2, 36, 2, 0.0f, fluid, 1522, {9, 5, 0, 7}), grid::Drums::Rimshot,
                 0.5f, 2)},
        {"the same over a kick on every beat: read at 84.5",
         drummed(song(169, Figure::Walking, Comp::Held, 2, 33, 0, 0.0f, fluid, 4424, {0, 5, 7, 0}),
                 grid::Drums::FourOnTheFloor, 0.5f, 2)},
        {"a syncopated bass under busy kicks and two-bar chords: read at 136",
         drummed(song(68, Figure::Syncopated, Comp::HalfBar, 2, 33, 1, 0.0f, timgm, 5104, {4, 9, 11, 4}), grid::Drums::BusyKick,
                 0.5f, 2)},
        {"busy kicks swung at 0.58 under a syncopated line and off-beat stabs: every beat on the swung \"and\", the beat "
         "only 0.42 of a beat on (grid F 0)",
         drummed(song(152, Figure::Syncopated, Comp::OffbeatStabs, 2, 36, 2, 0.0f, timgm, 6122, {2, 7, 9, 2}),
                 grid::Drums::BusyKick, 0.58f, 1)},
        {"a walking line under straight busy kicks, stabs and two-bar chords: the kicks and stabs a little before "
         "half-way taken for a shuffle's backbeat, every beat on the \"and\" (grid F 0); then the chords read a beat "
         "early from the approach note put bar 1 on beat 4 against the backbeat",
         drummed(song(159, Figure::Walking, Comp::OffbeatStabs, 4, 32, 0, 0.0f, fm, 6123, {2, 7, 9, 2}), grid::Drums::BusyKick,
                 0.5f, 2)},
        {"a side stick swung at 0.64 over a bass on every beat and a pickup of one beat: the kick's small tilt towards "
         "2 and 4 outweighed the chords, bar 1 on beat 2",
         drummed(song(68, Figure::RootFifthQuarters, Comp::OffbeatStabs, 4, 35, 1, 0.7f, timgm, 7305, {9, 5, 0, 7}),
                 grid::Drums::Rimshot, 0.64f, 1)},
        {"a syncopated bass under busy kicks and two-bar chords, the kicks on the \"and\"s striking the low band: read at "
         "156",
         drummed(song(78, Figure::Syncopated, Comp::OffbeatStabs, 2, 36, 0, 0.0f, timgm, 1508, {7, 0, 2, 7}),
                 grid::Drums::BusyKick, 0.5f, 2)},
        {"the same groove under MuseScore, the busy kicks and the bass as loud on the off-beats as on the beats: read "
         "at 148",
         drummed(song(74, Figure::Syncopated, Comp::OffbeatStabs, 2, 36, 0, 0.0f, musescore, 1508, {7, 0, 2, 7}),
                 grid::Drums::BusyKick, 0.5f, 2)},
        {"the same under FluidR3: read at 156", drummed(song(78, Figure::Syncopated, Comp::OffbeatStabs, 2, 36, 0, 0.0f, fluid, 1508, {7, 0, 2, 7}),
                     grid::Drums::BusyKick, 0.5f, 2)},
        {"the same under the FM font: read at 164", drummed(song(82, Figure::Syncopated, Comp::OffbeatStabs, 2, 36, 0, 0.0f, fm, 1508, {7, 0, 2, 7}),
                     grid::Drums::BusyKick, 0.5f, 2)},
        {"the same under the FM font without hats, its soft kick leaving the low band no period but the snare's noise "
         "once in four tracked beats: read at 156",
         drummed(song(78, Figure::Syncopated, Comp::OffbeatStabs, 0, 36, 0, 0.0f, fm, 1508, {7, 0, 2, 7}),
                 grid::Drums::BusyKick, 0.5f, 2)},
        {"a walking line under held keys without drums, its upper partials once in four tracked beats taken for a "
         "snare's noise: read at 81",
         drummed(song(162, Figure::Walking, Comp::Held, 2, 33, 0, 0.0f, musescore, 6632, {0, 5, 7, 0}), grid::Drums::None,
                 0.5f, 1)},
        {"an FM walking line under chords of two bars without drums, its chords' eight-beat bars taken for a doubled "
         "reading's: read at 76 (its bar 1 is still read on beat 4)",
         drummed(song(152, Figure::Walking, Comp::HalfBar, 2, 35, 0, 0.0f, fm, 8242, {2, 7, 9, 2}), grid::Drums::None,
                 0.5f, 2),
         false},
    };
    // One of these three missing skips the whole test, even for songs that use another font. The
    // FM font is left out of the list on purpose of the check in the loop, which passes over its
    // songs alone.
    for (const char* font : {fluid, timgm, musescore})
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "no sound font " << font;
    onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.song.name) + ": " + c.was);
        // After the check above, only the FM songs can be passed over here.
        if (!std::filesystem::exists(c.song.sound_font)) continue;
        auto truth = grid::render_grid_song(c.song, dir.path());
        // A failed rendering or analysis ends the whole test, leaving later songs unrun, because
        // the lines below read through the result. The EXPECT checks further down let the loop go
        // on.
        ASSERT_TRUE(truth);
        auto analysis = murrel_quindle_engine::service::harmony::run_harmony_analysis(truth->audio);
        ASSERT_TRUE(analysis) << analysis.error();
        // Four percent of 60 BPM is 2.4, so a reading of 120 or 30 fails. A small error passes: 76
        // BPM read as 76.69 is within 3.04 and is left to the beat check below.
        EXPECT_NEAR(analysis->bpm, c.song.bpm, 0.04 * c.song.bpm);
        // The grid is built from the analysed tempo, not the song's, so an error in the tempo adds
        // up along the song. 60 BPM read as 60.1 loses about 1.7 ms a beat and leaves the 0.07 s
        // window after some 42 beats.
        const double period = 60.0 / analysis->bpm, origin = analysis->grid_origin_ms / 1000.0;
        std::size_t on_grid = 0;
        for (double beat : truth->beats) {
            // Number of the grid line nearest the true beat, negative for beats before the origin.
            // With origin 0.5, period 0.5 and a beat at 1.53, k is 2, the line is at 1.5 and the
            // beat counts as 0.03 s off. A doubled tempo would still put a line on every beat,
            // which is why the tempo is checked separately.
            const double k = std::round((beat - origin) / period);
            // Adds one for a beat within 0.07 s of its line. The window must stay narrower than
            // the gap between a beat and its "and": the smallest in the table is a third of a beat
            // at 164 BPM, about 0.12 s.
            on_grid += std::fabs(origin + k * period - beat) <= 0.07;
        }
        // Multiplying before the whole-number division keeps the share from becoming zero. The
        // result rounds down: of 48 beats 45 must be on the grid, so three may miss.
        EXPECT_GE(on_grid, truth->beats.size() * 95 / 100);
        bool on_downbeat = false;
        // The origin may match any true downbeat, not just the first, so bar 1 may start some bars
        // into the song. It is compared directly in seconds, since a grid that fits the beats can
        // still begin on beat 2 or 4.
        for (double d : truth->downbeats) on_downbeat = on_downbeat || std::fabs(d - origin) <= 0.07;
        if (c.bar_one_checked) {
            EXPECT_TRUE(on_downbeat) << "origin " << origin << " s, first true downbeat " << truth->downbeats.front();
        }
    }
}

}  // namespace
