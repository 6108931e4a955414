/*
 * Tests for the MIDI export, from single encodings up to whole files. Most build a file in memory
 * from an ExportView and compare it with bytes written out by hand: a 14-byte header, a conductor
 * track with title, tempo, meter, key and chord markers, and a bass track when there are notes.
 * Event times are deltas in ticks, 480 to a beat, so one wrong time also shifts the event after
 * it. The last two tests write a file and let Python's mido read it back as an independent check.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "export_test_support.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"

namespace {

using namespace murrel_quindle_engine::service::exports;
using murrel_quindle_engine::domain::harmony::KeySignature;
using murrel_quindle_engine::domain::session::ExportView;
using export_test::chord;
using export_test::timed;

// Takes ints because values from 0x80 up would be a narrowing error in a list of char. Building a
// std::string byte by byte also keeps zero bytes, at which a C string literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string vlq(std::uint32_t v) {
    std::string out;
    write_vlq(out, v);
    return out;
}

// The bytes of the second track (after its length), or empty.
std::string bass_track_bytes(const std::string& file) {
    // The first search finds the conductor track. The second starts past that tag, and the result
    // skips 8 bytes: the tag and its four-byte length.
    const auto first = file.find("MTrk");
    const auto second = file.find("MTrk", first + 4);
    if (second == std::string::npos) return {};
    return file.substr(second + 8);
}

TEST(MidiBytes, VariableLengthQuantities) {
    EXPECT_EQ(vlq(0), bytes({0x00}));
    EXPECT_EQ(vlq(0x7F), bytes({0x7F}));
    // Seven bits go in each byte, highest group first, with the top bit set on all but the last:
    // 0x80 = 1 * 128 + 0 gives 81 00.
    EXPECT_EQ(vlq(0x80), bytes({0x81, 0x00}));
    EXPECT_EQ(vlq(0x3FFF), bytes({0xFF, 0x7F}));
    EXPECT_EQ(vlq(0x0FFFFFFF), bytes({0xFF, 0xFF, 0xFF, 0x7F}));
    // The format stops at four bytes, 0x0FFFFFFF; the writer itself still encodes a full 32-bit
    // value, in five.
    EXPECT_EQ(vlq(0xFFFFFFFF), bytes({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}));
    std::string track;
    // The delta 200 = 1 * 128 + 72 becomes 81 48, followed by FF, the type, the text length 2 and
    // the text.
    write_meta_event(track, 200, 0x06, "Em");
    EXPECT_EQ(track, bytes({0x81, 0x48, 0xFF, 0x06, 0x02, 'E', 'm'}));
}

TEST(MidiBytes, KeySignatures) {
    using Key = std::optional<std::pair<std::int8_t, std::uint8_t>>;
    // The pair holds sharps as positive or flats as negative, then 1 for minor. D# major would
    // need nine sharps, beyond the format's seven, so it is written as its equal Eb with three
    // flats. Spaces are trimmed and the mode ignores case, but the tonic must be a capital letter.
    const std::vector<std::tuple<const char*, const char*, Key>> cases = {
        {"C", "major", Key{{0, 0}}},  {"E", " Minor ", Key{{1, 1}}}, {"F", "major", Key{{-1, 0}}},
        {"B", "major", Key{{5, 0}}},  {"G", "minor", Key{{-2, 1}}},  {"Cb", "major", Key{{-7, 0}}},
        {" F# ", "minor", Key{{3, 1}}}, {"Ab", "minor", Key{{-7, 1}}}, {"D#", "major", Key{{-3, 0}}},
        {"c", "major", std::nullopt}, {"C#m", "minor", std::nullopt}, {"H", "major", std::nullopt},
        {"C", "dorian", std::nullopt}, {"", "major", std::nullopt},   {"Cx", "major", std::nullopt}};
    for (const auto& [tonic, mode, expected] : cases) EXPECT_EQ(midi_key_signature(tonic, mode), expected) << tonic;
}

TEST(MidiFile, HeaderForOneAndTwoTracks) {
    ExportView view;
    const std::string one = build_midi_file(view, 120.0f);
    // After the tag come length 6, format 1, the track count and 0x01E0 = 480 ticks per beat.
    // Without notes there is no bass track, so the count is 1.
    EXPECT_EQ(one.substr(0, 14), bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0}));
    view.notes = {timed(0.0, 0.5, 40)};
    const std::string two = build_midi_file(view, 120.0f);
    EXPECT_EQ(two.substr(0, 14), bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0}));
}

TEST(MidiFile, ConductorTrackMetaEvents) {
    ExportView view;
    // A title of spaces counts as missing, so the track takes the default name of 14 bytes.
    view.title = "  ";
    view.key = KeySignature{"E", "minor", 0.9f};
    const std::string file = build_midi_file(view, 120.0f);
    // 07 A1 20 is 500000 microseconds per beat, 60000000 / 120. The meter 04 02 is 4/4, its
    // denominator stored as a power of two, and the key 01 01 is one sharp, minor.
    const std::string track = bytes({0x00, 0xFF, 0x03, 14}) + "Murrel Quindle" +
                              bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) +
                              bytes({0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}) +
                              bytes({0x00, 0xFF, 0x59, 0x02, 0x01, 0x01}) + bytes({0x00, 0xFF, 0x2F, 0x00});
    // The track is 43 bytes long, so its big-endian length fits in the last of the four bytes.
    EXPECT_EQ(file.substr(14), "MTrk" + bytes({0, 0, 0, static_cast<int>(track.size())}) + track);
    EXPECT_EQ(file.size(), 14 + 8 + track.size());
}

TEST(MidiFile, TempoFallbacksAndClamp) {
    // Zero, negative and non-finite tempos fall back to 120. Others are clamped to 20..300: 10
    // gives 2D C6 C0 = 3000000 microseconds per beat, and 400 gives 03 0D 40 = 200000.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.0f, bytes({0x07, 0xA1, 0x20})},     {-3.0f, bytes({0x07, 0xA1, 0x20})},
        {INFINITY, bytes({0x07, 0xA1, 0x20})}, {NAN, bytes({0x07, 0xA1, 0x20})},
        {10.0f, bytes({0x2D, 0xC6, 0xC0})},    {400.0f, bytes({0x03, 0x0D, 0x40})}};
    for (const auto& [tempo, expected] : cases) {
        const std::string file = build_midi_file(ExportView{}, tempo);
        EXPECT_NE(file.find(bytes({0xFF, 0x51, 0x03}) + expected), std::string::npos) << tempo;
    }
}

TEST(MidiFile, ChordMarkersSkipNoChordAndKeepDeltas) {
    ExportView view;
    // Out of order on purpose. The nameless region at 500 ms writes no marker, so the delta to the
    // first G runs from Em: 960 ticks = 7 * 128 + 64, or 87 40. The second G shares that tick and
    // gets delta 0.
    view.chords = {chord("G", 1000, 2000), chord(nullptr, 500, 1000), chord("Em", 0, 500), chord("G", 1000, 1500)};
    const std::string file = build_midi_file(view, 120.0f);
    // 120 BPM: 1 ms = 0.96 ticks; markers sorted by tick, equal ticks keep region order.
    const std::string markers = bytes({0x00, 0xFF, 0x06, 0x02, 'E', 'm'}) + bytes({0x87, 0x40, 0xFF, 0x06, 0x01, 'G'}) +
                                bytes({0x00, 0xFF, 0x06, 0x01, 'G'}) + bytes({0x00, 0xFF, 0x2F, 0x00});
    // Markers close the conductor track and, with no notes, nothing follows it, so they must be
    // the end of the file.
    EXPECT_TRUE(file.ends_with(markers));
}

TEST(MidiFile, NoteEventsOrderAndOverlaps) {
    ExportView view;
    // At tick 960 the second note ends and the third starts on the same pitch. The note-off must
    // come first, or it would silence the note that has just begun. Velocities are held to 1..127,
    // since a note-on with velocity 0 means note-off in MIDI.
    view.notes = {
        timed(0.0, 0.0, 40, 0),      // zero length: one tick; velocity 0 becomes 1
        timed(0.5, 0.5, 45, 200),    // ends at 1.0 s where the next E2 note starts
        timed(1.0, 0.5, 45, 90),
    };
    const std::string track = bass_track_bytes(build_midi_file(view, 120.0f));
    const std::string expected = bytes({0x00, 0xFF, 0x03, 0x04}) + "Bass" + bytes({0x00, 0xC0, 0x21}) +
                                 bytes({0x00, 0x90, 40, 1}) + bytes({0x01, 0x80, 40, 0}) +
                                 bytes({0x83, 0x5F, 0x90, 45, 127}) +  // 479 ticks after tick 1
                                 bytes({0x83, 0x60, 0x80, 45, 0}) + bytes({0x00, 0x90, 45, 90}) +
                                 bytes({0x83, 0x60, 0x80, 45, 0}) + bytes({0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(track, expected);
}

TEST(MidiFile, SamePitchSameStartMergesInsteadOfCuttingOff) {
    ExportView view;
    // The first two share pitch and start. Written separately, the note-off of the short one at
    // tick 240 would cut the longer one, because MIDI tells notes on a channel apart by pitch
    // alone.
    view.notes = {timed(0.0, 0.25, 40, 80), timed(0.0, 1.0, 40, 100), timed(0.5, 1.0, 40, 70)};
    const std::string track = bass_track_bytes(build_midi_file(view, 120.0f));
    // One note from 0 to 480 (cut by the third at 480), velocity 100; then the third note.
    const std::string expected = bytes({0x00, 0xFF, 0x03, 0x04}) + "Bass" + bytes({0x00, 0xC0, 0x21}) +
                                 bytes({0x00, 0x90, 40, 100}) + bytes({0x83, 0x60, 0x80, 40, 0}) +
                                 bytes({0x00, 0x90, 40, 70}) + bytes({0x87, 0x40, 0x80, 40, 0}) +
                                 bytes({0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(track, expected);
}

TEST(MidiFile, HugeTimesClampToTheLargestTick) {
    ExportView view;
    view.notes = {timed(1e300, 1e300, 40), timed(NAN, NAN, 41)};
    const std::string track = bass_track_bytes(build_midi_file(view, 120.0f));
    // NaN start is 0 and lasts one tick; the huge note starts at 0x0FFFFFFF and ends one tick later.
    EXPECT_NE(track.find(bytes({0x00, 0x90, 41, 100, 0x01, 0x80, 41, 0})), std::string::npos);
    // The delta counts from the end of note 41 at tick 1, hence 0x0FFFFFFF - 1, encoded as FF FF
    // FF 7E.
    EXPECT_NE(track.find(bytes({0xFF, 0xFF, 0xFF, 0x7E, 0x90, 40, 100, 0x01, 0x80, 40, 0})), std::string::npos);
}

TEST(MidiFile, MidoReadsTheExportedFile) {
    export_test::ScratchDir dir;
    ExportView view;
    view.title = "Groove";
    view.key = KeySignature{"A", "minor", 0.7f};
    view.chords = {chord("Am", 0, 2000), chord("F", 2000, 4000)};
    // Notes start every 250 ms and last 200, so none overlap or merge and the file must hold 12
    // note-ons and 12 note-offs.
    for (int i = 0; i < 12; ++i) view.notes.push_back(timed(i * 0.25, 0.2, static_cast<std::uint8_t>(33 + i % 5)));
    const auto path = dir.path / "groove.mid";
    ASSERT_TRUE(export_midi_file(view, path, 96.0f).has_value());
    const std::string script =
        "import mido, sys\n"
        "m = mido.MidiFile(sys.argv[1])\n"
        "assert m.type == 1 and m.ticks_per_beat == 480 and len(m.tracks) == 2\n"
        "msgs = [x for t in m.tracks for x in t]\n"
        "progs = [x.program for x in msgs if x.type == 'program_change']\n"
        "ons = [x for x in msgs if x.type == 'note_on' and x.velocity > 0]\n"
        "offs = [x for x in msgs if x.type == 'note_off']\n"
        "tempo = [x.tempo for x in msgs if x.type == 'set_tempo']\n"
        "keys = [x.key for x in msgs if x.type == 'key_signature']\n"
        "marks = [x.text for x in msgs if x.type == 'marker']\n"
        "names = [x.name for x in msgs if x.type == 'track_name']\n"
        "print(progs, len(ons), len(offs), tempo, keys, marks, names)\n";
    std::ofstream(dir.path / "check.py") << script;
    // The paths are in single quotes, so a temporary folder with spaces in its name stays one
    // argument.
    const auto [out, status] =
        export_test::run("/usr/bin/python3 '" + (dir.path / "check.py").string() + "' '" + path.string() + "'");
    EXPECT_EQ(status, 0) << out;
    // 625000 microseconds per beat is 60000000 / 96, the tempo passed to the export. Program 33 is
    // the 0x21 of the byte tests.
    EXPECT_EQ(out, "[33] 12 12 [625000] ['Am'] ['Am', 'F'] ['Groove', 'Bass']\n");
}

}  // namespace

namespace {

// With a grid origin the lead-in before it is one bar of whole beats at a tempo of its own: the
// file's bar lines fall on the song's bars and every note keeps its time.
TEST(MidiFile, GridOriginPlacesTheBarLinesAndKeepsTimes) {
    export_test::ScratchDir dir;
    ExportView view;
    view.title = "Pickup";
    view.grid_origin_ms = 1100;  // two beats of 500 ms would be 1000: the lead-in runs a little slower
    // The chords start at the origin and 2000 ms later, one bar of four 500 ms beats at 120 BPM,
    // so their markers must land on bar lines.
    view.chords = {chord("C", 1100, 3100), chord("F", 3100, 5100)};
    // 0.6 s lies inside the lead-in. Two beats fill 1100 ms, 550 ms each, so its tick is 600 / 550
    // * 480 = 523.6, written as 524. From the origin on, 1 ms is 0.96 ticks: 5.35 s gives 960 +
    // 4250 * 0.96 = 5040.
    for (const double start : {0.6, 1.1, 1.6, 3.1, 5.35}) view.notes.push_back(timed(start, 0.2, 40));
    const auto path = dir.path / "pickup.mid";
    ASSERT_TRUE(export_midi_file(view, path, 120.0f).has_value());
    // Iterating the whole file makes mido apply the tempo changes and give seconds, which checks
    // the sounding times. Iterating a track gives raw tick deltas, which checks where events sit
    // against the bar lines.
    const std::string script =
        "import mido, sys\n"
        "m = mido.MidiFile(sys.argv[1])\n"
        "t = 0.0\n"
        "ons = []\n"
        "for x in m:\n"
        "    t += x.time\n"
        "    if x.type == 'note_on' and x.velocity > 0: ons.append(round(t * 1000))\n"
        "ticks = []\n"
        "for tr in m.tracks:\n"
        "    a = 0\n"
        "    for x in tr:\n"
        "        a += x.time\n"
        "        if x.type == 'note_on': ticks.append(a)\n"
        "        if x.type in ('set_tempo', 'time_signature', 'marker'):\n"
        "            ticks.append((x.type, a, getattr(x, 'tempo', None) or getattr(x, 'numerator', None) or x.text))\n"
        "print(ons)\n"
        "print(ticks)\n";
    std::ofstream(dir.path / "check.py") << script;
    const auto [out, status] =
        export_test::run("/usr/bin/python3 '" + (dir.path / "check.py").string() + "' '" + path.string() + "'");
    EXPECT_EQ(status, 0) << out;
    // Times kept to the millisecond; the origin at tick 960 (after a 2/4 bar), bars of 1920 after it.
    EXPECT_EQ(out,
              "[600, 1100, 1600, 3100, 5350]\n"
              "[('set_tempo', 0, 550000), ('time_signature', 0, 2), ('set_tempo', 960, 500000), "
              "('time_signature', 960, 4), ('marker', 960, 'C'), ('marker', 2880, 'F'), "
              "524, 960, 1440, 2880, 5040]\n");
}

}  // namespace
