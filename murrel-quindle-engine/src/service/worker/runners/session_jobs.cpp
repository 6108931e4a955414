/*
 * Runs two jobs that need no input file from the user: one renders notes while polling the job's
 * cancel token, the other builds a demo and reports progress without a cancel check. Both put the
 * job's ticket in their final event.
 */
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "runners.hpp"

// The two jobs that only build: the synth lane and the demo groove.
namespace murrel_quindle_engine::service::worker::runners {

void render_synth_track(RenderSynthTrack job, JobContext& context) {
    auto rendered = domain::session::render_notes_lane(
        job.notes, job.end_ms, [&job] { return sync_core::cancel_token_is_cancelled(job.cancel); });
    // An empty result is taken as a cancelled render, so the job still ends with a final event.
    if (!rendered) return context.finish(JobCancelled{job.ticket});
    context.finish(SynthTrackRendered{pcm_core::share_sparse_lane(std::move(*rendered)), job.ticket});
}

void load_demo_groove(LoadDemoGroove job, JobContext& context) {
    context.progress(0.3f, std::string(progress_lines::synthesizing_demo));
    domain::session::Session session = infra::decode::build_demo_groove();
    session.chord_display =
        job.degree_chords ? domain::session::ChordDisplayMode::Degree : domain::session::ChordDisplayMode::Absolute;
    session.follow_playhead = job.follow_playhead;
    // The audio is built from the session before the session is moved away.
    domain::session::SessionAudio audio = infra::decode::build_demo_session(session);
    context.finish(DemoGrooveLoaded{std::move(session), std::move(audio), job.ticket});
}

}  // namespace murrel_quindle_engine::service::worker::runners
