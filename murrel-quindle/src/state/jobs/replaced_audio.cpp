#include "replaced_audio.hpp"

#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"

namespace murrel_quindle::state {

namespace {

bool decodes_new_song(const CurrentJob& job, std::string_view stage, float fraction) {
    if (!job.file) return false;
    const FileOperation op = job.file->operation;
    return (op == FileOperation::OpenAudio || op == FileOperation::OpenProject) && stage.starts_with("Decoding ") &&
           job.label == stage && fraction > job.progress;
}

}  // namespace

void release_replaced_audio(AppState& state, std::string_view stage, float fraction) {
    if (!state.current_job || !state.session_audio || !decodes_new_song(*state.current_job, stage, fraction)) return;
    // The player reads these buffers: it lets them go first.
    engine::infra::playback::mix::stop_playback(state.playback);
    state.session.playback.status = 0;
    state.session_audio.reset();
    state.session.has_stems = false;
    state.synth_render_ticket.reset();
}

}  // namespace murrel_quindle::state
