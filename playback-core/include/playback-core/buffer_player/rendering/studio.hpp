#pragma once

#include <span>

#include "playback-core/buffer_player/renderer.hpp"

namespace playback_core::buffer_player::rendering::studio {

// Fills one block from the tracks: takes new controls, settings and a pending seek, then per
// frame applies loop, skip and end rules, mixes the gated and processed tracks with their
// gliding gains, clamps, fades the edges and advances by the speed; publishes the position.
void render_studio(Renderer& renderer, std::span<float> left, std::span<float> right) noexcept;

}  // namespace playback_core::buffer_player::rendering::studio

namespace playback_core {
using buffer_player::rendering::studio::render_studio;
}  // namespace playback_core
