#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base-core/json_value.hpp"
#include "murrel-quindle-engine/domain/harmony/analysis.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/domain/session/track_records.hpp"

// The stored project document: the records, their JSON text and how they are read back.
namespace murrel_quindle_engine::domain::session {

inline constexpr std::string_view product_id = "murrel-quindle";
inline constexpr std::uint32_t current_schema_version = 2;

struct StemMixState {
    float volume = 1.0f;
    bool muted = false;
    bool soloed = false;
    friend bool operator==(const StemMixState&, const StemMixState&) = default;
};

struct SheetNote {
    std::int32_t pitch = 0;
    std::string note_name;
    std::uint64_t start_ms = 0;
    std::uint64_t duration_ms = 0;
    std::uint8_t velocity = 0;
    float beat_position = 0.0f;
    std::uint32_t measure = 0;
    friend bool operator==(const SheetNote&, const SheetNote&) = default;
};

struct SheetMusic {
    std::string clef;
    std::string key_signature;
    std::string time_signature;
    float tempo_bpm = 0.0f;
    std::vector<SheetNote> notes;
    friend bool operator==(const SheetMusic&, const SheetMusic&) = default;
};

struct DrumTabHit {
    std::uint64_t start_ms = 0;
    std::uint8_t velocity = 0;
    float confidence = 0.0f;
    std::string symbol;
    friend bool operator==(const DrumTabHit&, const DrumTabHit&) = default;
};

struct DrumLane {
    std::string kind;
    std::string label;
    std::vector<DrumTabHit> hits;
    friend bool operator==(const DrumLane&, const DrumLane&) = default;
};

struct DrumTab {
    std::vector<DrumLane> lanes;
    friend bool operator==(const DrumTab&, const DrumTab&) = default;
};

// One list of tab notes per string, string 0 the highest.
struct TabString {
    std::vector<std::vector<TabNote>> strings;
    friend bool operator==(const TabString&, const TabString&) = default;
};

struct MurrelProject {
    std::string title;
    std::optional<std::string> source_file_name;
    std::optional<std::string> source_audio_path;
    std::optional<AudioMetadata> audio_metadata;
    std::optional<std::string> bass_tuning;
    std::optional<float> tempo_bpm;
    std::uint64_t grid_origin_ms = 0;  // "gridOriginMs", written only when not 0
    std::optional<KeySignature> key_signature;
    std::vector<ChordRegion> chords;
    std::vector<note::TimedNote> notes;
    std::optional<TabString> bass_tab;
    std::optional<SheetMusic> sheet_music;
    std::optional<DrumTab> drum_tab;
    std::vector<TranscriptionTrack> tracks;
    std::map<std::string, std::string> stem_paths;
    friend bool operator==(const MurrelProject&, const MurrelProject&) = default;
};

// A default-built record holds each key's absent-on-read value.
struct MurrelProjectSession {
    double speed = 1.0;
    float pitch_shift = 0.0f;
    std::optional<LoopRegion> loop_region;
    std::string playback_mix;
    std::optional<std::array<StemMixState, 3>> stem_mix;  // bass, backing, synth
    float volume = 1.0f;
    std::optional<float> bass_volume;
    std::optional<float> backing_volume;
    std::uint64_t position_ms = 0;
    friend bool operator==(const MurrelProjectSession&, const MurrelProjectSession&) = default;
};

struct MurrelProjectWorkspace {
    float zoom_level = 1.0f;
    std::uint64_t scroll_ms = 0;
    std::string quantize_grid = "1/16";
    bool snap_to_grid = true;
    std::string chord_display_mode;
    bool follow_playhead = true;
    friend bool operator==(const MurrelProjectWorkspace&, const MurrelProjectWorkspace&) = default;
};

// Used when a document has no session or workspace at all.
MurrelProjectSession default_project_session();
MurrelProjectWorkspace default_project_workspace();

struct MurrelProjectDocument {
    std::uint32_t schema_version = current_schema_version;
    std::string product{product_id};
    MurrelProject project;
    MurrelProjectSession session = default_project_session();
    MurrelProjectWorkspace workspace = default_project_workspace();
    friend bool operator==(const MurrelProjectDocument&, const MurrelProjectDocument&) = default;
};

StemMixMode parse_stem_mix_mode(std::string_view text) noexcept;
bool is_degree_chord_display(std::string_view text) noexcept;

// The document text: two blanks of indentation, keys in record order, no break at the end.
// Floats that cannot be none are written as finite numbers, so every written text reads back.
std::string write_project_document(const MurrelProjectDocument& document);

// Why a document did not read: one line naming the first fault in the JSON reader's words, and
// apart from it where the fault lies, as a key path ("project.notes[3].startMs").
struct DocumentReadError {
    std::string text;
    std::string field;
};

// Reads a parsed document whose objects hold each key once (collapsed).
std::expected<MurrelProjectDocument, DocumentReadError> read_project_document(const base_core::json::Value& value);

}  // namespace murrel_quindle_engine::domain::session
