/*
 * Drops the old session's audio once a newly opened song is being decoded, and counts the bytes
 * such audio holds. The release compares the incoming progress with the stage and fraction still
 * stored in the current job, so storing the new ones first would keep it from ever happening.
 */
#include "replaced_audio.hpp"

#include "murrel-quindle/state/jobs/jobs.hpp"

#include <vector>

#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"
#include "pcm-core/sparse_lane.hpp"

namespace murrel_quindle::state {

namespace {

// With "Decoding x" stored at 0, the same stage at 0.1 passes; a first line with a new stage text
// does not, whatever its fraction.
bool decodes_new_song(const CurrentJob& job, std::string_view stage, float fraction) {
    if (!job.file) return false;
    const FileOperation op = job.file->operation;
    return (op == FileOperation::OpenAudio || op == FileOperation::OpenProject) && stage.starts_with("Decoding ") &&
           job.stage == stage && fraction > job.progress;
}

}  // namespace

void release_replaced_audio(AppState& state, std::string_view stage, float fraction) {
    // After the first release session_audio is empty, so later progress lines stop here.
    if (!state.current_job || !state.session_audio || !decodes_new_song(*state.current_job, stage, fraction)) return;
    // The player reads these buffers: it lets them go first.
    engine::infra::playback::mix::stop_playback(state.playback);
    state.session.playback.status = 0;
    state.session_audio.reset();
    state.session.has_stems = false;
    drop_synth_render(state);
}

std::uint64_t replaced_audio_bytes(const std::optional<SessionAudio>& audio) {
    if (!audio) return 0;
    std::vector<const engine::domain::session::SharedAudioBuffer*> seen;
    std::uint64_t bytes = 0;
    const auto add = [&](const engine::domain::session::SharedAudioBuffer& b) {
        // Storage shared with a counted buffer adds nothing: a song and a stem sharing 1,000
        // samples count as 4,000 bytes with 4-byte floats, not 8,000.
        for (const auto* s : seen)
            if (s->shares_with(b)) return;
        seen.push_back(&b);
        // A sparse lane's dense form is never asked for: it would be built.
        const std::uint64_t samples =
            b.sparse_lane() ? pcm_core::held_samples(*b.sparse_lane()) : std::uint64_t(b.audio().samples.size());
        bytes += samples * sizeof(float);
    };
    add(audio->source_buffer);
    for (const auto* b : {&audio->bass_stem, &audio->backing_stem, &audio->synth_buffer})
        if (*b) add(**b);
    return bytes;
}

}  // namespace murrel_quindle::state
