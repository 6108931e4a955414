/*
 * Reports progress, works out the pitch range from the tuning, and passes it on with the model
 * paths to the note transcriber, whose result comes back unchanged.
 */
#include "murrel-quindle-engine/service/transcribe/note_stage.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"

namespace murrel_quindle_engine::service::transcribe {

NoteStageResult run_note_stage(const pcm_core::AudioBuffer& bass, bool separated, const TranscribeOptions& options,
                               const infra::resources::AiModelPaths& paths, const sync_core::CancelToken& cancel,
                               const PipelineCallbacks& callbacks, bool bass_alone) {
    if (callbacks.progress) {
        callbacks.progress(PipelineProgress{"transcribe", std::string(detecting_text.in(callbacks.language)), 0.68f});
    }
    const auto [lowest, highest] = transcription_pitch_range(options.tuning, separated);
    // The runtime path is optional: a set one is passed as a pointer into `paths`, an unset one as
    // null.
    const NoteStageModels models{paths.basic_pitch_model, paths.crepe_model,
                                 paths.onnx_runtime ? &*paths.onnx_runtime : nullptr};
    const ProgressCallback* progress = callbacks.progress ? &callbacks.progress : nullptr;
    // The last flag survives only when `separated` is false, which is a stem read with the
    // full-mix recipe.
    return transcribe_bass_notes(bass, separated, models, lowest, highest, cancel, progress, callbacks.language,
                                 bass_alone && !separated);
}

}  // namespace murrel_quindle_engine::service::transcribe
