/*
 * Renders one block in two passes: the studio mix fills both channels, then one pitch shifter per
 * channel processes them in place. The shift is loaded once, so both channels use the same value
 * for the whole block.
 */
#include "playback-core/buffer_player/rendering/studio.hpp"

namespace playback_core::buffer_player {

void render_output_block(Renderer& renderer, std::span<float> left, std::span<float> right) noexcept {
    const float shift = renderer.pitch_control->semitones.load(std::memory_order_relaxed);
    fx_core::set_pitch_shift(renderer.left_shifter, shift);
    fx_core::set_pitch_shift(renderer.right_shifter, shift);
    rendering::studio::render_studio(renderer, left, right);
    for (float& x : left) x = fx_core::process_pitch_shifter(renderer.left_shifter, x);
    for (float& x : right) x = fx_core::process_pitch_shifter(renderer.right_shifter, x);
}

}  // namespace playback_core::buffer_player
