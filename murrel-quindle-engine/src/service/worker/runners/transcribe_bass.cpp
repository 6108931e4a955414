#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {
namespace {

namespace pipeline = service::transcribe;

// The synth lane of the notes over the song, at least a second long.
std::uint64_t synth_lane_ms(const std::vector<domain::note::BassNote>& notes,
                            const infra::decode::AudioMetadata& metadata) {
    domain::session::Session timeline;
    timeline.audio_metadata = metadata;
    timeline.notes = notes;
    return domain::session::session_end_ms(timeline);
}

// Each callable holds its own sending end, so the harmony thread sends through its own. The
// synth lane is rendered into `synth` as soon as the notes are fingered.
pipeline::PipelineCallbacks job_callbacks(const EventOutlet& outlet, pipeline::Language language,
                                          const domain::session::RenderStop& stopped,
                                          std::optional<pcm_core::AudioBuffer>& synth) {
    pipeline::PipelineCallbacks callbacks;
    callbacks.language = language;
    callbacks.progress = [outlet](const pipeline::PipelineProgress& p) { outlet.progress(p.fraction, p.text); };
    callbacks.analysis_ready = [outlet](harmony::HarmonyAnalysis analysis) {
        outlet.send(AnalysisReady{std::move(analysis), outlet.ticket()});
    };
    callbacks.stems_ready = [outlet](pipeline::SeparatedStems stems) {
        outlet.send(StemsReady{std::move(stems.bass), std::move(stems.backing), outlet.ticket()});
    };
    callbacks.notes_fingered = [&synth, &stopped](const std::vector<domain::note::BassNote>& notes,
                                                  const infra::decode::AudioMetadata& metadata,
                                                  const domain::session::PartRunner& run) {
        synth.reset();
        if (!notes.empty())
            synth = domain::session::render_notes_audio_in_parts(notes, synth_lane_ms(notes, metadata), run, stopped);
    };
    return callbacks;
}

// The result's audio set over the very buffers the result holds (the song the job was lent
// and the stems it reported); the synth lane already holds the notes when there are any.
// `synth` is the lane rendered when the notes were fingered. Nothing when the job was
// cancelled while its lane was rendered.
std::optional<domain::session::SessionAudio> finished_audio(const TranscribeBass& job,
                                                            const pipeline::TranscriptionResult& result,
                                                            std::optional<pcm_core::AudioBuffer> synth,
                                                            const domain::session::RenderStop& stopped) {
    namespace session = domain::session;
    const std::string id = "transcribed:" + job.source_path + ":" + std::to_string(result.notes.size());
    session::SessionAudio audio = session::new_shared_session_audio(id, result.source, result.bass_stem, result.backing);
    if (result.notes.empty()) return audio;
    if (!synth) synth = session::render_notes_audio(result.notes, synth_lane_ms(result.notes, result.metadata), stopped);
    if (!synth) return std::nullopt;
    return session::set_playback_audio(std::move(audio), std::move(*synth));
}

}  // namespace

void transcribe_bass(TranscribeBass job, JobContext& context) {
    context.progress(0.04f, std::string(pipeline::locating_models_text.in(job.language)));
    auto paths = infra::resources::locate_ai_models();
    if (!paths) return context.fail(std::move(paths.error()));

    // A notes-only session lends its mono synth lane: the job analyses it as the stereo song it
    // plays as (and is saved as), in a buffer of the job's own that goes when the job ends. The
    // session goes on holding the lane it lent, as its parts when it is held so.
    const domain::session::RenderStop stopped = [&job] { return sync_core::cancel_token_is_cancelled(job.cancel); };
    if (job.render_lane) {
        auto rendered = domain::session::render_notes_lane(job.render_lane->notes, job.render_lane->end_ms, stopped);
        if (!rendered) return context.finish(JobCancelled{job.ticket});
        job.source_audio = pcm_core::share_sparse_lane(std::move(*rendered));
        job.source_is_synth_lane = true;
        job.render_lane.reset();
    }
    std::optional<pcm_core::SharedAudioBuffer> lent_lane;
    if (job.source_is_synth_lane && job.source_audio) {
        lent_lane = job.source_audio;
        const pcm_core::SparseLane* parts = lent_lane->sparse_lane();
        job.source_audio = pcm_core::share_audio_buffer(parts ? pcm_core::dense_stereo_audio(*parts)
                                                               : pcm_core::downmix_to_stereo(lent_lane->audio()));
    }
    std::optional<pcm_core::AudioBuffer> synth;
    pipeline::TranscriptionOutcome outcome = [&] {
        const pipeline::PipelineCallbacks callbacks = job_callbacks(context.outlet(), job.language, stopped, synth);
        return pipeline::run_transcription_pipeline(job.source_path, job.source_audio ? &*job.source_audio : nullptr,
                                                    job.waveform ? &*job.waveform : nullptr, job.options, *paths,
                                                    job.cancel, callbacks);
    }();
    if (std::holds_alternative<pipeline::TranscriptionCancelled>(outcome)) return context.finish(JobCancelled{job.ticket});
    if (auto* failure = std::get_if<pipeline::TranscriptionFailed>(&outcome)) return context.fail(std::move(failure->text));
    auto& result = std::get<pipeline::TranscriptionResult>(outcome);
    if (lent_lane && lent_lane->sparse_lane()) result.source = *lent_lane;
    std::optional<domain::session::SessionAudio> audio = finished_audio(job, result, std::move(synth), stopped);
    if (!audio) return context.finish(JobCancelled{job.ticket});
    context.finish(TranscriptionFinished{std::move(result), std::move(*audio), job.ticket});
}

}  // namespace murrel_quindle_engine::service::worker::runners
