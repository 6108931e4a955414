/*
 * Reads stereo frames at fractional positions from a buffer of interleaved or planar samples.
 * make_frame_reader works out layout, frame count, stride and scales once, and the samples of that
 * same buffer are then passed in with each read. read_buffer_frame checks the position and blends
 * two neighbours, which stereo_frame_at fetches without a bounds check.
 */
#include "playback-core/player_track/frame_reader.hpp"

#include <cmath>

namespace playback_core::player_track::frames {

FrameReader make_frame_reader(const pcm_core::AudioBuffer& buffer) noexcept {
    FrameReader reader;
    const std::uint64_t n = buffer.channel_count();
    const std::uint64_t samples = buffer.samples.size();
    reader.channels = n;
    // Channels 0, 2, 4 go left and 1, 3, 5 right, so five channels give scales of 1/3 and 1/2 and
    // each side is an average. The minimum of 1 avoids dividing by zero when a side has no
    // channel.
    reader.left_scale = 1.0f / static_cast<float>((n + 1) / 2 == 0 ? 1 : (n + 1) / 2);
    reader.right_scale = 1.0f / static_cast<float>(n / 2 == 0 ? 1 : n / 2);
    if (n == 1) {
        reader.layout = FrameLayout::Mono;
        reader.frames = samples;
    } else if (n == 2) {
        reader.layout = buffer.planar ? FrameLayout::PlanarStereo : FrameLayout::InterleavedStereo;
        reader.frames = samples / 2;
    } else {
        reader.layout = buffer.planar ? FrameLayout::PlanarMulti : FrameLayout::InterleavedMulti;
        // The division drops samples that do not fill a whole frame.
        reader.frames = n == 0 ? 0 : samples / n;
    }
    if (buffer.planar) reader.channel_stride = reader.frames;
    return reader;
}

std::pair<float, float> stereo_frame_at(const FrameReader& reader, std::span<const float> s,
                                        std::uint64_t a) noexcept {
    switch (reader.layout) {
        case FrameLayout::Mono:
            return {s[a], s[a]};
        case FrameLayout::InterleavedStereo:
            return {s[2 * a], s[2 * a + 1]};
        case FrameLayout::PlanarStereo:
            return {s[a], s[a + reader.channel_stride]};
        case FrameLayout::InterleavedMulti:
        case FrameLayout::PlanarMulti: {
            const bool planar = reader.layout == FrameLayout::PlanarMulti;
            float acc[2] = {0.0f, 0.0f};
            for (std::uint64_t i = 0; i < reader.channels; ++i) {
                // Frame 10 of channel 2 is s[210] in planar data with a stride of 100, and s[62]
                // in interleaved data with 6 channels.
                acc[i % 2] += planar ? s[a + i * reader.channel_stride] : s[a * reader.channels + i];
            }
            return {acc[0] * reader.left_scale, acc[1] * reader.right_scale};
        }
    }
    return {0.0f, 0.0f};
}

std::pair<float, float> read_buffer_frame(const FrameReader& reader, std::span<const float> samples,
                                          double x) noexcept {
    const std::uint64_t frames = reader.frames;
    if (frames == 0 || !std::isfinite(x) || x < 0.0 || x >= static_cast<double>(frames)) return {0.0f, 0.0f};
    std::uint64_t i = static_cast<std::uint64_t>(std::floor(x));
    if (i > frames - 1) i = frames - 1;
    const auto a = stereo_frame_at(reader, samples, i);
    // The last frame has no right neighbour and is held: with 4 frames, x = 3.7 gives frame 3.
    if (i >= frames - 1) return a;
    const auto b = stereo_frame_at(reader, samples, i + 1);
    const float t = static_cast<float>(x - static_cast<double>(i));
    return {a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
}

}  // namespace playback_core::player_track::frames
