#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/domain/session/export_view.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/service/export/kind.hpp"
#include "murrel-quindle-engine/service/transcribe/options.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/shared_audio_buffer.hpp"
#include "sync-core/cancel_token.hpp"

// The requests the application hands the engine worker.
namespace murrel_quindle_engine::service::worker {

// The application's identity of one request; copied into every event of the job, never read.
struct JobTicket {
    std::uint64_t generation = 0;
    std::uint64_t serial = 0;
    friend bool operator==(JobTicket, JobTicket) = default;
};

struct RenderSynthTrack {
    std::vector<domain::note::BassNote> notes;
    JobTicket ticket;
    std::uint64_t end_ms = 0;
    sync_core::CancelToken cancel = sync_core::cancel::new_cancel_token();  // fired: the render ends as cancelled
};

struct LoadDemoGroove {
    JobTicket ticket;
    bool degree_chords = false;
    bool follow_playhead = true;
};

struct ImportAudio {
    std::filesystem::path audio_path;
    JobTicket ticket;
    sync_core::CancelToken cancel = sync_core::cancel::new_cancel_token();  // fired: the import ends as cancelled
    // The bytes the decoded song may take; none: what is available when the import starts,
    // divided by what the transcription after it needs beside the song.
    std::optional<std::uint64_t> memory_budget = std::nullopt;
    // What the application lets go of once the decoding is under way (the open session's song
    // and stems): counted as available.
    std::uint64_t replaced_bytes = 0;
};

struct TranscribeBass {
    // The session's decoded song, when the application has it: lent, never copied.
    std::optional<pcm_core::SharedAudioBuffer> source_audio;
    std::string source_path;
    transcribe::TranscribeOptions options;
    std::optional<infra::decode::WaveformOverview> waveform;
    sync_core::CancelToken cancel;  // shared with the application
    JobTicket ticket;
    transcribe::Language language = transcribe::Language::English;
    // The lent song is a notes-only session's synth lane (mono): the job analyses and keeps it
    // as a stereo recording of it, both channels alike, so that it is saved as one.
    bool source_is_synth_lane = false;
    // A notes-only session whose lane was not rendered yet: the job renders these notes' lane
    // first (to end_ms) and lends itself that, as above.
    struct NotesLane {
        std::vector<domain::note::BassNote> notes;
        std::uint64_t end_ms = 0;
    };
    std::optional<NotesLane> render_lane = std::nullopt;
};

struct ExportFile {
    std::optional<pcm_core::SharedAudioBuffer> stem_audio;  // for the two WAV kinds: the session's own stem
    std::filesystem::path target_path;
    domain::session::ExportView view;
    JobTicket ticket;
    exports::ExportKind kind = exports::ExportKind::Midi;
    domain::note::QuantizeGrid grid = domain::note::QuantizeGrid::Sixteenth;
};

struct SaveBundle {
    infra::bundle::BundleSaveInputs inputs;
    std::filesystem::path target_path;
    domain::session::MurrelProjectDocument document;
    JobTicket ticket;
    // The song as the session holds it, saved instead when the earlier bundle the inputs copy
    // the song from no longer gives it (moved, deleted or changed since it was opened).
    std::optional<infra::bundle::InMemorySource> song_in_memory = std::nullopt;
};

struct OpenBundle {
    std::filesystem::path project_path;  // a ".murq" bundle or a plain JSON project
    JobTicket ticket;
    sync_core::CancelToken cancel = sync_core::cancel::new_cancel_token();  // fired: the open ends as cancelled
    // The bytes the decoded audio and the synth lane may take; none: half of the memory
    // available when the open starts.
    std::optional<std::uint64_t> memory_budget = std::nullopt;
    // What the application lets go of once the decoding is under way: counted as available.
    std::uint64_t replaced_bytes = 0;
};

using EngineJob =
    std::variant<RenderSynthTrack, LoadDemoGroove, ImportAudio, TranscribeBass, ExportFile, SaveBundle, OpenBundle>;

JobTicket job_ticket(const EngineJob& job) noexcept;

}  // namespace murrel_quindle_engine::service::worker
