/*
 * Gives the different kinds of track one pair of answers: the stereo frame at a fractional
 * position and the length in frames. read_frame and track_frames pick the kind through std::visit;
 * paged, direct and shared tracks pass the read on to their readers, while prepared, mono and
 * sparse ones use the two helpers here. Positions count frames of the track as it is stored, not
 * of the source it came from.
 */
#include "playback-core/player_track/player_track.hpp"

#include <cmath>

namespace playback_core::player_track {
namespace {

float read_prepared_channel(const std::vector<float>& c, double x) noexcept {
    const std::size_t n = c.size();
    // These tests come before the cast below, since casting a NaN or an out-of-range double to an
    // integer is undefined.
    if (n == 0 || !std::isfinite(x) || x < 0.0 || x >= static_cast<double>(n)) return 0.0f;
    std::size_t i = static_cast<std::size_t>(std::floor(x));
    if (i > n - 1) i = n - 1;
    // At the last frame j equals i, so the two weights fall on the same sample and it is held.
    const std::size_t j = i + 1 < n ? i + 1 : n - 1;
    const float t = static_cast<float>(x - static_cast<double>(i));
    return (1.0f - t) * c[i] + t * c[j];
}

// As a buffer reads: linear between neighbouring frames, the last frame held through its own
// interval, silence at and beyond the end.
float read_lane(const pcm_core::SparseLane& lane, double x) noexcept {
    const std::uint64_t n = lane.frames;
    if (n == 0 || !std::isfinite(x) || x < 0.0 || x >= static_cast<double>(n)) return 0.0f;
    std::uint64_t i = static_cast<std::uint64_t>(std::floor(x));
    if (i > n - 1) i = n - 1;
    const float a = pcm_core::lane_sample(lane, i);
    // Returning here keeps lane_sample from being asked for frame n.
    if (i >= n - 1) return a;
    const float b = pcm_core::lane_sample(lane, i + 1);
    const float t = static_cast<float>(x - static_cast<double>(i));
    return a + (b - a) * t;
}

}  // namespace

std::pair<float, float> read_frame(const PlayerTrack& track, double x) noexcept {
    struct Read {
        double x;
        std::pair<float, float> operator()(const PreparedTrack& t) const noexcept {
            return {read_prepared_channel(t.left, x), read_prepared_channel(t.right, x)};
        }
        std::pair<float, float> operator()(const PagedTrack& t) const noexcept {
            // Silence from a paged track can also mean that a page has not arrived;
            // paged::pages_ready tells the cases apart.
            return paged::read_paged_frame(t.reader, x);
        }
        std::pair<float, float> operator()(const DirectTrack& t) const noexcept {
            return frames::read_buffer_frame(t.reader, t.buffer.samples, x);
        }
        std::pair<float, float> operator()(const SharedTrack& t) const noexcept {
            return frames::read_buffer_frame(t.reader, t.handle.audio().samples, x);
        }
        std::pair<float, float> operator()(const SparseTrack& t) const noexcept {
            const float v = read_lane(t.lane(), x);
            return {v, v};
        }
        std::pair<float, float> operator()(const MonoTrack& t) const noexcept {
            const float v = read_prepared_channel(t.samples, x);
            return {v, v};
        }
    };
    return std::visit(Read{x}, track);
}

std::uint64_t track_frames(const PlayerTrack& track) noexcept {
    struct Frames {
        // The left side's length stands for both sides.
        std::uint64_t operator()(const PreparedTrack& t) const noexcept { return t.left.size(); }
        std::uint64_t operator()(const PagedTrack& t) const noexcept { return t.reader.total_frames; }
        std::uint64_t operator()(const DirectTrack& t) const noexcept { return t.reader.frames; }
        std::uint64_t operator()(const SharedTrack& t) const noexcept { return t.reader.frames; }
        std::uint64_t operator()(const SparseTrack& t) const noexcept { return t.lane().frames; }
        std::uint64_t operator()(const MonoTrack& t) const noexcept { return t.samples.size(); }
    };
    return std::visit(Frames{}, track);
}

}  // namespace playback_core::player_track
