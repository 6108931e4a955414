/*
 * Converts between the project document that is stored and the session that is edited, and builds
 * the view used for export. Loading repairs the document, looks for bass notes in three places in
 * turn, numbers those without an id and then fills the session with clamped values. Saving writes
 * the same notes as a timed list, a tab and a track, and loading prefers the track. The helpers at
 * the top hold the shared limits, so loaded times, gains and string numbers are bounded in the
 * same way everywhere.
 */
#include "murrel-quindle-engine/domain/session/conversion.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/note_id.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/tuning/fingering.hpp"

namespace murrel_quindle_engine::domain::session {
namespace {

using base_core::text::trim_white_space;

bool is_blank(std::string_view text) noexcept { return trim_white_space(text).empty(); }

// NaN needs its own test because std::clamp would hand it back unchanged.
float clamp_or(float value, float lo, float hi, float nan_value) noexcept {
    return std::isnan(value) ? nan_value : std::clamp(value, lo, hi);
}

double clamp_or(double value, double lo, double hi, double nan_value) noexcept {
    return std::isnan(value) ? nan_value : std::clamp(value, lo, hi);
}

// NaN passes, for the conversion to repair.
template <typename T>
T clamp_keep_nan(T value, T lo, T hi) noexcept {
    return std::isnan(value) ? value : std::clamp(value, lo, hi);
}

std::uint64_t session_time(std::uint64_t ms) noexcept { return std::min(ms, max_session_ms); }
// A negative time becomes 0. NaN passes through std::max with this argument order and becomes 0 in
// round_to_u64.
std::uint64_t session_seconds(double seconds) noexcept { return session_time(note::seconds_to_ms(std::max(seconds, 0.0))); }

// Gains run from 0 to 2, and NaN counts as 1, the unchanged level.
float lane_gain(float value) noexcept { return clamp_or(value, 0.0f, 2.0f, 1.0f); }

// Has to agree with the sizes of the open string tables, since string numbers checked here are
// used as indexes there.
std::size_t tuning_strings(BassTuning tuning) noexcept { return tuning == BassTuning::FiveString ? 5 : 4; }

BassNote fresh_note(std::uint64_t& counter) {
    BassNote n;
    n.id = note::next_note_id(counter).value_or(std::string{});
    return n;
}

// The pitch comes from the clamped string, not the one asked for. In standard tuning, string 1 at
// fret 2 gives 38 + 2 = 40, and string 7 is treated as string 3.
void place_on_string(BassNote& n, BassTuning tuning, std::size_t string, std::uint8_t fret) {
    const std::size_t strings = tuning_strings(tuning);
    n.string = std::min(string, strings - 1);
    n.fret = fret;
    n.pitch = note::open_string_pitch(tuning, n.string) + std::min<std::int32_t>(fret, note::max_fret);
}

}  // namespace

// Fills blank settings and clamps numbers, leaving NaN for document_to_session to replace with a
// default. The product is overwritten whatever it was, so check_document_product has something to
// test only before this runs.
MurrelProjectDocument normalize_document(MurrelProjectDocument d) {
    d.product = std::string(product_id);
    if (!d.project.bass_tuning || is_blank(*d.project.bass_tuning)) d.project.bass_tuning = "standard";
    d.session.speed = clamp_keep_nan(d.session.speed, 0.5, 1.5);
    d.session.pitch_shift = clamp_keep_nan(d.session.pitch_shift, -6.0f, 6.0f);
    d.session.volume = clamp_keep_nan(d.session.volume, 0.0f, 2.0f);
    d.workspace.zoom_level = clamp_keep_nan(d.workspace.zoom_level, 1.0f, 48.0f);
    if (is_blank(d.workspace.quantize_grid)) d.workspace.quantize_grid = "1/16";
    if (is_blank(d.workspace.chord_display_mode)) d.workspace.chord_display_mode = "absolute";
    return d;
}

// Accepts schema versions 1 and 2 of this product. Spaces around the product name are ignored in
// the comparison but kept in the message.
std::expected<void, std::string> check_document_product(const MurrelProjectDocument& d) {
    if (trim_white_space(d.product) != product_id) {
        return std::unexpected("unsupported project product '" + d.product + "'");
    }
    if (d.schema_version != 1 && d.schema_version != 2) {
        return std::unexpected("unsupported project schema version " + std::to_string(d.schema_version));
    }
    return {};
}

// Drops the source audio path and all stem paths and marks the document with the current schema.
// Loaded as it stands, it gives a session without stems.
MurrelProjectDocument prepare_bundle_document(MurrelProjectDocument d) {
    d.schema_version = current_schema_version;
    d.project.source_audio_path.reset();
    d.project.stem_paths.clear();
    return normalize_document(std::move(d));
}

// Returns the notes of the first source that has some: a bass track, then the tab, then the plain
// note list. Only the track can bring ids of its own, so the counter must already be past the ids
// in use when this is called. It is raised for each note that needs a new id.
std::vector<BassNote> project_bass_notes(const MurrelProject& project, BassTuning tuning, std::uint64_t& counter) {
    const std::size_t strings = tuning_strings(tuning);
    const auto open = note::open_string_pitches(tuning);
    std::vector<BassNote> out;

    for (const TranscriptionTrack& track : project.tracks) {
        if (track.instrument != "bass" || track.notes.empty()) continue;
        out.reserve(track.notes.size());
        for (const TranscribedNote& t : track.notes) {
            BassNote n;
            if (is_blank(t.id)) {
                n = fresh_note(counter);
            } else {
                n.id = t.id;
            }
            // A stored string and fret outrank the stored pitch: string 3 at fret 5 in standard
            // tuning gives 33 whatever t.pitch says. If either is missing, or the string is not in
            // this tuning, the place is sought from the pitch.
            if (t.string && t.fret && *t.string < strings) {
                place_on_string(n, tuning, static_cast<std::size_t>(*t.string), *t.fret);
            } else {
                const tuning::FretPosition at = tuning::best_string_fret(t.pitch, open);
                place_on_string(n, tuning, at.string, at.fret);
            }
            n.start_ms = session_time(t.start_ms);
            // The start has to be set first. A note whose end is not after its start, or whose
            // times both reach the cap, still gets min_note_ms.
            n.end_ms = std::max(session_time(t.end_ms), n.start_ms + note::min_note_ms);
            n.technique = note::parse_note_technique(t.technique);
            n.source_stem = t.source_stem;
            n.bend_cents = t.bend_cents;
            n.confidence = t.confidence;
            n.velocity = t.velocity;
            out.push_back(std::move(n));
        }
        // Returns inside the loop, so later bass tracks are not merged in. A bass track without
        // notes was skipped above and does not block the other sources.
        return out;
    }

    if (project.bass_tab) {
        // The outer index is the string number, and place_on_string moves lists beyond the
        // tuning's last string onto that string.
        for (std::size_t c = 0; c < project.bass_tab->strings.size(); ++c) {
            for (const TabNote& t : project.bass_tab->strings[c]) {
                BassNote n = fresh_note(counter);
                n.start_ms = session_seconds(t.start);
                const std::uint64_t duration = std::max(session_seconds(t.duration), note::min_note_ms);
                n.end_ms = n.start_ms + duration;
                place_on_string(n, tuning, c, t.fret);
                n.velocity = t.velocity;
                n.confidence = 1.0f;
                n.source_stem = "bass";
                out.push_back(std::move(n));
            }
        }
        // A tab without notes counts as absent, so the plain list below still gets its turn.
        if (!out.empty()) return out;
    }

    // These notes carry a pitch but no place, so string and fret are found from the pitch alone.
    for (const note::TimedNote& t : project.notes) {
        BassNote n = fresh_note(counter);
        const tuning::FretPosition at = tuning::best_string_fret(t.pitch, open);
        place_on_string(n, tuning, at.string, at.fret);
        n.start_ms = session_seconds(t.start);
        n.end_ms = n.start_ms + std::max(session_seconds(t.duration), note::min_note_ms);
        n.velocity = t.velocity;
        n.confidence = 0.9f;
        n.source_stem = "bass";
        out.push_back(std::move(n));
    }
    return out;
}

// Takes the document by value and moves most of its parts into the session, so each part has to be
// read before its move. Values that other steps depend on are set first: the tuning before the
// notes, the id counter before new ids, and the speed and volume before the playback state.
Session document_to_session(MurrelProjectDocument document) {
    MurrelProjectDocument d = normalize_document(std::move(document));
    MurrelProject& p = d.project;
    Session s;
    s.tuning = note::parse_tuning_name(p.bass_tuning.value_or("standard"));

    // Searches every track, not just the one the notes come from. With note-7 and note-12 present
    // the counter starts at 12 and the first new id is note-13. With no readable id it starts at 1
    // and the first new id is note-2.
    std::optional<std::uint64_t> largest;
    for (const TranscriptionTrack& track : p.tracks) {
        for (const TranscribedNote& n : track.notes) {
            if (const auto number = note::parse_note_id(n.id)) largest = std::max(largest.value_or(0), *number);
        }
    }
    std::uint64_t counter = largest.value_or(1);
    s.notes = project_bass_notes(p, s.tuning, counter);
    note::sort_notes_by_start(s.notes);
    // Stored after project_bass_notes, which may have raised it. The earlier value would give the
    // next edit ids that are already in use.
    s.note_id_counter = counter;

    // Capped before normalizing, so that the regions are put in order by the times they will keep.
    for (ChordRegion& c : p.chords) {
        c.start_ms = session_time(c.start_ms);
        c.end_ms = session_time(c.end_ms);
    }
    s.chords = harmony::normalize_chord_regions(std::move(p.chords));
    // Read before stem_paths is moved into the session below, after which p no longer holds the
    // paths.
    s.has_stems = p.stem_paths.contains("bass");
    // A title the window makes is a file's name; one of megabytes came from an edited file, and
    // laid out whole in the title bar and the messages it would hold up the window.
    s.title = is_blank(p.title) ? std::string("Untitled Session") : base_core::text::elide_middle(p.title, longest_title, 200, 40);

    s.source_file_name = std::move(p.source_file_name);
    s.source_audio_path = std::move(p.source_audio_path);
    s.audio_metadata = std::move(p.audio_metadata);
    if (s.audio_metadata) s.audio_metadata->duration_ms = session_time(s.audio_metadata->duration_ms);
    s.key_signature = std::move(p.key_signature);
    s.tempo_bpm = p.tempo_bpm;
    s.grid_origin_ms = session_time(p.grid_origin_ms);
    s.loop_region = d.session.loop_region;
    if (s.loop_region) {
        s.loop_region->start_ms = session_time(s.loop_region->start_ms);
        s.loop_region->end_ms = session_time(s.loop_region->end_ms);
    }
    s.stem_paths = std::move(p.stem_paths);
    s.scroll_ms = session_time(d.workspace.scroll_ms);
    s.snap_to_grid = d.workspace.snap_to_grid;
    s.follow_playhead = d.workspace.follow_playhead;
    s.waveform_overview.clear();
    s.waveform_levels.clear();
    s.project_path.reset();
    s.is_demo = false;
    s.dirty = false;

    // Starting values for the three lanes, in the order gain, muted, soloed. The synth begins
    // muted. The mix mode and then a stored stem mix may replace them below.
    s.bass_lane = MixLane{lane_gain(d.session.bass_volume.value_or(1.0f)), false, false};
    s.backing_lane = MixLane{lane_gain(d.session.backing_volume.value_or(1.0f)), false, false};
    s.synth_lane = MixLane{1.0f, true, false};

    // Here the NaN values that normalize_document let through get their defaults, so the playback
    // state built next from these fields starts with real numbers.
    s.speed = clamp_or(d.session.speed, 0.5, 1.5, 1.0);
    s.pitch_shift = clamp_or(d.session.pitch_shift, -6.0f, 6.0f, 0.0f);
    s.master_volume = clamp_or(d.session.volume, 0.0f, 2.0f, 1.0f);
    s.zoom = clamp_or(d.workspace.zoom_level, 1.0f, 48.0f, 1.0f);
    s.playback = PlaybackSnapshot{session_time(d.session.position_ms), 0, s.speed, s.pitch_shift, s.master_volume, 0};

    s.chord_display = is_degree_chord_display(d.workspace.chord_display_mode) ? ChordDisplayMode::Degree
                                                                              : ChordDisplayMode::Absolute;
    s.grid = note::parse_quantize_grid(d.workspace.quantize_grid);
    // Worked out from the session itself, so it comes after the notes, chords and other timed
    // parts are in place.
    s.playback.end_ms = session_end_ms(s);

    // Sets mute and solo but leaves the gains alone. Full keeps the starting values, with bass and
    // backing audible and the synth muted.
    switch (parse_stem_mix_mode(d.session.playback_mix)) {
        case StemMixMode::BassOnly:
            s.bass_lane.muted = false;
            s.bass_lane.soloed = true;
            s.backing_lane.muted = true;
            s.backing_lane.soloed = false;
            s.synth_lane.muted = true;
            s.synth_lane.soloed = false;
            break;
        case StemMixMode::NoBass:
            s.bass_lane.muted = true;
            s.bass_lane.soloed = false;
            s.backing_lane.muted = false;
            s.backing_lane.soloed = false;
            s.synth_lane.muted = true;
            s.synth_lane.soloed = false;
            break;
        case StemMixMode::Full: break;
    }
    // Applied last because a stored stem mix holds the exact state of each lane and overrides both
    // the mix mode and the separate bass and backing volumes.
    if (d.session.stem_mix) {
        // The order bass, backing, synth must match the array written by
        // session_to_project_session, since the stored entries carry no lane name.
        MixLane* lanes[] = {&s.bass_lane, &s.backing_lane, &s.synth_lane};
        for (std::size_t i = 0; i < 3; ++i) {
            const StemMixState& stored = (*d.session.stem_mix)[i];
            *lanes[i] = MixLane{lane_gain(stored.volume), stored.muted, stored.soloed};
        }
    }
    return s;
}

// Makes one list per string, in session order. note_index points into session.notes, so a tab
// built here is out of date once those notes are sorted, added to or removed.
std::vector<std::vector<TabNote>> build_tab_strings(const Session& session) {
    std::vector<std::vector<TabNote>> strings(tuning_strings(session.tuning));
    for (std::size_t i = 0; i < session.notes.size(); ++i) {
        const BassNote& n = session.notes[i];
        // At least 1 ms, for the same reason as in timed_note_of, so the tab and the timed list
        // agree on lengths.
        const std::uint64_t length_ms = n.end_ms > n.start_ms ? n.end_ms - n.start_ms : 1;
        TabNote t;
        t.note_index = i;
        t.start = static_cast<double>(n.start_ms) / 1000.0;
        t.duration = static_cast<double>(length_ms) / 1000.0;
        t.pitch = static_cast<std::uint8_t>(std::clamp(n.pitch, 0, 127));
        t.velocity = std::min<std::uint8_t>(n.velocity, 127);
        t.fret = n.fret;
        // A string number beyond the tuning goes to the last list instead of indexing outside the
        // vector.
        strings[std::min(n.string, strings.size() - 1)].push_back(t);
    }
    return strings;
}

// Writes the notes as the single track that project_bass_notes looks for by its instrument,
// "bass". Ids, techniques and bends are carried here and not in the tab or the timed list, so this
// form keeps an edited session intact across a save.
std::vector<TranscriptionTrack> build_bass_track(const Session& session) {
    TranscriptionTrack track;
    track.id = "bass-main";
    track.instrument = "bass";
    track.tuning = std::string(note::bass_tuning_name(session.tuning));
    track.notes.reserve(session.notes.size());
    for (const BassNote& n : session.notes) {
        TranscribedNote t;
        t.id = n.id;
        t.start_ms = n.start_ms;
        t.end_ms = n.end_ms;
        t.pitch = n.pitch;
        t.velocity = n.velocity;
        t.confidence = n.confidence;
        t.string = n.string;
        t.fret = n.fret;
        t.bend_cents = n.bend_cents;
        // A normal note has no text, so its technique stays unset and is read back as Normal.
        if (auto text = note::note_technique_text(n.technique)) t.technique = std::string(*text);
        t.source_stem = n.source_stem;
        track.notes.push_back(std::move(t));
    }
    return {std::move(track)};
}

// Stores the mix three ways: a mode text, separate bass and backing volumes, and the full state of
// each lane. On loading the lane state wins, and the other two matter for a document that lacks
// it.
MurrelProjectSession session_to_project_session(const Session& s) {
    MurrelProjectSession out;
    out.playback_mix = std::string(stem_mix_mode_text(stem_mix_mode_of(s)));
    out.speed = clamp_or(s.speed, 0.5, 1.5, 1.0);
    out.pitch_shift = clamp_or(s.pitch_shift, -6.0f, 6.0f, 0.0f);
    out.loop_region = s.loop_region;
    out.stem_mix = std::array<StemMixState, 3>{StemMixState{s.bass_lane.gain, s.bass_lane.muted, s.bass_lane.soloed},
                                               StemMixState{s.backing_lane.gain, s.backing_lane.muted, s.backing_lane.soloed},
                                               StemMixState{s.synth_lane.gain, s.synth_lane.muted, s.synth_lane.soloed}};
    out.volume = clamp_or(s.master_volume, 0.0f, 2.0f, 1.0f);
    out.bass_volume = lane_gain(s.bass_lane.gain);
    out.backing_volume = lane_gain(s.backing_lane.gain);
    out.position_ms = s.playback.position_ms;
    return out;
}

// The reverse of document_to_session. Transient state such as the dirty flag, the project path and
// the waveforms is not written, and loading resets it.
MurrelProjectDocument session_to_document(const Session& s) {
    MurrelProjectDocument d;
    d.schema_version = current_schema_version;
    d.product = std::string(product_id);
    MurrelProject& p = d.project;
    p.title = s.title;
    p.source_file_name = s.source_file_name;
    p.source_audio_path = s.source_audio_path;
    p.audio_metadata = s.audio_metadata;
    p.key_signature = s.key_signature;
    p.tempo_bpm = s.tempo_bpm;
    p.grid_origin_ms = s.grid_origin_ms;
    p.stem_paths = s.stem_paths;
    p.bass_tuning = std::string(note::bass_tuning_name(s.tuning));
    p.chords = s.chords;
    p.notes.reserve(s.notes.size());
    // timed_note_of clamps pitch and velocity to 0 to 127, while the track further down keeps the
    // note's own values.
    for (const BassNote& n : s.notes) p.notes.push_back(note::timed_note_of(n));
    p.bass_tab = TabString{build_tab_strings(s)};
    p.tracks = build_bass_track(s);
    d.session = session_to_project_session(s);
    d.workspace.zoom_level = clamp_or(s.zoom, 1.0f, 48.0f, 1.0f);
    d.workspace.scroll_ms = s.scroll_ms;
    d.workspace.quantize_grid = std::string(note::quantize_grid_text(s.grid));
    d.workspace.snap_to_grid = s.snap_to_grid;
    d.workspace.chord_display_mode = std::string(chord_display_mode_text(s.chord_display));
    d.workspace.follow_playhead = s.follow_playhead;
    return d;
}

// Copies what an export needs, so the view does not depend on later edits to the session. The
// notes appear in the same three forms as in a saved document.
ExportView build_export_view(const Session& s) {
    ExportView v;
    v.notes.reserve(s.notes.size());
    for (const BassNote& n : s.notes) v.notes.push_back(note::timed_note_of(n));
    v.title = s.title;
    v.tuning_name = std::string(note::bass_tuning_name(s.tuning));
    // The tempo must be finite and above 20, otherwise 120 is used. A tempo of exactly 20
    // therefore becomes 120, while 20.5 is kept.
    v.tempo_bpm = s.tempo_bpm && std::isfinite(*s.tempo_bpm) && *s.tempo_bpm > 20.0f ? *s.tempo_bpm : 120.0f;
    v.grid_origin_ms = s.grid_origin_ms;
    // Takes both the chords and the stored key signature, whereas the saved document keeps the
    // signature as it is.
    v.key = harmony::resolve_song_key(s.chords, s.key_signature);
    v.chords = s.chords;
    v.tab = build_tab_strings(s);
    v.tracks = build_bass_track(s);
    v.stem_paths = s.stem_paths;
    return v;
}

}  // namespace murrel_quindle_engine::domain::session
