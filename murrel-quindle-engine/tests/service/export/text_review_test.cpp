/*
 * Pins down the plain-text review of a session, mostly by exact comparison of the built string, so
 * a changed tab, blank line or rounding shows up as a failure. The early tests build the text in
 * memory from a view; the last one writes it to disk and checks the bytes. Tab and chord sections
 * appear only when the view has such content.
 */
#include <gtest/gtest.h>

#include "export_test_support.hpp"
#include "murrel-quindle-engine/service/export/text_review.hpp"

namespace {

using namespace murrel_quindle_engine::service::exports;
using murrel_quindle_engine::domain::session::ExportView;
using murrel_quindle_engine::domain::session::TabNote;
using murrel_quindle_engine::domain::session::TranscriptionTrack;
using export_test::chord;
using export_test::timed;

TEST(TextReview, BlankViewHasFiveLines) {
    ExportView view;
    // A title of only whitespace is replaced by the default heading.
    view.title = " \t ";
    view.tuning_name = "standard";
    view.tempo_bpm = 120.0f;
    EXPECT_EQ(build_text_review(view),
              "Murrel Quindle Draft\nTuning: E A D G | Tempo: 120.0 BPM\n\nBass notes\nPitch\tStart ms\tDuration ms\tVelocity\n");
    // The empty line, the section line and the header line.
    EXPECT_EQ(std::string("\nBass notes\nPitch\tStart ms\tDuration ms\tVelocity\n").size(), 48u);
    // A grid origin is named in the header line; without one the line stays as it was.
    view.grid_origin_ms = 1250;
    EXPECT_TRUE(build_text_review(view).starts_with("Murrel Quindle Draft\nTuning: E A D G | Tempo: 120.0 BPM | Bar 1 at 1250 ms\n\n"));
}

TEST(TextReview, FullViewSectionsAndNumberFormats) {
    ExportView view;
    view.title = "  Late\tNight\nGroove  ";
    view.tuning_name = " Standard_5 ";
    // 93.75 is an exact tie at one decimal and prints as 93.8.
    view.tempo_bpm = 93.75f;
    // Milliseconds round half up, 62.5 to 63, and a negative start becomes 0. The confidence 0.125
    // below is also a tie but prints as 0.12, since number formatting rounds ties to even.
    view.notes = {timed(0.0625, 0.25, 28, 90), timed(-1.0, 1.2345, 61, 127)};
    // This track stands first on purpose: the E string note has index 0, and would read "slap" if
    // techniques came from the first track instead of the bass.
    TranscriptionTrack other{"keys", "piano", std::nullopt, {{}}, {}};
    other.notes[0].technique = "slap";
    TranscriptionTrack bass{"bass-main", "bass", std::nullopt, {{}, {}}, {}};
    bass.notes[1].technique = "hammer-on\tx";
    view.tracks = {other, bass};
    // Lists run from the highest string down, G D A E B. The sixth has no string in this tuning,
    // so its notes show "?", and a missing index or one out of range gives "normal".
    view.tab = {{TabNote{1, 0.5, 0.25, 0, 0, 7}}, {}, {}, {TabNote{0, 0.0625, 0.25, 0, 0, 0}}, {},
                {TabNote{std::nullopt, 1.0, 0.5, 0, 0, 3}, TabNote{9, 1.0, 0.5, 0, 0, 4}}};
    view.chords = {chord("Em7", 0, 1500, 0.125f), chord(nullptr, 1500, 3000, 0.5f)};
    const std::string text = build_text_review(view);
    EXPECT_EQ(text,
              "Late Night Groove\n"
              "Tuning: B E A D G | Tempo: 93.8 BPM\n"
              "\nBass notes\n"
              "Pitch\tStart ms\tDuration ms\tVelocity\n"
              "E1\t63\t250\t90\n"
              "C#4\t0\t1235\t127\n"
              "\nBass tab\n"
              "String\tFret\tStart ms\tDuration ms\tTechnique\n"
              "G\t7\t500\t250\thammer-on x\n"
              "E\t0\t63\t250\tnormal\n"
              "?\t3\t1000\t500\tnormal\n"
              "?\t4\t1000\t500\tnormal\n"
              "\nChords\n"
              "Chord\tStart ms\tEnd ms\tConfidence\n"
              "Em7\t0\t1500\t0.12\n"
              "N\t1500\t3000\t0.50\n");
    EXPECT_EQ(std::string("\nBass tab\nString\tFret\tStart ms\tDuration ms\tTechnique\n").size(), 53u);
    EXPECT_EQ(std::string("\nChords\nChord\tStart ms\tEnd ms\tConfidence\n").size(), 41u);
}

TEST(TextReview, UnknownTuningAndMissingBassTrack) {
    ExportView view;
    view.tuning_name = "baritone";
    // Index 0 leads nowhere because the view has no tracks, so the technique falls back to
    // "normal".
    view.tab = {{TabNote{0, 0.0, 0.5, 0, 0, 5}}, {}, {}, {TabNote{0, 0.0, 0.5, 0, 0, 1}}};
    const std::string text = build_text_review(view);
    EXPECT_NE(text.find("Tuning: E A D G |"), std::string::npos);
    EXPECT_NE(text.find("G\t5\t0\t500\tnormal\n"), std::string::npos);
    EXPECT_NE(text.find("E\t1\t0\t500\tnormal\n"), std::string::npos);
    // The lowest string's label must change both in the header and in the tab rows.
    view.tuning_name = "drop d";
    EXPECT_NE(build_text_review(view).find("Tuning: D A D G |"), std::string::npos);
    EXPECT_NE(build_text_review(view).find("D\t1\t0\t500\tnormal\n"), std::string::npos);
}

TEST(TextReview, FileIsUtf8WithoutBomAndLfOnly) {
    export_test::ScratchDir dir;
    ExportView view;
    // The carriage return comes in through the title and must not reach the file.
    view.title = "Caf\xC3\xA9\r\n";
    view.notes = {timed(0.0, 0.5, 40)};
    view.chords = {chord("A", 0, 10)};
    const auto path = dir.path / "tab.txt";
    ASSERT_TRUE(export_text_review(view, path).has_value());
    const std::string bytes = export_test::read_bytes(path);
    // Starting directly with the title rules out a byte order mark.
    EXPECT_TRUE(bytes.starts_with("Caf\xC3\xA9\n"));
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\n"));
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"tab.txt"}));
}

}  // namespace
