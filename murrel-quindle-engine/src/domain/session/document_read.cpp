/*
 * Turns a parsed JSON value into a MurrelProjectDocument, or into a DocumentReadError that carries
 * a message and a location. Constant key tables describe the records, and one small reader per
 * record hands its table to read_record together with a callback that stores a value by field
 * index. Readers nest: the document reader calls the project, session and workspace readers, which
 * call down to notes, chords, lanes and mix states. A failure at any depth is returned upward at
 * once, and the half-filled record is dropped. Table order and switch order must match, since the
 * index is their sole link.
 */
#include <algorithm>
#include <array>

#include "base-core/unicode_text.hpp"
#include "harmony-core/note/chord_name.hpp"
#include "json_read.hpp"
#include "murrel-quindle-engine/domain/session/document.hpp"

namespace murrel_quindle_engine::domain::session {
namespace {

using namespace json_read;
using std::string_view_literals::operator""sv;

// Key table for one record type. The two arrays run in parallel, so required[i] speaks for
// keys[i], and a key's place in the array is the index the reader's callback switches on. The
// positional minimum is kept apart from the required flags because a key that may be absent by
// name can still be needed by position when later keys follow it.
template <std::size_t N>
struct Spec {
    std::array<std::string_view, N> keys;
    std::array<bool, N> required;
    std::size_t positional_minimum;
};

// Drops the compile-time size, so tables of different lengths all reach read_record as the same
// RecordSpec type. An alias is a second accepted spelling for the key at index alias_of; with the
// default empty alias, alias_of stays 0. The tables passed in are namespace-scope constants, so
// they outlive any RecordSpec built from them.
template <std::size_t N>
RecordSpec record_spec(std::string_view name, const Spec<N>& spec, std::string_view alias = {}, std::size_t alias_of = 0) {
    return RecordSpec{name, spec.keys, spec.required, spec.positional_minimum, alias, alias_of};
}

// Every key required and needed by position.
template <std::size_t N>
constexpr Spec<N> all_required(std::array<std::string_view, N> keys) {
    // The empty braces set the flags to false, so the fill below is what makes the keys required.
    Spec<N> spec{keys, {}, N};
    spec.required.fill(true);
    return spec;
}

// Every key may be absent.
template <std::size_t N>
constexpr Spec<N> all_optional(std::array<std::string_view, N> keys) {
    return Spec<N>{keys, {}, 0};
}

// The key count is spelled out because it can't be deduced from a braced list. Keep it in step
// with the list: too small a number fails to compile, but too large a one quietly pads the table
// with empty keys that count as required.
constexpr auto audio_metadata_spec =
    all_required<6>({"path"sv, "sampleRate"sv, "channels"sv, "durationMs"sv, "totalFrames"sv, "peakAmplitude"sv});
constexpr auto key_signature_spec = all_required<3>({"tonic"sv, "mode"sv, "confidence"sv});
// The optional degree comes last, so both forms agree: four keys are required by name, and the
// first four are enough by position.
constexpr Spec<5> chord_region_spec{
    {"chordName"sv, "startMs"sv, "endMs"sv, "confidence"sv, "degree"sv}, {true, true, true, true, false}, 4};
constexpr auto note_wire_spec = all_required<4>({"pitch"sv, "startMs"sv, "durationMs"sv, "velocity"sv});
// By name the last five keys may be missing, yet by position the minimum is the full eleven. A
// positional record therefore has to fill the optional slots too.
constexpr Spec<11> transcribed_note_spec{{"id"sv, "startMs"sv, "endMs"sv, "pitch"sv, "velocity"sv, "confidence"sv,
                                          "string"sv, "fret"sv, "bendCents"sv, "technique"sv, "sourceStem"sv},
                                         {true, true, true, true, true, true, false, false, false, false, false},
                                         11};
constexpr auto tab_string_spec = all_required<1>({"strings"sv});
// Here noteIndex is optional by name but comes first, so by position it still takes a slot. The
// minimum of 4 covers noteIndex, fret, startMs and durationMs, which leaves velocity and pitch as
// the two that can be dropped from the end.
constexpr Spec<6> tab_note_spec{{"noteIndex"sv, "fret"sv, "startMs"sv, "durationMs"sv, "velocity"sv, "pitch"sv},
                                {false, true, true, true, false, false},
                                4};
// The optional tuning sits in the middle. Leaving it out by position would shift notes and
// drumHits down one slot, so the positional minimum stays at 5.
constexpr Spec<5> track_spec{
    {"id"sv, "instrument"sv, "tuning"sv, "notes"sv, "drumHits"sv}, {true, true, false, true, true}, 5};
constexpr auto loop_region_spec = all_required<3>({"startMs"sv, "endMs"sv, "enabled"sv});
constexpr auto stem_mix_state_spec = all_required<3>({"volume"sv, "muted"sv, "soloed"sv});
constexpr auto sheet_music_spec =
    all_required<5>({"clef"sv, "keySignature"sv, "timeSignature"sv, "tempoBpm"sv, "notes"sv});
constexpr auto sheet_note_spec = all_required<7>(
    {"pitch"sv, "noteName"sv, "startMs"sv, "durationMs"sv, "velocity"sv, "beatPosition"sv, "measure"sv});
constexpr auto drum_tab_spec = all_required<1>({"lanes"sv});
constexpr auto drum_lane_spec = all_required<3>({"kind"sv, "label"sv, "hits"sv});
constexpr auto drum_tab_hit_spec = all_required<4>({"startMs"sv, "velocity"sv, "confidence"sv, "symbol"sv});
constexpr auto drum_hit_spec = all_required<4>({"kind"sv, "startMs"sv, "velocity"sv, "confidence"sv});
// Fifteen optional keys, so an empty record is a valid project made of defaults. Insert a new key
// at the end or renumber the cases in read_project; a key added in the middle would send later
// values to the wrong fields.
constexpr auto project_spec = all_optional<15>({"title"sv, "sourceFileName"sv, "sourceAudioPath"sv, "audioMetadata"sv,
                                                "bassTuning"sv, "tempoBpm"sv, "keySignature"sv, "chords"sv, "notes"sv,
                                                "bassTab"sv, "sheetMusic"sv, "drumTab"sv, "tracks"sv, "stemPaths"sv,
                                                "gridOriginMs"sv});
constexpr auto session_spec = all_optional<9>({"speed"sv, "pitchShift"sv, "loopRegion"sv, "playbackMix"sv, "stemMix"sv,
                                               "volume"sv, "bassVolume"sv, "backingVolume"sv, "positionMs"sv});
constexpr auto workspace_spec = all_optional<6>(
    {"zoomLevel"sv, "scrollMs"sv, "quantizeGrid"sv, "snapToGrid"sv, "chordDisplayMode"sv, "followPlayhead"sv});
// Only the version and product must be present by name or position. The three sections may be left
// out, and read_project_document decides what they hold then.
constexpr Spec<5> document_spec{
    {"schemaVersion"sv, "product"sv, "project"sv, "session"sv, "workspace"sv}, {true, true, false, false, false}, 2};

// Clamps while the value is still 32 bits wide, then narrows. The order matters: 300 becomes 127
// and -5 becomes 0, whereas narrowing first would wrap them to 44 and 251.
std::uint8_t midi_clamp(std::int32_t value) noexcept { return static_cast<std::uint8_t>(std::clamp(value, 0, 127)); }

// Shows the pattern the record readers share: a default-built result, a callback that fills one
// field per index, then an early return on error. The last key is handled by default, so a key
// added to the table without its own case would overwrite peak_amplitude instead of failing to
// compile.
Result<AudioMetadata> read_audio_metadata(const Value& v) {
    AudioMetadata m;
    auto status = read_record(v, record_spec("AudioMetadata", audio_metadata_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(m.path, read_string(x));
            case 1: return into(m.sample_rate, read_u32(x));
            case 2: return into(m.channels, read_u16(x));
            case 3: return into(m.duration_ms, read_u64(x));
            case 4: return into(m.total_frames, read_u64(x));
            default: return into(m.peak_amplitude, read_f32(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return m;
}

Result<KeySignature> read_key_signature(const Value& v) {
    KeySignature k;
    auto status = read_record(v, record_spec("KeySignature", key_signature_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(k.tonic, read_string(x));
            case 1: return into(k.mode, read_string(x));
            default: return into(k.confidence, read_f32(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return k;
}

// The chord name is collected as plain text and parsed only after the whole record has been read.
// The record is accepted under "chordName" or its alias "chord", both of which arrive as index 0.
Result<ChordRegion> read_chord_region(const Value& v) {
    std::string name;
    ChordRegion region;
    auto status = read_record(v, record_spec("ChordRegionWire", chord_region_spec, "chord", 0),
                              [&](std::size_t f, const Value& x) {
                                  switch (f) {
                                      case 0: return into(name, read_string(x));
                                      case 1: return into(region.start_ms, read_u64(x));
                                      case 2: return into(region.end_ms, read_u64(x));
                                      case 3: return into(region.confidence, read_f32(x));
                                      default: return into_optional(region.degree, x, read_string);
                                  }
                              });
    if (!status) return std::unexpected(status.error());
    // An unknown chord name isn't an error. The region keeps its times, confidence and degree, and
    // its chord stays as default-built, so one odd name doesn't reject the whole document. White
    // space around the name is trimmed first.
    if (auto chord = harmony_core::note::pitch::parse_chord_name(base_core::text::trim_white_space(name))) {
        region.chord = std::move(*chord);
    }
    // Pulls finite values outside the range to its nearest end, so 1.7 is stored as 1.0 and -0.2
    // as 0.0.
    region.confidence = std::clamp(region.confidence, 0.0f, 1.0f);
    return region;
}

// Converts from the stored form, in whole milliseconds, to a TimedNote in seconds. The values go
// through locals because their wire types differ from the note's: the pitch is read as a signed
// 32-bit number so that midi_clamp sees the real value before it is narrowed.
Result<note::TimedNote> read_note_wire(const Value& v) {
    std::int32_t pitch = 0;
    std::uint64_t start = 0, duration = 0;
    std::uint8_t velocity = 0;
    auto status = read_record(v, record_spec("NoteWire", note_wire_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(pitch, read_i32(x));
            case 1: return into(start, read_u64(x));
            case 2: return into(duration, read_u64(x));
            default: return into(velocity, read_u8(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    // A start of 1500 and a duration of 250 become 1.5 and 0.25 seconds. A velocity of 200 fits
    // the byte it was read into but is capped at 127 here.
    return note::TimedNote{static_cast<double>(start) / 1000.0, static_cast<double>(duration) / 1000.0,
                           midi_clamp(pitch), std::min<std::uint8_t>(velocity, 127)};
}

Result<TabNote> read_tab_note(const Value& v) {
    TabNote n;
    std::uint64_t start = 0, duration = 0;
    // Velocity and pitch aren't required by name, so these starting values are what a note gets
    // when the keys are absent: velocity 100 and pitch 0. Both still pass through the limits
    // below, which leave them unchanged.
    std::uint8_t velocity = 100;
    std::int32_t pitch = 0;
    auto status = read_record(v, record_spec("TabNoteWire", tab_note_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            // Passes the reader itself rather than its result, so the helper decides whether to
            // call it. The plain into calls beside it run their reader straight away.
            case 0: return into_optional(n.note_index, x, read_u64);
            case 1: return into(n.fret, read_u8(x));
            case 2: return into(start, read_u64(x));
            case 3: return into(duration, read_u64(x));
            case 4: return into(velocity, read_u8(x));
            default: return into(pitch, read_i32(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    n.start = static_cast<double>(start) / 1000.0;
    n.duration = static_cast<double>(duration) / 1000.0;
    n.velocity = std::min<std::uint8_t>(velocity, 127);
    n.pitch = midi_clamp(pitch);
    return n;
}

Result<TabString> read_tab_string(const Value& v) {
    TabString t;
    // The record has a single key, so the index is ignored. Its value is a list of lists: the
    // outer list has one entry per string, and the lambda reads each entry as that string's own
    // list of notes.
    auto status = read_record(v, record_spec("TabString", tab_string_spec), [&](std::size_t, const Value& x) {
        return into(t.strings, read_list<std::vector<TabNote>>(
                                   x, [](const Value& list) { return read_list<TabNote>(list, read_tab_note); }));
    });
    if (!status) return std::unexpected(status.error());
    return t;
}

// Unlike read_note_wire, this keeps the values as stored: times stay in integer milliseconds, and
// pitch and velocity aren't limited to 127. Code that needs MIDI range or seconds has to convert
// for itself.
Result<TranscribedNote> read_transcribed_note(const Value& v) {
    TranscribedNote n;
    auto status =
        read_record(v, record_spec("TranscribedNote", transcribed_note_spec), [&](std::size_t f, const Value& x) {
            switch (f) {
                case 0: return into(n.id, read_string(x));
                case 1: return into(n.start_ms, read_u64(x));
                case 2: return into(n.end_ms, read_u64(x));
                case 3: return into(n.pitch, read_i32(x));
                case 4: return into(n.velocity, read_u8(x));
                case 5: return into(n.confidence, read_f32(x));
                case 6: return into_optional(n.string, x, read_u64);
                case 7: return into_optional(n.fret, x, read_u8);
                case 8: return into_optional(n.bend_cents, x, read_f32);
                case 9: return into_optional(n.technique, x, read_string);
                default: return into_optional(n.source_stem, x, read_string);
            }
        });
    if (!status) return std::unexpected(status.error());
    return n;
}

Result<DrumHit> read_drum_hit(const Value& v) {
    DrumHit h;
    auto status = read_record(v, record_spec("DrumHit", drum_hit_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(h.kind, read_string(x));
            case 1: return into(h.start_ms, read_u64(x));
            case 2: return into(h.velocity, read_u8(x));
            default: return into(h.confidence, read_f32(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return h;
}

// A track carries both note and drum hit lists, and both keys are required. A track without drums
// therefore still needs a drumHits entry, which may be an empty list.
Result<TranscriptionTrack> read_track(const Value& v) {
    TranscriptionTrack t;
    auto status = read_record(v, record_spec("TranscriptionTrack", track_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(t.id, read_string(x));
            case 1: return into(t.instrument, read_string(x));
            case 2: return into_optional(t.tuning, x, read_string);
            case 3: return into(t.notes, read_list<TranscribedNote>(x, read_transcribed_note));
            default: return into(t.drum_hits, read_list<DrumHit>(x, read_drum_hit));
        }
    });
    if (!status) return std::unexpected(status.error());
    return t;
}

Result<SheetNote> read_sheet_note(const Value& v) {
    SheetNote n;
    auto status = read_record(v, record_spec("SheetNote", sheet_note_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(n.pitch, read_i32(x));
            case 1: return into(n.note_name, read_string(x));
            case 2: return into(n.start_ms, read_u64(x));
            case 3: return into(n.duration_ms, read_u64(x));
            case 4: return into(n.velocity, read_u8(x));
            case 5: return into(n.beat_position, read_f32(x));
            default: return into(n.measure, read_u32(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return n;
}

Result<SheetMusic> read_sheet_music(const Value& v) {
    SheetMusic s;
    auto status = read_record(v, record_spec("SheetMusic", sheet_music_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(s.clef, read_string(x));
            case 1: return into(s.key_signature, read_string(x));
            case 2: return into(s.time_signature, read_string(x));
            case 3: return into(s.tempo_bpm, read_f32(x));
            default: return into(s.notes, read_list<SheetNote>(x, read_sheet_note));
        }
    });
    if (!status) return std::unexpected(status.error());
    return s;
}

Result<DrumTabHit> read_drum_tab_hit(const Value& v) {
    DrumTabHit h;
    auto status = read_record(v, record_spec("DrumTabHit", drum_tab_hit_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(h.start_ms, read_u64(x));
            case 1: return into(h.velocity, read_u8(x));
            case 2: return into(h.confidence, read_f32(x));
            default: return into(h.symbol, read_string(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return h;
}

Result<DrumLane> read_drum_lane(const Value& v) {
    DrumLane l;
    auto status = read_record(v, record_spec("DrumLane", drum_lane_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(l.kind, read_string(x));
            case 1: return into(l.label, read_string(x));
            default: return into(l.hits, read_list<DrumTabHit>(x, read_drum_tab_hit));
        }
    });
    if (!status) return std::unexpected(status.error());
    return l;
}

Result<DrumTab> read_drum_tab(const Value& v) {
    DrumTab d;
    auto status = read_record(v, record_spec("DrumTab", drum_tab_spec), [&](std::size_t, const Value& x) {
        return into(d.lanes, read_list<DrumLane>(x, read_drum_lane));
    });
    if (!status) return std::unexpected(status.error());
    return d;
}

Result<LoopRegion> read_loop_region(const Value& v) {
    LoopRegion l;
    auto status = read_record(v, record_spec("LoopRegion", loop_region_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(l.start_ms, read_u64(x));
            case 1: return into(l.end_ms, read_u64(x));
            default: return into(l.enabled, read_bool(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return l;
}

Result<StemMixState> read_stem_mix_state(const Value& v) {
    StemMixState s;
    auto status = read_record(v, record_spec("StemMixState", stem_mix_state_spec), [&](std::size_t f, const Value& x) {
        switch (f) {
            case 0: return into(s.volume, read_f32(x));
            case 1: return into(s.muted, read_bool(x));
            default: return into(s.soloed, read_bool(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return s;
}

// Reads a fixed set of three mix states from a plain array, not a keyed record, so it does its own
// type, element and length checks. Lane order is array order.
Result<std::array<StemMixState, 3>> read_stem_mix(const Value& v) {
    const auto* array = v.as_array();
    if (!array) return std::unexpected(invalid_type(v, "an array of length 3"));
    std::array<StemMixState, 3> lanes;
    // Elements are read before the length is judged, so a bad element is reported ahead of a wrong
    // count: with two entries and a broken second one, the error points at index 1. The bound of 3
    // keeps a longer array from writing past lanes; a fourth entry is never read, and the length
    // check below rejects it.
    for (std::size_t i = 0; i < std::min<std::size_t>(array->size(), 3); ++i) {
        if (auto status = into(lanes[i], read_stem_mix_state((*array)[i])); !status) {
            // Adds the element's index to the error's location, so the caller can tell which lane
            // failed.
            return std::unexpected(std::move(status.error()).inside(index_segment(i)));
        }
    }
    if (array->size() < 3) return std::unexpected(invalid_length(array->size(), "an array of length 3"));
    if (array->size() > 3) return std::unexpected(invalid_length(array->size(), "fewer elements in array"));
    return lanes;
}

Result<MurrelProject> read_project(const Value& v) {
    MurrelProject p;
    // The callback's return type is written out because the bare braces returned for a null grid
    // origin have no type to deduce from.
    auto status = read_record(v, record_spec("MurrelProject", project_spec), [&](std::size_t f, const Value& x) -> Status {
        switch (f) {
            case 0: return into(p.title, read_string(x));
            case 1: return into_optional(p.source_file_name, x, read_string);
            case 2: return into_optional(p.source_audio_path, x, read_string);
            case 3: return into_optional(p.audio_metadata, x, read_audio_metadata);
            case 4: return into_optional(p.bass_tuning, x, read_string);
            case 5: return into_optional(p.tempo_bpm, x, read_f32);
            case 6: return into_optional(p.key_signature, x, read_key_signature);
            case 7: return into(p.chords, read_list<ChordRegion>(x, read_chord_region));
            case 8: return into(p.notes, read_list<note::TimedNote>(x, read_note_wire));
            case 9: return into_optional(p.bass_tab, x, read_tab_string);
            case 10: return into_optional(p.sheet_music, x, read_sheet_music);
            case 11: return into_optional(p.drum_tab, x, read_drum_tab);
            case 12: return into(p.tracks, read_list<TranscriptionTrack>(x, read_track));
            case 13: return into(p.stem_paths, read_map<std::string>(x, read_string));
            default:  // a null origin reads as 0, like a missing one
                // Returns success without touching the field, so it keeps the value it had before
                // the read. Without this test, a null would go to read_u64 as if it were a number.
                if (x.is_null()) return {};
                return into(p.grid_origin_ms, read_u64(x));
        }
    });
    if (!status) return std::unexpected(status.error());
    return p;
}

// Keys missing from the record leave the matching fields at the defaults of MurrelProjectSession,
// since the callback is what writes to them. The loop region and stem mix are nested values with
// readers of their own, so an error inside either one fails the whole session.
Result<MurrelProjectSession> read_session(const Value& v) {
    MurrelProjectSession s;
    auto status =
        read_record(v, record_spec("MurrelProjectSession", session_spec), [&](std::size_t f, const Value& x) -> Status {
            switch (f) {
                case 0: return into(s.speed, read_f64(x));
                case 1: return into(s.pitch_shift, read_f32(x));
                case 2: return into_optional(s.loop_region, x, read_loop_region);
                case 3: return into(s.playback_mix, read_string(x));
                case 4: return into_optional(s.stem_mix, x, read_stem_mix);
                case 5: return into(s.volume, read_f32(x));
                case 6: return into_optional(s.bass_volume, x, read_f32);
                case 7: return into_optional(s.backing_volume, x, read_f32);
                default: return into(s.position_ms, read_u64(x));
            }
        });
    if (!status) return std::unexpected(status.error());
    return s;
}

Result<MurrelProjectWorkspace> read_workspace(const Value& v) {
    MurrelProjectWorkspace w;
    auto status = read_record(v, record_spec("MurrelProjectWorkspace", workspace_spec),
                              [&](std::size_t f, const Value& x) -> Status {
                                  switch (f) {
                                      case 0: return into(w.zoom_level, read_f32(x));
                                      case 1: return into(w.scroll_ms, read_u64(x));
                                      case 2: return into(w.quantize_grid, read_string(x));
                                      case 3: return into(w.snap_to_grid, read_bool(x));
                                      case 4: return into(w.chord_display_mode, read_string(x));
                                      default: return into(w.follow_playhead, read_bool(x));
                                  }
                              });
    if (!status) return std::unexpected(status.error());
    return w;
}

}  // namespace

// Entry point, and the one function here visible outside this source file. The schema version and
// product are stored as read and aren't compared with any expected value, so a caller that depends
// on them must check them on the returned document.
std::expected<MurrelProjectDocument, DocumentReadError> read_project_document(const base_core::json::Value& value) {
    MurrelProjectDocument d;
    // Set before reading, so a document without a project key still comes back with an empty
    // project. When the key is present, the project that was read replaces this one.
    d.project = MurrelProject{};
    auto status = read_record(value, record_spec("MurrelProjectDocument", document_spec),
                              [&](std::size_t f, const Value& x) -> Status {
                                  switch (f) {
                                      case 0: return into(d.schema_version, read_u32(x));
                                      case 1: return into(d.product, read_string(x));
                                      case 2: return into(d.project, read_project(x));
                                      case 3: return into(d.session, read_session(x));
                                      default: return into(d.workspace, read_workspace(x));
                                  }
                              });
    // Translates the JSON reader's error into the public error type. The status is a local that
    // isn't used again, so its message and location can be moved out rather than copied.
    if (!status) return std::unexpected(DocumentReadError{std::move(status.error().text), std::move(status.error().where)});
    return d;
}

}  // namespace murrel_quindle_engine::domain::session
