#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/service/export/kind.hpp"
#include "murrel-quindle-engine/service/harmony/analysis.hpp"
#include "murrel-quindle-engine/service/transcribe/result.hpp"
#include "murrel-quindle-engine/service/worker/jobs.hpp"
#include "pcm-core/audio_buffer.hpp"

// The answers of the engine worker.
namespace murrel_quindle_engine::service::worker {

struct SynthTrackRendered {
    pcm_core::SharedAudioBuffer audio;  // mono, held as the parts the notes sound in
    JobTicket ticket;
};

struct JobProgress {
    std::string text;
    JobTicket ticket;
    float fraction = 0.0f;  // within [0, 1]
};

struct DemoGrooveLoaded {
    domain::session::Session session;
    domain::session::SessionAudio audio;
    JobTicket ticket;
};

struct AudioImported {
    std::filesystem::path audio_path;
    std::string title;
    domain::session::AudioMetadata metadata;
    infra::decode::WaveformOverview waveform;
    domain::session::SessionAudio audio;
    JobTicket ticket;
    std::optional<infra::decode::EarlyEnd> early_end;  // the file held less audio than it declared
};

struct AnalysisReady {
    harmony::HarmonyAnalysis analysis;
    JobTicket ticket;
};

struct StemsReady {
    pcm_core::SharedAudioBuffer bass;  // the same buffers the finished result hands over
    pcm_core::SharedAudioBuffer backing;  // the song without bass
    JobTicket ticket;
};

struct TranscriptionFinished {
    transcribe::TranscriptionResult result;
    domain::session::SessionAudio audio;
    JobTicket ticket;
};

struct JobCancelled {
    JobTicket ticket;
};

struct ExportFinished {
    std::filesystem::path written_path;  // with the extension the format forced
    JobTicket ticket;
    exports::ExportKind kind = exports::ExportKind::Midi;
};

struct BundleSaved {
    domain::session::MurrelProjectDocument document;
    std::string bundle_path;
    std::optional<infra::bundle::BundleSourceRef> source_ref;
    JobTicket ticket;
};

struct BundleOpened {
    std::filesystem::path project_path;
    domain::session::Session session;
    std::optional<domain::session::SessionAudio> audio;
    std::optional<infra::bundle::BundleSourceRef> source_ref;
    JobTicket ticket;
    // The notes' synth lane is not in the audio yet: a RenderSynthTrack job brings it.
    bool synth_lane_pending = false;
};

struct JobFailed {
    std::string message;  // one line
    JobTicket ticket;
    // Where in an opened project's document the fault lies ("project.notes[3].startMs"), when
    // its data did not read; empty otherwise.
    std::string field = {};
};

using EngineEvent = std::variant<SynthTrackRendered, JobProgress, DemoGrooveLoaded, AudioImported, AnalysisReady,
                                 StemsReady, TranscriptionFinished, JobCancelled, ExportFinished, BundleSaved,
                                 BundleOpened, JobFailed>;

JobTicket event_ticket(const EngineEvent& event) noexcept;

}  // namespace murrel_quindle_engine::service::worker
