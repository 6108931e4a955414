#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle_engine::domain::session {

using harmony::ChordRegion;
using harmony::KeySignature;
using note::BassNote;
using note::BassTuning;
using note::QuantizeGrid;

struct WaveformPoint {
    float peak = 0.0f;  // 0 to 1
    float rms = 0.0f;   // never above the peak
    friend bool operator==(WaveformPoint, WaveformPoint) = default;
};

// Properties of the source audio.
struct AudioMetadata {
    std::string path;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t total_frames = 0;
    float peak_amplitude = 0.0f;
    friend bool operator==(const AudioMetadata&, const AudioMetadata&) = default;
};

// Last state reported by playback.
struct PlaybackSnapshot {
    std::uint64_t position_ms = 0;
    std::uint64_t end_ms = 0;
    double speed = 1.0;
    float pitch_semitones = 0.0f;
    float master_volume = 1.0f;
    std::uint8_t status = 0;  // 0 paused or stopped, 1 playing, 2 idle
    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
};

struct LoopRegion {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool enabled = false;
    friend bool operator==(const LoopRegion&, const LoopRegion&) = default;
};

struct MixLane {
    float gain = 1.0f;  // 0 to 2
    bool muted = false;
    bool soloed = false;
    friend bool operator==(const MixLane&, const MixLane&) = default;
};

enum class StemMixMode : std::uint8_t { Full, BassOnly, NoBass };
std::string_view stem_mix_mode_text(StemMixMode mode) noexcept;  // "full", "bass-only", "no-bass"

enum class ChordDisplayMode : std::uint8_t { Absolute, Degree };
std::string_view chord_display_mode_text(ChordDisplayMode mode) noexcept;  // "absolute", "degree"

// The working session. A default-built one is the blank session of a new project; the
// application then takes chord_display and follow_playhead from its settings.
struct Session {
    std::string title;
    std::vector<WaveformPoint> waveform_overview;
    std::vector<std::vector<WaveformPoint>> waveform_levels;
    std::vector<ChordRegion> chords;  // by start
    std::vector<BassNote> notes;      // by start
    std::optional<std::string> source_file_name;
    std::optional<std::string> source_audio_path;
    std::optional<std::string> project_path;  // never written into a document
    std::optional<AudioMetadata> audio_metadata;
    std::optional<KeySignature> key_signature;
    std::optional<float> tempo_bpm = 120.0f;
    // Where bar 1 begins: the first downbeat the analysis found. Bars run both ways from it at
    // the tempo, so a lead-in or a pickup lies in the bars before bar 1.
    std::uint64_t grid_origin_ms = 0;
    MixLane bass_lane{1.0f, true, false};
    MixLane backing_lane{1.0f, true, false};
    MixLane synth_lane{1.0f, false, true};  // only the rendered notes sound
    PlaybackSnapshot playback;
    std::optional<LoopRegion> loop_region;
    std::map<std::string, std::string> stem_paths;
    double speed = 1.0;
    std::uint64_t scroll_ms = 0;
    std::uint64_t note_id_counter = 1;
    float master_volume = 1.0f;
    float pitch_shift = 0.0f;
    float zoom = 1.0f;
    bool is_demo = false;
    bool has_stems = false;
    bool snap_to_grid = true;
    ChordDisplayMode chord_display = ChordDisplayMode::Absolute;
    bool follow_playhead = true;
    bool dirty = false;
    BassTuning tuning = BassTuning::Standard;
    QuantizeGrid grid = QuantizeGrid::Sixteenth;

    friend bool operator==(const Session&, const Session&) = default;
};

// End of the timeline: the audio, the last note or chord, and at least a second with audio or
// eight bars without.
std::uint64_t session_end_ms(const Session& session);

struct BarBeat {
    std::int32_t bar = 1;  // 0, -1, ... for the bars before the grid origin
    std::uint32_t beat = 1;
    std::uint32_t sixteenth = 1;
    friend bool operator==(BarBeat, BarBeat) = default;
};
// Position in 4/4 at the session's tempo, bar 1 beginning at the grid origin; beat and sixteenth
// are counted from 1, and so is the bar from the origin on.
BarBeat bar_beat_at(const Session& session, std::uint64_t position_ms) noexcept;

// Tempo for timeline arithmetic: 120 unless present, finite and above 20.
double timeline_tempo(const Session& session) noexcept;

StemMixMode stem_mix_mode_of(const Session& session) noexcept;

struct StemGains {
    float bass = 0.0f;
    float backing = 0.0f;
    float synth = 0.0f;
    friend bool operator==(StemGains, StemGains) = default;
};
// Mute wins over solo; a solo anywhere silences the lanes without one.
StemGains effective_stem_gains(const Session& session) noexcept;

}  // namespace murrel_quindle_engine::domain::session
