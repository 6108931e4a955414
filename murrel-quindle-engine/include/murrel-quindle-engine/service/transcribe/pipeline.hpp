#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/harmony/analysis.hpp"
#include "murrel-quindle-engine/service/separation/separate.hpp"
#include "murrel-quindle-engine/service/transcribe/options.hpp"
#include "murrel-quindle-engine/service/transcribe/progress.hpp"
#include "murrel-quindle-engine/service/transcribe/result.hpp"
#include "murrel-quindle-engine/service/transcribe/work_share.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "sync-core/cancel_token.hpp"

namespace murrel_quindle_engine::service::harmony {
struct HarmonyEvidence;
}

// One song to a complete transcription: the harmony analysis on a thread of its own beside
// the separation of the bass (on the full mix, beside the note stage), and the notes fingered
// for the tuning.
namespace murrel_quindle_engine::service::transcribe {

inline constexpr std::string_view harmony_thread_name = "mq-harmony";
inline constexpr std::string_view harmony_panicked_text = "Harmony analysis thread panicked";
// The words a job's failure carries when something it called threw: the thrown text follows
// in parentheses for the log; the user is told only this.
inline constexpr std::string_view internal_error_text = "an internal error stopped it";

// Shared with the result: the stems reported early are the ones it hands over.
struct SeparatedStems {
    pcm_core::SharedAudioBuffer bass;
    pcm_core::SharedAudioBuffer backing;  // the song without bass
};

struct PipelineCallbacks {
    ProgressCallback progress;
    std::function<void(harmony::HarmonyAnalysis)> analysis_ready;  // called on the harmony thread
    std::function<void(SeparatedStems)> stems_ready;
    Language language = Language::English;
    // Called on the worker thread with the fingered notes and the song's metadata as soon as
    // they exist (on the full mix, while the analysis may still run), before the outcome is
    // known: work that needs only the notes, such as the synth lane, is done here.
    // `run` shares parts of that work with the harmony thread once its analysis is done.
    std::function<void(const std::vector<domain::note::BassNote>&, const infra::decode::AudioMetadata&,
                       const domain::session::PartRunner& run)>
        notes_fingered;
};

struct TranscriptionCancelled {};
struct TranscriptionFailed {
    std::string text;  // one line
};
using TranscriptionOutcome = std::variant<TranscriptionResult, TranscriptionCancelled, TranscriptionFailed>;

// A song or overview given is used as it is (the song is borrowed and handed back in the
// result, never copied); otherwise the song is decoded from the path and the overview built.
// Exactly one outcome; the token is read between the stages.
TranscriptionOutcome run_transcription_pipeline(const std::string& source_path,
                                                const pcm_core::SharedAudioBuffer* source,
                                                const infra::decode::WaveformOverview* waveform,
                                                const TranscribeOptions& options,
                                                const infra::resources::AiModelPaths& paths,
                                                const sync_core::CancelToken& cancel,
                                                const PipelineCallbacks& callbacks);

using HarmonyResult = std::expected<harmony::HarmonyAnalysis, std::string>;
using NoteStageResult = std::expected<std::vector<domain::note::TimedNote>, std::string>;

// The harmony analysis on its own thread, which sends the analysis-ready callback itself,
// while the calling thread runs `work`; both have ended on return. Once its analysis is done
// the thread takes parts of what `work` runs through the share. When no thread can be started
// the share runs every part on the caller, and the analysis runs here after `work`. With
// `evidence` the analysis keeps what the bass notes will settle later. A fired `cancel` ends
// the analysis at its next stage, so a cancelled job does not wait for the whole of it.
HarmonyResult run_beside_analysis(const pcm_core::AudioBuffer& source, const PipelineCallbacks& callbacks,
                                  const std::function<void(WorkShare&)>& work,
                                  harmony::HarmonyEvidence* evidence = nullptr,
                                  const sync_core::CancelToken* cancel = nullptr);

struct NotSeparated {};
using SeparationOutcome = std::variant<NotSeparated, std::expected<pcm_core::AudioBuffer, std::string>>;

// The harmony analysis beside the calling thread, which separates the bass; with nothing to
// separate it only shows the harmony line.
std::pair<HarmonyResult, SeparationOutcome> run_separation_and_analysis(const pcm_core::AudioBuffer& source,
                                                                        bool separate,
                                                                        const PipelineCallbacks& callbacks,
                                                                        const infra::resources::AiModelPaths& paths,
                                                                        const sync_core::CancelToken& cancel,
                                                                        harmony::HarmonyEvidence* evidence = nullptr);

// The note stage on the bass signal for the tuning, from the "transcribe" line on;
// `bass_alone` when the signal is a separated stem read with the mix recipe.
NoteStageResult run_note_stage(const pcm_core::AudioBuffer& bass, bool separated, const TranscribeOptions& options,
                               const infra::resources::AiModelPaths& paths, const sync_core::CancelToken& cancel,
                               const PipelineCallbacks& callbacks, bool bass_alone = false);

// One separation record as a "separate" progress line between 0.16 and 0.66.
void relay_separation_progress(const ProgressCallback& progress, Language language,
                               const separation::dsp::SeparationUpdate& update);

// The lowest open string up to 16 frets above the highest (17 on a separated stem).
std::pair<std::uint8_t, std::uint8_t> transcription_pitch_range(const std::string& tuning, bool separated);

}  // namespace murrel_quindle_engine::service::transcribe
