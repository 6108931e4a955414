/*
 * Exercises the inspector dock and the status header through plain function calls, with numbers,
 * texts and colours as results and no UI context. The fitting, labelling and rounding functions
 * are called directly, largely over tables of cases placed on both sides of a limit. Where a song
 * is needed, a Session is filled in, songs::frame_of wraps it in a FrameView, and inspected_note
 * or build_status_model reads that view. The header texts are then taken from the status model, so
 * a test that moves the playback position has to build the model again before it looks at them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "murrel-quindle/views/workbench/header.hpp"
#include "view_fixtures.hpp"

namespace {

using namespace murrel_quindle::views;
using murrel_quindle::views::testing::note;
using murrel_quindle::views::testing::song;
namespace sess = murrel_quindle_engine::domain::session;

TEST(Inspector, InspectedNoteOnlyForOneKnownId) {
    sess::Session s = song(10000);
    s.notes = {note("note-1", 0, 500, 40), note("note-2", 500, 900, 43)};
    // A null expect means that no note may be inspected: nothing is selected, the id is not in the
    // song, or two notes are selected at once.
    struct Case {
        NoteIdSet sel;
        const char* expect;
    };
    const Case cases[] = {{{}, nullptr}, {{"note-2"}, "note-2"}, {{"note-9"}, nullptr}, {{"note-1", "note-2"}, nullptr}};
    const SessionExtent extent = session_extent(s);
    for (const auto& c : cases) {
        const FrameView v = songs::frame_of(s, c.sel);
        // The same found once ahead of the frame, as the window does with the note reach.
        FrameView ahead = v;
        // The view holds plain pointers to the extent and to an element of s.notes, so both must
        // stay alive and the note vector must not grow while it is in use.
        ahead.extent = &extent;
        const auto i = single_selected_note(s.notes, c.sel);
        ahead.selected_note = i ? &s.notes[*i] : nullptr;
        // Both views have to agree: finding the note ahead of the frame may save a search but must
        // not change the answer.
        for (const FrameView* view : std::initializer_list<const FrameView*>{&v, &ahead}) {
            const BassNote* n = inspected_note(*view);
            if (c.expect) {
                // ASSERT rather than EXPECT, because the next line dereferences n.
                ASSERT_NE(n, nullptr);
                EXPECT_EQ(n->id, c.expect);
            } else {
                EXPECT_EQ(n, nullptr);
            }
        }
    }
}

TEST(Inspector, LabelsAndBreakpoints) {
    // 1140 is the first width with the full layout. The compact form of the label below leaves out
    // the frequency.
    EXPECT_TRUE(inspector_compact(1139));
    EXPECT_FALSE(inspector_compact(1140));
    EXPECT_EQ(inspector_note_label(28, true), "E1");
    EXPECT_EQ(inspector_note_label(28, false), "E1 \u00B7 41.2 Hz");
    EXPECT_EQ(inspector_note_label(45, false), "A2 \u00B7 110 Hz");
    // A pitch below the MIDI range reads as note 0: C-1, at 440 * 2^(-69/12) = 8.2 Hz.
    EXPECT_EQ(inspector_note_label(-3, false), "C-1 \u00B7 8.2 Hz");
    // Both limits are exclusive: the legend needs more than 420 and the hint more than 660, so the
    // hint does not appear without the legend.
    const auto at = [](float w) { return std::pair{summary_parts(w).legend, summary_parts(w).hint}; };
    EXPECT_EQ(at(420), (std::pair{false, false}));
    EXPECT_EQ(at(421), (std::pair{true, false}));
    EXPECT_EQ(at(660), (std::pair{true, false}));
    EXPECT_EQ(at(661), (std::pair{true, true}));
}

TEST(Inspector, NoteStripGivesStepperWidthFirstThenThePicker) {
    // The wanted widths add up to 572, and with the fixed 100 that makes 672, the first case. At
    // 600 the row is 72 short: the steppers give their 20 down to 84 each and the picker the other
    // 52, 300 - 52 = 248. At 100 the steppers still hold their 84, so the result can be wider than
    // the room.
    const NoteStripWidths wanted{88, 96, 88, 300};
    struct Case {
        float room;
        NoteStripWidths got;
    };
    // fixed 100: the steppers can give 4 + 12 + 4 = 20 in proportion, the picker the rest.
    const Case cases[] = {
        {672, {88, 96, 88, 300}},      // exactly enough
        {662, {86, 90, 86, 300}},      // 10 short: half of each stepper's slack
        {652, {84, 84, 84, 300}},      // 20 short: all of it
        {600, {84, 84, 84, 248}},      // the picker gives the rest
        {100, {84, 84, 84, 0}},        // never below nothing
    };
    for (const Case& c : cases) {
        const NoteStripWidths w = fit_note_strip(c.room, 100, wanted);
        EXPECT_FLOAT_EQ(w.fret, c.got.fret) << c.room;
        EXPECT_FLOAT_EQ(w.duration, c.got.duration) << c.room;
        EXPECT_FLOAT_EQ(w.velocity, c.got.velocity) << c.room;
        EXPECT_FLOAT_EQ(w.technique, c.got.technique) << c.room;
    }
}

TEST(Inspector, ShownSegmentsAndPushedValues) {
    // Segments count from 0, so the last one is 3 with tuning 0 and 4 with the five strings of
    // tuning 2. An unknown technique falls back to segment 0 instead of the last.
    EXPECT_EQ(inspector_string_segment(7, 0), 3u);  // beyond the last string: the last
    EXPECT_EQ(inspector_string_segment(4, 2), 4u);
    EXPECT_EQ(inspector_string_segment(1, 1), 1u);
    EXPECT_EQ(inspector_technique_segment(4), 4u);
    EXPECT_EQ(inspector_technique_segment(9), 0u);

    // A note of no length is shown as 1, although duration_from_value below does not return less
    // than 25 for an edited value.
    BassNote bad = note("n", 500, 500, 40);
    EXPECT_EQ(inspector_duration_value(bad), 1.0);
    bad.end_ms = 100;  // end before start: saturates to 0, shown as 1
    EXPECT_EQ(inspector_duration_value(bad), 1.0);
    EXPECT_EQ(inspector_duration_value(note("n", 100, 341, 40)), 241.0);

    struct Case {
        double v;
        std::uint8_t fret;
        std::uint64_t dur;
        std::uint8_t vel;
    };
    // Values are rounded first, with 2.5 going up to 3, and then held to the field's range: frets
    // 0 to 24, velocity 1 to 127, durations from 25 ms with no upper limit reached here, as
    // 12000.4 gives 12000.
    const Case cases[] = {{-3, 0, 25, 1}, {2.5, 3, 25, 3}, {30, 24, 30, 30}, {200, 24, 200, 127}, {12000.4, 24, 12000, 127}};
    for (const auto& c : cases) {
        EXPECT_EQ(fret_from_value(c.v), c.fret) << c.v;
        EXPECT_EQ(duration_from_value(c.v), c.dur) << c.v;
        EXPECT_EQ(velocity_from_value(c.v), c.vel) << c.v;
    }
    // With open strings at 28, 33, 38 and 43, pitch 45 can be played on all four, at frets 17, 12,
    // 7 and 2.
    EXPECT_TRUE(has_alternative_string(0, 45));   // A2: open A or D string... fretted E
    EXPECT_FALSE(has_alternative_string(0, 28));  // E1: only the open E string
    EXPECT_TRUE(has_alternative_string(2, 28));   // five strings: B string fret 5
}

// Transcription needs the Basic Pitch model and the runtime; CREPE and the separation model
// are optional (the notes then come without refinement or from the mix).
TEST(Inspector, AiStackTagFollowsTheStartupCheck) {
    using murrel_quindle::state::AiReadiness;
    using murrel_quindle::state::Locale;
    struct Case {
        AiReadiness r;  // separator, basic pitch, crepe, runtime
        bool ready;
    };
    // The third row is ready with only the two required parts. The last two rows each lack one of
    // them, and having everything else does not make up for it.
    const Case cases[] = {
        {{false, false, false, false}, false}, {{true, true, true, true}, true},   {{false, true, false, true}, true},
        {{true, false, true, true}, false},    {{true, true, true, false}, false},
    };
    for (const Case& c : cases) {
        const AiStackTag t = ai_stack_tag(c.r, Locale::En);
        EXPECT_EQ(t.ready, c.ready);
        EXPECT_EQ(t.text, c.ready ? "Local AI Stack \u00B7 ONNX Ready" : "Local AI Stack \u00B7 Models Missing");
    }
    // A default AiReadiness counts as missing models, and both halves of the tag follow the
    // locale.
    EXPECT_EQ(ai_stack_tag({}, Locale::De).text, "Lokale KI \u00B7 " + view_text(Locale::De, "inspector.models_missing"));
}

TEST(Header, PanelLayoutKeepsFourHundredPoints) {
    struct Case {
        float width;
        float nx1, hx, tx, ox;
    };
    // A narrow content still lays out W = 400 and clips on the right.
    const auto narrow = status_panel_layout({{0, 0}, {300, 58}});
    // The narrow panels stop at their least widths, 200, 160, 165 and 90, with gaps of 18 between
    // them.
    EXPECT_FLOAT_EQ(narrow.nx1, 200);
    EXPECT_FLOAT_EQ(narrow.hx, 218);
    EXPECT_FLOAT_EQ(narrow.hx1, 378);
    EXPECT_FLOAT_EQ(narrow.tx, 396);
    EXPECT_FLOAT_EQ(narrow.tx1, 396 + 165);
    EXPECT_FLOAT_EQ(narrow.ox1, narrow.ox + 90);
    // W is the content width without the three gaps: 1888 - 3 * 18 = 1834. The first, second and
    // last panels stop at 360, 290 and 200, and the third takes the remaining 984, so the row ends
    // exactly at the right edge.
    const auto wide = status_panel_layout({{0, 0}, {1888, 58}});  // W = 1834
    EXPECT_FLOAT_EQ(wide.nx1, 360);
    EXPECT_FLOAT_EQ(wide.hx1 - wide.hx, 290);
    EXPECT_FLOAT_EQ(wide.tx1 - wide.tx, 1834 - 360 - 290 - 200);
    EXPECT_FLOAT_EQ(wide.ox1, 1888);
}

TEST(Header, OptionsAndBrightness) {
    // The window height picks the strip: 700 gives the tall one and 679 the low one.
    const auto tall = header_strip_options(700, {}, 0.2f);
    EXPECT_EQ(tall.height, 72);
    EXPECT_EQ(tall.padding_y, 7);
    const auto low = header_strip_options(679, {}, 0.2f);
    EXPECT_EQ(low.height, 66);
    EXPECT_EQ(low.padding_y, 6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With the flag off the levels do not count. With it on, the loudest level sets the
    // brightness, not the sum: 0.34 + 0.66 * 0.5 = 0.67. NaN is passed over, and a level of 3 ends
    // at full brightness.
    EXPECT_FLOAT_EQ(status_brightness(false, {0.9f}), 0.18f);
    EXPECT_FLOAT_EQ(status_brightness(true, {0.5f, 0, 0.25f}), 0.34f + 0.33f);
    EXPECT_FLOAT_EQ(status_brightness(true, {nan, 0, 0.5f}), 0.34f + 0.33f);
    EXPECT_FLOAT_EQ(status_brightness(true, {3.0f}), 1.0f);
}

TEST(Header, TextsOfThePanels) {
    BassNote n = note("n", 0, 100, 33, 3);
    n.fret = 5;
    EXPECT_EQ(note_detail_text(n, 0), "E\u00B75  55.0 Hz");
    // An unknown string only loses its letter; the frequency comes from the pitch, 33 being 55 Hz,
    // and stays.
    n.string = 9;
    EXPECT_EQ(note_detail_text(n, 0), "?\u00B75  55.0 Hz");
    EXPECT_STREQ(tuning_name(1), "D A D G");
    EXPECT_STREQ(tuning_name(2), "B E A D G");
    // String indices run against the written name: index 4 of "B E A D G" is its first letter, the
    // lowest string.
    EXPECT_STREQ(tuning_string_letter(2, 4), "B");

    // The shift is rounded to whole semitones before the text is chosen, so 0.4 counts as no shift
    // and shows the tuning alone, while 0.5 shows as +1.
    EXPECT_EQ(pitch_shift_text(0.4f, 0), "E A D G");
    EXPECT_EQ(pitch_shift_text(0.5f, 0), "+1 st \u00B7 E A D G");
    EXPECT_EQ(pitch_shift_text(-3, 2), "-3 st \u00B7 B E A D G");

    struct T {
        bool valid;
        float bpm;
        double speed;
        const char *big, *small;
        bool accent;
    };
    // The big number is bpm times speed, rounded: 120 * 1.006 = 120.72 gives 121. A speed of 1.004
    // still counts as normal, so the small text keeps the BPM form without accent. Without a valid
    // tempo a dash stands for the number, but the accent still follows the speed.
    const T cases[] = {
        {true, 120, 1.05, "126", "120 \u00D7 1.05\u00D7", true},
        {true, 120, 1.004, "120", "BPM \u00B7 1.00\u00D7", false},
        {true, 120, 1.006, "121", "120 \u00D7 1.01\u00D7", true},
        {false, 0, 1.0, "\u2014", "BPM", false},
        {false, 0, 0.75, "\u2014", "BPM", true},
    };
    for (const auto& c : cases) {
        const auto t = tempo_texts(c.valid, c.bpm, c.speed);
        EXPECT_EQ(t.big, c.big) << c.speed;
        EXPECT_EQ(t.small, c.small) << c.speed;
        EXPECT_EQ(t.accent, c.accent) << c.speed;
    }
}

TEST(Header, ModelPicksNoteChordAndStatusRow) {
    sess::Session s = song(20000);
    s.tempo_bpm = 120;
    s.notes = {note("note-1", 0, 2000, 40), note("note-2", 1000, 3000, 43), note("note-3", 5000, 6000, 45)};
    // The regions meet at 2000 without a gap. Both names have to parse, since the result is
    // dereferenced at once.
    for (const auto& [name, start, end] : {std::tuple{"Em", 0, 2000}, std::tuple{"C", 2000, 4000}}) {
        murrel_quindle_engine::domain::harmony::ChordRegion c;
        c.chord = *harmony_core::note::pitch::parse_chord_name(name);
        c.start_ms = std::uint64_t(start);
        c.end_ms = std::uint64_t(end);
        c.confidence = 0.9f;
        s.chords.push_back(c);
    }
    s.playback.position_ms = 1500;
    NoteIdSet sel{"note-3"};
    // The same view serves the later steps: it reads the session itself, so changes to the
    // position and the loop below reach the next build_status_model without a new frame.
    FrameView v = songs::frame_of(s, sel);
    auto m = build_status_model(v, {});
    ASSERT_TRUE(m.active_note);
    EXPECT_EQ(m.active_note->id, "note-2");  // the later of the sounding notes wins over the selection
    ASSERT_TRUE(m.current_chord && m.next_chord);
    EXPECT_EQ(m.current_chord->display_text, "Em");
    EXPECT_EQ(chord_row_text(m, Locale::En), "Em  \u2192  NEXT C");
    // Em runs from 0 to 2000, so 1500 is three quarters through it.
    EXPECT_FLOAT_EQ(chord_progress(*m.current_chord, 1500), 0.75f);
    EXPECT_EQ(m.timecode, "00:01.5");
    EXPECT_EQ(m.end_text, "00:20.0");
    // Bar 1, beat 4, sixteenth 1 at 1500 ms and 120 BPM.
    EXPECT_EQ(timecode_status_row(m, Locale::En).text, "Bar 01 \u00B7 4.1  \u00B7  Ready");

    // At 4500 note-2 has ended, note-3 has not begun and the C chord ended at 4000, so the
    // selection supplies the note and there is no current chord.
    s.playback.position_ms = 4500;  // no sounding note: the one selected note
    m = build_status_model(v, {});
    ASSERT_TRUE(m.active_note);
    EXPECT_EQ(m.active_note->id, "note-3");
    EXPECT_FALSE(m.current_chord);

    s.playback.position_ms = 3000;  // the last chord: END form
    m = build_status_model(v, {});
    EXPECT_EQ(chord_row_text(m, Locale::En), "C  \u00B7  END");

    // The loop range replaces the bar and beat text even though the position, 3000, lies outside
    // the loop.
    s.loop_region = sess::LoopRegion{1000, 2500, true};  // an enabled loop comes first
    m = build_status_model(v, {});
    EXPECT_EQ(timecode_status_row(m, Locale::En).text, "A/B 00:01.0 \u2192 00:02.5");

    // A default session has no end time to show and no bar position, so the row shrinks to the
    // state word.
    sess::Session empty;
    NoteIdSet none;
    FrameView ev = songs::frame_of(empty, none);
    m = build_status_model(ev, {});
    EXPECT_EQ(m.end_text, "\u2014");
    EXPECT_EQ(timecode_status_row(m, Locale::En).text, "Ready");
    EXPECT_FALSE(m.active_note);
}

// Before bar 1 (a pickup) the header counts the pickup's beats instead of a bar 00; the words
// follow the window's language.
TEST(Header, TimecodeRowBeforeAndFromBarOne) {
    struct Case {
        std::uint64_t origin_ms, position_ms;
        Locale locale;
        std::string text;
    };
    // 120 BPM: a beat is 500 ms, a sixteenth 125 ms.
    const Case cases[] = {
        {375, 0, Locale::En, "Pickup \u00B7 4.2  \u00B7  Ready"},
        {1000, 0, Locale::En, "Pickup \u00B7 3.1  \u00B7  Ready"},
        {1000, 600, Locale::En, "Pickup \u00B7 4.1  \u00B7  Ready"},
        {1000, 1000, Locale::En, "Bar 01 \u00B7 1.1  \u00B7  Ready"},
        {0, 0, Locale::En, "Bar 01 \u00B7 1.1  \u00B7  Ready"},
        {2500, 0, Locale::En, "Bar -01 \u00B7 4.1  \u00B7  Ready"},
        {1000, 0, Locale::De, "Auftakt \u00B7 3.1  \u00B7  Bereit"},
        {0, 2000, Locale::Ru, "\u0422\u0430\u043A\u0442 02 \u00B7 1.1  \u00B7  \u0413\u043E\u0442\u043E\u0432\u043E"},
    };
    // Positions count in sixteenths from the origin, rounded down, 16 to a bar. Origin 375 at 0 is
    // -3, which is 13 into the bar before: beat 4, sixteenth 2. Origin 1000 at 600 is -3.2,
    // rounded down to -4, so 4.1. Only the bar right before bar 1 is the pickup; 2500 ms ahead is
    // -20, one bar earlier, shown as -01.
    for (const Case& c : cases) {
        sess::Session s = song(20000);
        s.tempo_bpm = 120;
        s.grid_origin_ms = c.origin_ms;
        s.playback.position_ms = c.position_ms;
        NoteIdSet none;
        FrameView v = songs::frame_of(s, none);
        EXPECT_EQ(timecode_status_row(build_status_model(v, {}), c.locale).text, c.text) << c.origin_ms << " " << c.position_ms;
    }
}

TEST(Header, MeterSegmentsAndPeak) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto off = hex(0x1C222E);
    EXPECT_EQ(meter_segment_color(0, 0.05f, 0), hex(0x2DD4BF));  // t = 1/32 reached
    EXPECT_EQ(meter_segment_color(1, 0.05f, 0), off);
    // The level is 0 here, so the third argument alone lights the segment, in its own colour
    // dimmed to 0.45.
    EXPECT_EQ(meter_segment_color(12, 0.0f, 0.9f), linear_mul(hex(0xF5A623), 0.45f));
    EXPECT_EQ(meter_segment_color(15, 2.0f, 0), hex(0xF43F5E));  // above 1 lights all
    EXPECT_EQ(meter_segment_color(0, nan, nan), off);
    // The loudest value counts and NaN is ignored. 0.0005 is about -66 dB, already low enough to
    // read as minus infinity, while 1.0 is 0 dB.
    EXPECT_EQ(peak_readout({0, 0.0005f, 0, nan}, Locale::En), "PEAK  -\u221E dB");
    EXPECT_EQ(peak_readout({0, 1.0f, 0, 0.5f}, Locale::En), "PEAK  0.0 dB");
}

}  // namespace
