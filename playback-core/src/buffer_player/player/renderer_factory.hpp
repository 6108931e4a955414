#pragma once

#include <memory>

#include "audio-io/output/worker.hpp"
#include "playback-core/buffer_player/renderer.hpp"

namespace playback_core::buffer_player::player {

// Builds the playback renderer on the output worker at the stream's rate, reporting the
// construction as the worker's factory notices.
std::unique_ptr<audio_io::RendererFactory> playback_renderer_factory(RendererConfig config);

}  // namespace playback_core::buffer_player::player
