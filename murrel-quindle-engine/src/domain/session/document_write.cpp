/*
 * Serialises a project document to JSON text, and supplies starting values and text parsing for
 * some of its settings. write_project_document makes a DocumentWriter, has document() walk the
 * project, session and workspace in turn, then takes the finished text. The private methods share
 * one PrettyWriter, so the order of the calls is the order of the output, and each method writes
 * one complete value straight after its caller has written a key or opened an array. Floats pass
 * through a finite check first, because JSON has no notation for NaN or infinity.
 */
#include <cfloat>
#include <cmath>

#include "base-core/json_writer.hpp"
#include "base-core/unicode_text.hpp"
#include "harmony-core/note/chord_quality.hpp"
#include "harmony-core/note/note_name.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/session/document.hpp"

namespace murrel_quindle_engine::domain::session {
namespace {

using base_core::json::PrettyWriter;
namespace pitch = harmony_core::note::pitch;

// Keys that cannot be none must never be written null: NaN takes the value a load would
// repair it to, infinities the largest finite value of their sign.
float finite_f32(float value, float nan_value) noexcept {
    if (std::isnan(value)) return nan_value;
    // The sign is kept: -infinity becomes -FLT_MAX, while a large finite value passes through
    // unchanged.
    if (std::isinf(value)) return value > 0 ? FLT_MAX : -FLT_MAX;
    return value;
}

// The double twin of finite_f32, used for the playback speed. Its limit is DBL_MAX, so a replaced
// infinity is far outside the range of a float.
double finite_f64(double value, double nan_value) noexcept {
    if (std::isnan(value)) return nan_value;
    if (std::isinf(value)) return value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

// Writes one document per instance. Each begin_object or begin_array must be matched by its end
// call in the same method, or the values that follow would land at the wrong depth.
class DocumentWriter {
public:
    // Call after document() has returned; before that, the outer object is still open.
    std::string take() { return w_.take(); }

    // The schema version and product are written as the document holds them; nothing here stamps a
    // current version, so a caller that upgrades a document must set the field itself.
    void document(const MurrelProjectDocument& d) {
        w_.begin_object();
        w_.key("schemaVersion");
        w_.unsigned_integer(d.schema_version);
        w_.key("product");
        w_.string(d.product);
        w_.key("project");
        project(d.project);
        w_.key("session");
        session(d.session);
        w_.key("workspace");
        workspace(d.workspace);
        w_.end_object();
    }

private:
    // An empty string that is present is written as "", and only an absent one as null, so the two
    // stay distinct.
    void optional_string(const std::optional<std::string>& s) {
        if (s) {
            w_.string(*s);
        } else {
            w_.null();
        }
    }

    // None-able floats: a non-finite value reads back as none, so null is right.
    void optional_f32(const std::optional<float>& f) {
        // The presence test must come first, as *f may not be read when the optional is empty.
        if (f && std::isfinite(*f)) {
            w_.f32(*f);
        } else {
            w_.null();
        }
    }

    // Apart from gridOriginMs, the keys are written even when there is nothing to hold: null for
    // an absent optional, [] for an empty list, {} for no stem paths. A new key that is left out
    // at its default would need the same care on the reading side.
    void project(const MurrelProject& p) {
        w_.begin_object();
        w_.key("title");
        w_.string(p.title);
        w_.key("sourceFileName");
        optional_string(p.source_file_name);
        w_.key("sourceAudioPath");
        optional_string(p.source_audio_path);
        w_.key("audioMetadata");
        if (p.audio_metadata) {
            audio_metadata(*p.audio_metadata);
        } else {
            w_.null();
        }
        w_.key("bassTuning");
        optional_string(p.bass_tuning);
        w_.key("tempoBpm");
        optional_f32(p.tempo_bpm);
        // Left out at 0, so documents without a grid origin keep their exact bytes.
        if (p.grid_origin_ms != 0) {
            w_.key("gridOriginMs");
            w_.unsigned_integer(p.grid_origin_ms);
        }
        w_.key("keySignature");
        if (p.key_signature) {
            key_signature(*p.key_signature);
        } else {
            w_.null();
        }
        w_.key("chords");
        w_.begin_array();
        for (const ChordRegion& c : p.chords) chord_region(c);
        w_.end_array();
        w_.key("notes");
        w_.begin_array();
        for (const note::TimedNote& n : p.notes) note_wire(n);
        w_.end_array();
        w_.key("bassTab");
        if (p.bass_tab) {
            tab_string(*p.bass_tab);
        } else {
            w_.null();
        }
        w_.key("sheetMusic");
        if (p.sheet_music) {
            sheet_music(*p.sheet_music);
        } else {
            w_.null();
        }
        w_.key("drumTab");
        if (p.drum_tab) {
            drum_tab(*p.drum_tab);
        } else {
            w_.null();
        }
        w_.key("tracks");
        w_.begin_array();
        for (const TranscriptionTrack& t : p.tracks) track(t);
        w_.end_array();
        w_.key("stemPaths");
        w_.begin_object();
        // The keys here come from the data, so their order is the iteration order of the
        // container; nothing is sorted or filtered.
        for (const auto& [name, path] : p.stem_paths) {
            w_.key(name);
            w_.string(path);
        }
        w_.end_object();
        w_.end_object();
    }

    void audio_metadata(const AudioMetadata& m) {
        w_.begin_object();
        w_.key("path");
        w_.string(m.path);
        w_.key("sampleRate");
        w_.unsigned_integer(m.sample_rate);
        w_.key("channels");
        w_.unsigned_integer(m.channels);
        w_.key("durationMs");
        w_.unsigned_integer(m.duration_ms);
        w_.key("totalFrames");
        w_.unsigned_integer(m.total_frames);
        w_.key("peakAmplitude");
        // Only non-finite values are replaced. A finite peak above 1 is written as it is.
        w_.f32(finite_f32(m.peak_amplitude, 0.0f));
        w_.end_object();
    }

    void key_signature(const KeySignature& k) {
        w_.begin_object();
        w_.key("tonic");
        w_.string(k.tonic);
        w_.key("mode");
        w_.string(k.mode);
        w_.key("confidence");
        w_.f32(finite_f32(k.confidence, 0.0f));
        w_.end_object();
    }

    void chord_region(const ChordRegion& c) {
        w_.begin_object();
        w_.key("chordName");
        // Written whether or not a parsed chord is present, whereas root, quality and bass below
        // are null without one.
        w_.string(c.name());
        w_.key("root");
        if (c.chord) {
            // The spelling depends on the root alone and does not follow the project's key
            // signature.
            w_.string(pitch::sharp_note_name(c.chord->root));
        } else {
            w_.null();
        }
        w_.key("quality");
        if (c.chord) {
            w_.string(pitch::quality_suffix(c.chord->quality));
        } else {
            w_.null();
        }
        w_.key("bass");
        // no_bass is a marker inside the chord, so the chord must be known to exist before it is
        // compared. A null bass can mean no chord or no separate bass; the root key tells the two
        // apart.
        if (c.chord && c.chord->bass != pitch::no_bass) {
            w_.string(pitch::sharp_note_name(c.chord->bass));
        } else {
            w_.null();
        }
        w_.key("degree");
        optional_string(c.degree);
        w_.key("startMs");
        w_.unsigned_integer(c.start_ms);
        w_.key("endMs");
        w_.unsigned_integer(c.end_ms);
        w_.key("confidence");
        w_.f32(finite_f32(c.confidence, 0.0f));
        w_.end_object();
    }

    // Start and duration are held in seconds and converted to milliseconds one by one. The end is
    // not written, so a reader has to add two values that were each converted on their own.
    void note_wire(const note::TimedNote& n) {
        w_.begin_object();
        w_.key("pitch");
        w_.signed_integer(n.pitch);
        w_.key("startMs");
        w_.unsigned_integer(note::seconds_to_ms(n.start));
        w_.key("durationMs");
        w_.unsigned_integer(note::seconds_to_ms(n.duration));
        w_.key("velocity");
        w_.unsigned_integer(n.velocity);
        w_.end_object();
    }

    void tab_string(const TabString& t) {
        w_.begin_object();
        w_.key("strings");
        w_.begin_array();
        // The inner arrays carry no label, so position is what says which string a note belongs
        // to. An empty list must therefore still be written: notes on the third of four strings
        // alone give [[], [], [...], []].
        for (const auto& list : t.strings) {
            w_.begin_array();
            for (const TabNote& n : list) tab_note(n);
            w_.end_array();
        }
        w_.end_array();
        w_.end_object();
    }

    void tab_note(const TabNote& n) {
        w_.begin_object();
        // Left out when absent, not written as null. The test is for presence, so index 0 is still
        // written.
        if (n.note_index) {
            w_.key("noteIndex");
            w_.unsigned_integer(*n.note_index);
        }
        w_.key("fret");
        w_.unsigned_integer(n.fret);
        w_.key("startMs");
        w_.unsigned_integer(note::seconds_to_ms(n.start));
        w_.key("durationMs");
        w_.unsigned_integer(note::seconds_to_ms(n.duration));
        w_.key("velocity");
        w_.unsigned_integer(n.velocity);
        w_.key("pitch");
        w_.signed_integer(n.pitch);
        w_.end_object();
    }

    void sheet_music(const SheetMusic& s) {
        w_.begin_object();
        w_.key("clef");
        w_.string(s.clef);
        w_.key("keySignature");
        w_.string(s.key_signature);
        w_.key("timeSignature");
        w_.string(s.time_signature);
        w_.key("tempoBpm");
        // This tempo cannot be none, so NaN becomes 120, the same figure timeline_tempo falls back
        // to. The project's own tempoBpm goes through optional_f32 and becomes null instead.
        w_.f32(finite_f32(s.tempo_bpm, 120.0f));
        w_.key("notes");
        w_.begin_array();
        for (const SheetNote& n : s.notes) {
            w_.begin_object();
            w_.key("pitch");
            w_.signed_integer(n.pitch);
            w_.key("noteName");
            w_.string(n.note_name);
            w_.key("startMs");
            w_.unsigned_integer(n.start_ms);
            w_.key("durationMs");
            w_.unsigned_integer(n.duration_ms);
            w_.key("velocity");
            w_.unsigned_integer(n.velocity);
            w_.key("beatPosition");
            w_.f32(finite_f32(n.beat_position, 0.0f));
            w_.key("measure");
            w_.unsigned_integer(n.measure);
            w_.end_object();
        }
        w_.end_array();
        w_.end_object();
    }

    void drum_tab(const DrumTab& d) {
        w_.begin_object();
        w_.key("lanes");
        w_.begin_array();
        // A lane without hits still writes its kind, its label and an empty hits array, so the set
        // of lanes survives.
        for (const DrumLane& lane : d.lanes) {
            w_.begin_object();
            w_.key("kind");
            w_.string(lane.kind);
            w_.key("label");
            w_.string(lane.label);
            w_.key("hits");
            w_.begin_array();
            for (const DrumTabHit& h : lane.hits) {
                w_.begin_object();
                w_.key("startMs");
                w_.unsigned_integer(h.start_ms);
                w_.key("velocity");
                w_.unsigned_integer(h.velocity);
                w_.key("confidence");
                w_.f32(finite_f32(h.confidence, 0.0f));
                w_.key("symbol");
                w_.string(h.symbol);
                w_.end_object();
            }
            w_.end_array();
            w_.end_object();
        }
        w_.end_array();
        w_.end_object();
    }

    // Notes and drum hits are both written whatever the instrument is; the one that does not apply
    // is simply an empty array.
    void track(const TranscriptionTrack& t) {
        w_.begin_object();
        w_.key("id");
        w_.string(t.id);
        w_.key("instrument");
        w_.string(t.instrument);
        w_.key("tuning");
        optional_string(t.tuning);
        w_.key("notes");
        w_.begin_array();
        for (const TranscribedNote& n : t.notes) transcribed_note(n);
        w_.end_array();
        w_.key("drumHits");
        w_.begin_array();
        // Unlike the hits of a drum tab, which take their kind from the lane around them, these
        // sit in one flat list and so carry a kind each.
        for (const DrumHit& h : t.drum_hits) {
            w_.begin_object();
            w_.key("kind");
            w_.string(h.kind);
            w_.key("startMs");
            w_.unsigned_integer(h.start_ms);
            w_.key("velocity");
            w_.unsigned_integer(h.velocity);
            w_.key("confidence");
            w_.f32(finite_f32(h.confidence, 0.0f));
            w_.end_object();
        }
        w_.end_array();
        w_.end_object();
    }

    void transcribed_note(const TranscribedNote& n) {
        w_.begin_object();
        w_.key("id");
        w_.string(n.id);
        w_.key("startMs");
        w_.unsigned_integer(n.start_ms);
        w_.key("endMs");
        w_.unsigned_integer(n.end_ms);
        w_.key("pitch");
        w_.signed_integer(n.pitch);
        w_.key("velocity");
        w_.unsigned_integer(n.velocity);
        w_.key("confidence");
        w_.f32(finite_f32(n.confidence, 0.0f));
        w_.key("string");
        // Presence decides here and for the fret below, not the value: fret 0 is written as 0, and
        // null means no fret is known.
        if (n.string) {
            w_.unsigned_integer(*n.string);
        } else {
            w_.null();
        }
        w_.key("fret");
        if (n.fret) {
            w_.unsigned_integer(*n.fret);
        } else {
            w_.null();
        }
        w_.key("bendCents");
        // A NaN bend becomes null, while a NaN confidence above becomes 0, because only the bend
        // may be none.
        optional_f32(n.bend_cents);
        w_.key("technique");
        optional_string(n.technique);
        w_.key("sourceStem");
        optional_string(n.source_stem);
        w_.end_object();
    }

    // The replacements for NaN are the neutral settings: speed and volumes 1, pitch shift 0.
    void session(const MurrelProjectSession& s) {
        w_.begin_object();
        w_.key("speed");
        w_.f64(finite_f64(s.speed, 1.0));
        w_.key("pitchShift");
        w_.f32(finite_f32(s.pitch_shift, 0.0f));
        w_.key("loopRegion");
        // A loop that is switched off is still written with its bounds and enabled set to false.
        // Null means there is no region at all.
        if (s.loop_region) {
            w_.begin_object();
            w_.key("startMs");
            w_.unsigned_integer(s.loop_region->start_ms);
            w_.key("endMs");
            w_.unsigned_integer(s.loop_region->end_ms);
            w_.key("enabled");
            w_.boolean(s.loop_region->enabled);
            w_.end_object();
        } else {
            w_.null();
        }
        w_.key("playbackMix");
        w_.string(s.playback_mix);
        // The key is left out when there is no stem mix, while a mix that is present but has no
        // lanes is written as []. The lanes have no names in the output, so their order must be
        // kept.
        if (s.stem_mix) {
            w_.key("stemMix");
            w_.begin_array();
            for (const StemMixState& lane : *s.stem_mix) {
                w_.begin_object();
                w_.key("volume");
                w_.f32(finite_f32(lane.volume, 1.0f));
                w_.key("muted");
                w_.boolean(lane.muted);
                w_.key("soloed");
                w_.boolean(lane.soloed);
                w_.end_object();
            }
            w_.end_array();
        }
        w_.key("volume");
        w_.f32(finite_f32(s.volume, 1.0f));
        w_.key("bassVolume");
        // These two volumes may be none, so a non-finite value is written as null and not as 1
        // like the main volume.
        optional_f32(s.bass_volume);
        w_.key("backingVolume");
        optional_f32(s.backing_volume);
        w_.key("positionMs");
        w_.unsigned_integer(s.position_ms);
        w_.end_object();
    }

    void workspace(const MurrelProjectWorkspace& ws) {
        w_.begin_object();
        w_.key("zoomLevel");
        w_.f32(finite_f32(ws.zoom_level, 1.0f));
        w_.key("scrollMs");
        w_.unsigned_integer(ws.scroll_ms);
        w_.key("quantizeGrid");
        w_.string(ws.quantize_grid);
        w_.key("snapToGrid");
        w_.boolean(ws.snap_to_grid);
        w_.key("chordDisplayMode");
        w_.string(ws.chord_display_mode);
        w_.key("followPlayhead");
        w_.boolean(ws.follow_playhead);
        w_.end_object();
    }

    // Holds the nesting and the text so far for all the methods above, which is why none of them
    // returns anything.
    PrettyWriter w_;
};

}  // namespace

// Sets three fields and leaves the rest to the initial values of the struct. The two stem volumes
// are optional, so giving them 1 makes a new session write numbers where it would otherwise write
// null.
MurrelProjectSession default_project_session() {
    MurrelProjectSession s;
    s.playback_mix = "full";
    s.bass_volume = 1.0f;
    s.backing_volume = 1.0f;
    return s;
}

// "absolute" is the text chord_display_mode_text gives for a mode other than Degree, so the two
// must stay in step.
MurrelProjectWorkspace default_project_workspace() {
    MurrelProjectWorkspace w;
    w.chord_display_mode = "absolute";
    return w;
}

// Trims the ends and lowers the case before comparing, so " Bass_Only " gives BassOnly. Empty or
// unknown text gives Full, and so does "bass only", since an inner space is not removed. The texts
// made by stem_mix_mode_text parse back to the same mode.
StemMixMode parse_stem_mix_mode(std::string_view text) noexcept {
    const std::string mode = base_core::text::ascii_lower(base_core::text::trim_white_space(text));
    if (mode == "bass" || mode == "bass-only" || mode == "bass_only") return StemMixMode::BassOnly;
    if (mode == "no-bass" || mode == "no_bass" || mode == "backing") return StemMixMode::NoBass;
    return StemMixMode::Full;
}

// Matches the whole word: " Degree " is true, "degrees" is false. A false result covers unknown
// text as well as "absolute".
bool is_degree_chord_display(std::string_view text) noexcept {
    return base_core::text::equal_ignoring_ascii_case(base_core::text::trim_white_space(text), "degree");
}

std::string write_project_document(const MurrelProjectDocument& document) {
    DocumentWriter writer;
    writer.document(document);
    return writer.take();
}

}  // namespace murrel_quindle_engine::domain::session
