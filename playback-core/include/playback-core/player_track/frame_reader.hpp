#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "pcm-core/audio_buffer.hpp"

namespace playback_core::player_track::frames {

enum class FrameLayout : std::uint32_t {
    Mono = 0,
    InterleavedStereo = 1,
    PlanarStereo = 2,
    InterleavedMulti = 3,  // 3 or more channels, or none
    PlanarMulti = 4,
};

// How whole stereo frames are read from one buffer's samples, fixed when the track is built.
struct FrameReader {
    FrameLayout layout = FrameLayout::Mono;
    float left_scale = 1.0f;   // 1 / ceil(n / 2)
    float right_scale = 1.0f;  // 1 / max(floor(n / 2), 1)
    std::uint64_t channels = 1;
    std::uint64_t frames = 0;
    std::uint64_t channel_stride = 0;  // planar: samples between two channels' first samples
};

FrameReader make_frame_reader(const pcm_core::AudioBuffer& buffer) noexcept;

// Frame a (below the reader's frame count) as (L, R): even channels sum into the left side
// and odd ones into the right, each scaled by its side's share.
std::pair<float, float> stereo_frame_at(const FrameReader& reader, std::span<const float> samples,
                                        std::uint64_t frame) noexcept;

// Linear interpolation between frames; silence at and beyond the end and for a negative or
// non-finite position; the last frame holds through its own interval.
std::pair<float, float> read_buffer_frame(const FrameReader& reader, std::span<const float> samples,
                                          double position) noexcept;

}  // namespace playback_core::player_track::frames

namespace playback_core {
using player_track::frames::FrameLayout;
using player_track::frames::FrameReader;
using player_track::frames::make_frame_reader;
using player_track::frames::stereo_frame_at;
}  // namespace playback_core
