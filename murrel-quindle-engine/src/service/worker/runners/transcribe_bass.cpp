#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {
namespace {

namespace pipeline = service::transcribe;

// Each callable holds its own sending end, so the harmony thread sends through its own.
pipeline::PipelineCallbacks job_callbacks(const EventOutlet& outlet, pipeline::Language language) {
    pipeline::PipelineCallbacks callbacks;
    callbacks.language = language;
    callbacks.progress = [outlet](const pipeline::PipelineProgress& p) { outlet.progress(p.fraction, p.text); };
    callbacks.analysis_ready = [outlet](harmony::HarmonyAnalysis analysis) {
        outlet.send(AnalysisReady{std::move(analysis), outlet.ticket()});
    };
    callbacks.stems_ready = [outlet](pipeline::SeparatedStems stems) {
        outlet.send(StemsReady{std::move(stems.bass), std::move(stems.backing), outlet.ticket()});
    };
    return callbacks;
}

// The result's audio set; the synth lane already holds the notes when there are any. The song
// the job brought is the one the result holds a copy of: it is taken over, not copied again.
domain::session::SessionAudio finished_audio(TranscribeBass& job, const pipeline::TranscriptionResult& result) {
    namespace session = domain::session;
    const std::string id = "transcribed:" + job.source_path + ":" + std::to_string(result.notes.size());
    pcm_core::AudioBuffer source = job.source_audio ? std::move(*job.source_audio) : result.source;
    session::SessionAudio audio = session::new_session_audio(id, std::move(source), result.bass_stem, result.backing);
    if (result.notes.empty()) return audio;
    session::Session timeline;
    timeline.audio_metadata = result.metadata;
    timeline.notes = result.notes;
    return session::set_playback_audio(std::move(audio),
                                       session::render_notes_audio(result.notes, session::session_end_ms(timeline)));
}

}  // namespace

void transcribe_bass(TranscribeBass job, JobContext& context) {
    context.progress(0.04f, std::string(pipeline::locating_models_text.in(job.language)));
    auto paths = infra::resources::locate_ai_models();
    if (!paths) return context.fail(std::move(paths.error()));

    pipeline::TranscriptionOutcome outcome = [&] {
        const pipeline::PipelineCallbacks callbacks = job_callbacks(context.outlet(), job.language);
        return pipeline::run_transcription_pipeline(job.source_path, job.source_audio ? &*job.source_audio : nullptr,
                                                    job.waveform ? &*job.waveform : nullptr, job.options, *paths,
                                                    job.cancel, callbacks);
    }();
    if (std::holds_alternative<pipeline::TranscriptionCancelled>(outcome)) return context.finish(JobCancelled{job.ticket});
    if (auto* failure = std::get_if<pipeline::TranscriptionFailed>(&outcome)) return context.fail(std::move(failure->text));
    auto& result = std::get<pipeline::TranscriptionResult>(outcome);
    domain::session::SessionAudio audio = finished_audio(job, result);
    context.finish(TranscriptionFinished{std::move(result), std::move(audio), job.ticket});
}

}  // namespace murrel_quindle_engine::service::worker::runners
