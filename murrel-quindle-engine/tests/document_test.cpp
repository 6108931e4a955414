/*
 * Pins the project file format, the reader's error texts and the mapping between a live session
 * and a stored document. Sessions go out through session_to_document and write_project_document,
 * and come back through parse_project_json and document_to_session. Many tests start from one
 * filled session whose written form must equal a stored golden file byte for byte, so the session,
 * the writer and that file have to change together. The others feed small JSON texts to the
 * reader, often from tables that pair each text with the exact error it must give.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base-core/json_value.hpp"
#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"

namespace {

using namespace murrel_quindle_engine::domain::session;
using murrel_quindle_engine::domain::note::NoteTechnique;
using murrel_quindle_engine::infra::bundle::parse_project_json;

// Binary mode keeps line endings as stored, which the byte comparison needs. A file that cannot be
// opened gives an empty string, not an error, so it shows up as a mismatch against the golden
// text.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Changing a value here changes the text compared with golden_document.json. The fractions in
// tempo, zoom and speed are exact in binary, so they print without rounding noise.
Session golden_session() {
    Session s;
    // The quote, the tab and the control character make the writer escape. The space after \x01
    // ends the hex escape: without it, the B and a of Bass would be read as further hex digits.
    s.title = "Golden \"Take\"\t\x01 Bass";
    s.source_file_name = "take.flac";
    s.source_audio_path = "/music/take.flac";
    s.audio_metadata = AudioMetadata{"/music/take.flac", 44100, 2, 3000, 132300, 0.5f};
    s.key_signature = KeySignature{"E", "minor", 0.75f};
    s.tempo_bpm = 112.5f;
    ChordRegion c1;
    // The parse result is dereferenced unchecked, so this has to stay a name the parser accepts.
    c1.chord = *harmony_core::note::pitch::parse_chord_name("Am7/G");
    c1.degree = "4m7";
    c1.start_ms = 0;
    c1.end_ms = 1500;
    c1.confidence = 0.9f;
    // This region sets no chord, so the round trip also covers a stretch of time without one.
    ChordRegion c2;
    c2.start_ms = 1500;
    c2.end_ms = 3000;
    c2.confidence = 0.1f;
    s.chords = {c1, c2};
    BassNote a;
    a.id = "note-2";
    a.start_ms = 0;
    a.end_ms = 500;
    a.pitch = 28;
    a.velocity = 100;
    a.confidence = 0.96f;
    a.string = 3;
    a.fret = 0;
    a.technique = NoteTechnique::Ghost;
    a.source_stem = "bass";
    // The copy carries over velocity 100 and confidence 0.96; what is not overwritten below is the
    // same in both notes.
    BassNote b = a;
    b.id = "note-3";
    b.start_ms = 1000;
    // Start and end are equal on purpose: the export test relies on this zero-length note to see
    // the shortest duration applied.
    b.end_ms = 1000;
    b.pitch = 45;
    b.string = 0;
    b.fret = 2;
    b.bend_cents = 50.0f;
    b.technique = NoteTechnique::Normal;
    b.source_stem.reset();
    s.notes = {a, b};
    s.stem_paths = {{"bass", "/s/bass.wav"}, {"accompaniment", "/s/acc.wav"}};
    s.loop_region = LoopRegion{100, 2000, true};
    // Matches the highest number in the note ids above, note-3.
    s.note_id_counter = 3;
    s.zoom = 2.5f;
    s.speed = 0.75;
    s.pitch_shift = -2.0f;
    return s;
}

TEST(ProjectDocument, GoldenTextAndStableRoundTrip) {
    const std::string text = write_project_document(session_to_document(golden_session()));
    const std::string golden = read_text(MQ_TEST_SOURCE_DIR "/tests/data/golden_document.json");
    EXPECT_EQ(text, golden);
    auto read = parse_project_json(text);
    ASSERT_TRUE(read) << read.error();
    // Writing what was read must give the same text again, so a value that the reader drops or
    // alters shows up here even if the session mapping is right.
    EXPECT_EQ(write_project_document(*read), text);
    EXPECT_TRUE(text.starts_with("{\n  \"schemaVersion\": 2,\n"));
    EXPECT_TRUE(text.ends_with("}"));
    // The stored golden file must not end in a newline either, or the comparison above fails.
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST(ProjectDocument, NonFiniteFloatsStillReadBack) {
    Session s = golden_session();
    // JSON has no spelling for NaN or infinity, so the writer has to put something else in their
    // place that the reader still takes. Afterwards the tempo is unset, while the lane gain and
    // the chord confidence come back as 1.
    s.notes[0].confidence = NAN;
    s.chords[0].confidence = INFINITY;
    s.bass_lane.gain = NAN;
    s.audio_metadata->peak_amplitude = -INFINITY;
    s.tempo_bpm = NAN;
    const std::string text = write_project_document(session_to_document(s));
    auto read = parse_project_json(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->project.tempo_bpm);
    const Session back = document_to_session(*read);
    EXPECT_EQ(back.bass_lane.gain, 1.0f);
    EXPECT_EQ(back.chords[0].confidence, 1.0f);
}

// Shared by the error table below and by the grid origin test at the end.
struct ReadCase {
    const char* name;
    std::string json;
    std::string error;  // empty: reads
};

// The extra text lands after the project value inside the outer object, so it must bring its own
// leading comma, as in ,"session":null. The schema version is 1 here, while the writer puts out 2;
// the reader takes both.
std::string doc(const std::string& project, const std::string& extra = "") {
    return R"({"schemaVersion":1,"product":"murrel-quindle","project":)" + project + extra + "}";
}

TEST(ProjectDocument, ReaderErrorsAndPrecedence) {
    // Some rows fix an order or a choice. The row with faults in both project and session must
    // report the project's. For a repeated product key the last value counts, since the first, x,
    // would be refused. A schema version of 1.0 is not an integer and is reported as missing, but
    // a missing product is reported before it. The keys chord and chordName fill one field, so
    // giving both is a duplicate.
    const ReadCase cases[] = {
        {"positional note", doc(R"({"notes":[[40,1000,250,90]]})"), ""},
        {"short note", doc(R"({"notes":[[40,1000]]})"),
         "Invalid project data: invalid length 2, expected struct NoteWire with 4 elements"},
        {"long note", doc(R"({"notes":[[40,1000,250,90,1]]})"),
         "Invalid project data: invalid length 5, expected fewer elements in array"},
        {"tab note", doc(R"({"bassTab":{"strings":[[[null,3,0,500]]]}})"), ""},
        {"six-element transcribed", doc(R"({"tracks":[{"id":"t","instrument":"bass","notes":[["a",0,1,40,9,1]],"drumHits":[]}]})"),
         "Invalid project data: invalid length 6, expected struct TranscribedNote with 11 elements"},
        {"float integer", doc(R"({"chords":[{"chordName":"Am","startMs":1500.0,"endMs":1,"confidence":1}]})"),
         "Invalid project data: invalid type: floating point `1500.0`, expected u64"},
        {"negative", doc(R"({"chords":[{"chordName":"Am","startMs":-1,"endMs":1,"confidence":1}]})"),
         "Invalid project data: invalid value: integer `-1`, expected u64"},
        {"u8 range", doc(R"({"notes":[{"pitch":1,"startMs":0,"durationMs":1,"velocity":256}]})"),
         "Invalid project data: invalid value: integer `256`, expected u8"},
        {"bool", doc("{}", R"(,"workspace":{"snapToGrid":1})"),
         "Invalid project data: invalid type: integer `1`, expected a boolean"},
        {"both chord keys", doc(R"({"chords":[{"chord":"A","chordName":"Am","startMs":0,"endMs":1,"confidence":1}]})"),
         "Invalid project data: duplicate field `chordName`"},
        {"null title", doc(R"({"title":null})"), "Invalid project data: invalid type: null, expected a string"},
        {"null session", doc("{}", R"(,"session":null)"),
         "Invalid project data: invalid type: null, expected struct MurrelProjectSession"},
        {"stemMix two", doc("{}", R"(,"session":{"stemMix":[[1,false,false],[1,false,false]]})"),
         "Invalid project data: invalid length 2, expected an array of length 3"},
        {"no drumHits", doc(R"({"tracks":[{"id":"t","instrument":"bass","notes":[]}]})"),
         "Invalid project data: missing field `drumHits`"},
        {"first missing key", doc(R"({"tracks":[{"id":"t","instrument":"bass","notes":[{"id":"x","endMs":1,"pitch":1,"confidence":1}],"drumHits":[]}]})"),
         "Invalid project data: missing field `startMs`"},
        {"project before session", doc(R"({"notes":5})", R"(,"session":{"speed":"x"})"),
         "Invalid project data: invalid type: integer `5`, expected a sequence"},
        {"unknown keys skipped", doc(R"({"chords":[{"chordName":"Am","root":[],"x":{},"startMs":0,"endMs":1,"confidence":1}]})"), ""},
        {"repeated key", R"({"schemaVersion":1,"product":"x","product":"murrel-quindle"})", ""},
        {"no product", R"({"schemaVersion":1.0})", "Missing project product identifier."},
        {"float schema", R"({"product":"murrel-quindle","schemaVersion":1.0})", "Missing project schema version."},
        {"schema 3", R"({"product":"murrel-quindle","schemaVersion":3})", "Unsupported project schema version 3."},
        {"other product", R"({"product":"other","schemaVersion":1})", "This project belongs to 'other', not Murrel Quindle."},
        {"bom", "\xEF\xBB\xBF{}", "Invalid project JSON: byte-order mark before the JSON value"},
    };
    for (const auto& c : cases) {
        auto read = parse_project_json(c.json);
        if (c.error.empty()) {
            // The text after << is evaluated only when the check fails, so error() is not called
            // on a document that was read.
            EXPECT_TRUE(read) << c.name << ": " << read.error();
        } else {
            // An assertion, not an expectation: it leaves the test before error() is called on a
            // successful read.
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error(), c.error) << c.name;
        }
    }
    // Just the prefix is compared here, so the wording of the detail after it is free to change.
    auto trailing = parse_project_json(R"({"product":"murrel-quindle","schemaVersion":1} x)");
    ASSERT_FALSE(trailing);
    EXPECT_TRUE(trailing.error().starts_with("Invalid project JSON: ")) << trailing.error();
}

// Where the fault lies travels beside the reader's text, which stays the same wherever the
// fault is: the opener can name the field.
TEST(ProjectDocument, AFaultKnowsItsKeyPathApartFromItsText) {
    struct Case {
        const char* name;
        std::string json;
        std::string text;
        std::string field;
    };
    // Paths join object keys with dots and count list places from 0. Values stored by position are
    // still named by key: the fourth number of a note is velocity, and the second entry of a stem
    // mix lane is muted. For a missing key, the path ends in the key that was expected.
    const Case cases[] = {
        {"float in the second chord", doc(R"({"chords":[{"chordName":"Am","startMs":0,"endMs":1,"confidence":1},)"
                                          R"({"chordName":"Am","startMs":1500.0,"endMs":1,"confidence":1}]})"),
         "Invalid project data: invalid type: floating point `1500.0`, expected u64", "project.chords[1].startMs"},
        {"note of a track", doc(R"({"tracks":[{"id":"t","instrument":"bass","notes":[{"id":"x","endMs":1,"pitch":1,"confidence":1}],"drumHits":[]}]})"),
         "Invalid project data: missing field `startMs`", "project.tracks[0].notes[0].startMs"},
        {"positional note", doc(R"({"notes":[[40,1000,250,256]]})"), "Invalid project data: invalid value: integer `256`, expected u8",
         "project.notes[0].velocity"},
        {"tab note", doc(R"({"bassTab":{"strings":[[[null,3,0,500]],[[null,-3,0,500]]]}})"),
         "Invalid project data: invalid value: integer `-3`, expected u8", "project.bassTab.strings[1][0].fret"},
        {"stem mix lane", doc("{}", R"(,"session":{"stemMix":[[1,false,false],[1,0,false],[1,false,false]]})"),
         "Invalid project data: invalid type: integer `0`, expected a boolean", "session.stemMix[1].muted"},
        {"stem path", doc(R"({"stemPaths":{"bass":5}})"), "Invalid project data: invalid type: integer `5`, expected a string",
         "project.stemPaths.bass"},
        {"workspace switch", doc("{}", R"(,"workspace":{"snapToGrid":1})"),
         "Invalid project data: invalid type: integer `1`, expected a boolean", "workspace.snapToGrid"},
        {"list that is a number", doc(R"({"notes":5})"), "Invalid project data: invalid type: integer `5`, expected a sequence",
         "project.notes"},
    };
    for (const Case& c : cases) {
        // This entry point returns the text and the field together; the check through
        // parse_project_json below holds both readers to the same text.
        auto read = murrel_quindle_engine::infra::bundle::parse_project_document(c.json);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().text, c.text) << c.name;
        EXPECT_EQ(read.error().field, c.field) << c.name;
        EXPECT_EQ(parse_project_json(c.json).error(), c.text) << c.name;
    }
    // The missing product is a fault of the document as a whole, so no field is named.
    EXPECT_EQ(murrel_quindle_engine::infra::bundle::parse_project_document(R"({"schemaVersion":1})").error().field, "");
}

TEST(ProjectDocument, ReadValuesAndDefaults) {
    // Pitch 200 and velocity 255 fit in a u8, so they are read and cut to 127, unlike 256, which
    // the error table expects to be refused. The tab note has four places and none for velocity or
    // pitch, so those take 100 and 0. The chord name loses its outer spaces, and confidence 1.5 is
    // cut to 1.
    auto d = parse_project_json(doc(R"({"notes":[[200,1000,250,255]],"bassTab":{"strings":[[[null,3,0,500]]]},
        "chords":[{"chord":" Am7 ","startMs":0,"endMs":5,"confidence":1.5}],"tempoBpm":120})",
                                    R"(,"session":[])"));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->project.notes[0].pitch, 127);
    EXPECT_EQ(d->project.notes[0].velocity, 127);
    const TabNote& t = d->project.bass_tab->strings[0][0];
    EXPECT_FALSE(t.note_index);
    EXPECT_EQ(t.velocity, 100);
    EXPECT_EQ(t.pitch, 0);
    EXPECT_EQ(d->project.chords[0].name(), "Am7");
    EXPECT_EQ(d->project.chords[0].confidence, 1.0f);
    EXPECT_EQ(d->project.tempo_bpm, 120.0f);
    EXPECT_EQ(d->session.playback_mix, "");
    EXPECT_FALSE(d->session.bass_volume);
    // With the session and workspace keys left out, both sections must equal their default
    // objects. The error table shows that a null session is refused instead.
    auto bare = parse_project_json(R"({"schemaVersion":1,"product":"murrel-quindle"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->session, default_project_session());
    EXPECT_EQ(bare->workspace, default_project_workspace());
}

TEST(ProjectDocument, ConversionClampsAndSources) {
    // The values lie outside the session's limits, yet the reader accepts them; the cutting
    // checked below is done by document_to_session.
    auto d = parse_project_json(doc(R"({"title":"  ","tracks":[{"id":"t","instrument":"bass","notes":[
        {"id":"note-3","startMs":0,"endMs":0,"pitch":40,"velocity":9,"confidence":1,"string":4,"fret":0,"bendCents":null,"technique":"slap","sourceStem":null},
        {"id":"note-10","startMs":10,"endMs":100,"pitch":40,"velocity":9,"confidence":1,"string":1,"fret":30,"bendCents":null,"technique":null,"sourceStem":null},
        {"id":"x","startMs":99999999999999,"endMs":99999999999999,"pitch":40,"velocity":9,"confidence":1,"string":null,"fret":null,"bendCents":null,"technique":null,"sourceStem":null}],
        "drumHits":[]}]})",
                                    R"(,"session":{"speed":2.0,"pitchShift":-7,"volume":3,"playbackMix":"bass-only"},"workspace":{"zoomLevel":60})"));
    ASSERT_TRUE(d) << d.error();
    const Session s = document_to_session(*d);
    EXPECT_EQ(s.title, "Untitled Session");
    // The counter takes the highest number found in the ids: 3 from note-3, 10 from note-10 and
    // nothing from x. New ids then do not collide with loaded ones.
    EXPECT_EQ(s.note_id_counter, 10u);
    EXPECT_EQ(s.speed, 1.5);
    EXPECT_EQ(s.pitch_shift, -6.0f);
    EXPECT_EQ(s.master_volume, 2.0f);
    EXPECT_EQ(s.zoom, 48.0f);
    // The stored word bass-only becomes switches on the three lanes, and saving has to turn those
    // switches back into the same word, as checked at the end.
    EXPECT_TRUE(s.bass_lane.soloed);
    EXPECT_TRUE(s.backing_lane.muted);
    EXPECT_TRUE(s.synth_lane.muted);
    ASSERT_EQ(s.notes.size(), 3u);
    // A note of zero length is stretched to 25 ms, so one starting at 0 ends at 25.
    EXPECT_EQ(s.notes[0].end_ms, 25u);
    // The file says string 4, but a four-string bass has strings 0 to 3.
    EXPECT_LT(s.notes[0].string, 4u);
    // The fret keeps its stored 30, while the pitch is worked out again from string and fret,
    // counting at most 24 frets; the stored pitch 40 is replaced.
    EXPECT_EQ(s.notes[1].fret, 30);
    EXPECT_EQ(s.notes[1].pitch, 38 + 24);  // open D plus the 24 frets
    // Absurd times are taken as the longest session, so the timeline stays bounded.
    EXPECT_EQ(s.notes[2].start_ms, max_session_ms);
    // A note may start at the longest session time and still needs its 25 ms, hence the allowance.
    EXPECT_LE(session_end_ms(s), max_session_ms + 25);
    const MurrelProjectDocument saved = session_to_document(s);
    EXPECT_EQ(saved.session.playback_mix, "bass-only");
    EXPECT_EQ(saved.session.speed, 1.5);
}

// A title the window makes is a file's name; an edited file's title of megabytes keeps its
// start and its end, so that the title bar and the messages that quote it stay short.
TEST(ProjectDocument, AnOverlongTitleKeepsItsStartAndItsEnd) {
    const auto repeat = [](std::string_view part, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += part;
        return out;
    };
    const std::string start(200, 'S'), end(40, 'E');
    const struct {
        const char* what;
        std::string title;
        std::string kept;
    } cases[] = {
        {"a file's name", std::string(255, 'n'), std::string(255, 'n')},
        {"at the limit", std::string(longest_title, 't'), std::string(longest_title, 't')},
        {"one past it", start + std::string(17, 'm') + end, start + "…" + end},
        {"four megabytes", start + std::string(4 << 20, 'm') + end, start + "…" + end},
        // Cut between characters, counted as characters, not bytes.
        {"wide characters", repeat("\u4f4e\u97f3", 200), repeat("\u4f4e\u97f3", 100) + "…" + repeat("\u4f4e\u97f3", 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The title is set on the document, not on the session, because the shortening under test
        // happens in document_to_session.
        MurrelProjectDocument d = session_to_document(Session{});
        d.project.title = c.title;
        EXPECT_EQ(document_to_session(std::move(d)).title, c.kept);
    }
}

TEST(ProjectDocument, EmptySessionAndExportView) {
    Session s;
    s.tempo_bpm = 20.0f;
    const MurrelProjectDocument d = session_to_document(s);
    // Without notes there are still four tab strings and one track, so readers of the document
    // need no special case for an empty song.
    EXPECT_EQ(d.project.bass_tab->strings.size(), 4u);
    ASSERT_EQ(d.project.tracks.size(), 1u);
    EXPECT_TRUE(d.project.tracks[0].notes.empty());
    const ExportView v = build_export_view(s);
    // The tempo of 20 is not exported but replaced with 120; the 112.5 further down passes through
    // unchanged.
    EXPECT_EQ(v.tempo_bpm, 120.0f);
    EXPECT_EQ(v.tab.size(), 4u);
    Session g = golden_session();
    // No string 9 exists. The note must not be lost in the tab: it appears on string 3, where its
    // pitch 28 is the open string.
    g.notes[0].string = 9;
    const ExportView gv = build_export_view(g);
    EXPECT_EQ(gv.tempo_bpm, 112.5f);
    EXPECT_EQ(gv.tab[3].size(), 1u);
    // The zero-length note gets 1 ms in the export, given in seconds, not the 25 ms that loading a
    // document gives.
    EXPECT_DOUBLE_EQ(gv.notes[1].duration, 0.001);
    // A bundle's document must not carry the paths of the source audio and the stems, though the
    // golden session has both.
    const MurrelProjectDocument bundled = prepare_bundle_document(session_to_document(g));
    EXPECT_FALSE(bundled.project.source_audio_path);
    EXPECT_TRUE(bundled.project.stem_paths.empty());
}

TEST(ProjectDocument, ProductCheck) {
    MurrelProjectDocument d;
    // Spaces around the product name are ignored, but the next case shows that capitals are not.
    d.product = " murrel-quindle ";
    EXPECT_TRUE(check_document_product(d));
    d.product = "Murrel-Quindle";
    EXPECT_EQ(check_document_product(d).error(), "unsupported project product 'Murrel-Quindle'");
    // The valid name is put back so that the schema version is the sole reason for the refusal.
    d.product = "murrel-quindle";
    d.schema_version = 3;
    EXPECT_EQ(check_document_product(d).error(), "unsupported project schema version 3");
}

}  // namespace

namespace {

TEST(ProjectDocument, GridOriginIsAnOptionalKey) {
    // A stored file without the key: it reads as 0 and writes back byte for byte.
    const std::string golden = read_text(MQ_TEST_SOURCE_DIR "/tests/data/golden_document.json");
    // Checks the premise of this test: if the golden file ever gained the key, the checks below
    // would no longer cover a file without it.
    ASSERT_EQ(golden.find("gridOriginMs"), std::string::npos);
    auto stored = parse_project_json(golden);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->project.grid_origin_ms, 0u);
    EXPECT_EQ(write_project_document(*stored), golden);
    const Session opened = document_to_session(*stored);
    EXPECT_EQ(opened.grid_origin_ms, 0u);
    // An origin of 0 is left out when a session is saved, so opening and saving an older file does
    // not add the key.
    EXPECT_EQ(write_project_document(session_to_document(opened)).find("gridOriginMs"), std::string::npos);

    // Set, it is written right after the tempo and survives the round trip.
    Session s = golden_session();
    s.grid_origin_ms = 1071;
    const std::string text = write_project_document(session_to_document(s));
    // Pins the place of the key as well as its value, since the order of keys is part of the
    // written text.
    EXPECT_NE(text.find("\"tempoBpm\": 112.5,\n    \"gridOriginMs\": 1071,\n"), std::string::npos) << text;
    auto read = parse_project_json(text);
    ASSERT_TRUE(read) << read.error();
    const Session back = document_to_session(*read);
    EXPECT_EQ(back.grid_origin_ms, 1071u);
    EXPECT_EQ(build_export_view(back).grid_origin_ms, 1071u);
    EXPECT_EQ(write_project_document(*read), text);
    EXPECT_EQ(session_to_document(back).project.grid_origin_ms, 1071u);

    // A null origin counts as absent and reads as 0, unlike a null title, which is refused.
    const ReadCase cases[] = {
        {"null origin", doc(R"({"gridOriginMs":null})"), ""},
        {"negative origin", doc(R"({"gridOriginMs":-5})"), "Invalid project data: invalid value: integer `-5`, expected u64"},
        {"text origin", doc(R"({"gridOriginMs":"500"})"),
         "Invalid project data: invalid type: string \"500\", expected u64"},
    };
    for (const auto& c : cases) {
        auto r = parse_project_json(c.json);
        if (c.error.empty()) {
            // Stops the test on a failed read, as the next line reaches into the document.
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(r->project.grid_origin_ms, 0u) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
    }
}

}  // namespace
