#pragma once

#include <memory>
#include <optional>

#include "audio-io/device/platform.hpp"
#include "audio-io/output/worker.hpp"
#include "playback-core/cue/cue.hpp"

namespace murrel_quindle_engine::infra::playback::audition {

// The audition's own output: a cue mixer on the default device at its own rate.
struct AuditionOutput {
    // The stream stops first, so the cues come back to this side to be freed.
    playback_core::CueOutput cue;
    audio_io::OutputWorker worker;
};

// None when no output can be opened.
std::optional<AuditionOutput> open_audition_output(std::shared_ptr<audio_io::OutputHost> host);

// Whether the output's stream has reported an error since it started.
bool audition_output_failed(const AuditionOutput& output) noexcept;

}  // namespace murrel_quindle_engine::infra::playback::audition
