/*
 * Opens an output stream that runs a cue mixer and tells whether that stream has failed. The
 * shared channel brings the cue side back from the mixer factory, so the worker must be spawned
 * before the cue output can be taken.
 */
#include "infra/playback/audition/output.hpp"

namespace murrel_quindle_engine::infra::playback::audition {

std::optional<AuditionOutput> open_audition_output(std::shared_ptr<audio_io::OutputHost> host) {
    audio_io::OutputConfig config;
    config.host = std::move(host);
    config.buffer_frames = 512;
    config.promote = true;
    auto channel = std::make_shared<playback_core::CueOutputChannel>();
    auto worker = audio_io::spawn_output_worker(std::move(config), playback_core::cue_mixer_factory(channel));
    if (!worker) return std::nullopt;
    auto cue = playback_core::take_cue_output(*channel);
    if (!cue) return std::nullopt;  // the worker stops as it goes
    return AuditionOutput{std::move(*cue), std::move(*worker)};
}

// An output without a stream status counts as not failed.
bool audition_output_failed(const AuditionOutput& output) noexcept {
    return output.worker.stream_status &&
           output.worker.stream_status->kind.load() != audio_io::stream_error_kind::kNone;
}

}  // namespace murrel_quindle_engine::infra::playback::audition
