#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/shared_audio_buffer.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "playback-core/player_track/frame_reader.hpp"
#include "playback-core/player_track/paged.hpp"

namespace playback_core::player_track {

// Left and right lists at the output rate (equal lengths when built by preparation).
struct PreparedTrack {
    std::vector<float> left;
    std::vector<float> right;
    std::optional<std::string> name;
};

// An owned buffer at the output rate, read in place.
struct DirectTrack {
    pcm_core::AudioBuffer buffer;
    frames::FrameReader reader;
};

// A shared buffer at the output rate, read in place through its handle.
struct SharedTrack {
    pcm_core::SharedAudioBuffer handle;
    frames::FrameReader reader;
};

struct PagedTrack {
    paged::PageReader reader;
};

// A mono lane held as parts with silence between, at the output rate: the shared lane itself
// when it is at that rate, else its parts resampled.
struct SparseTrack {
    pcm_core::SharedAudioBuffer handle;
    std::optional<pcm_core::SparseLane> resampled;
    const pcm_core::SparseLane& lane() const noexcept { return resampled ? *resampled : *handle.sparse_lane(); }
};

// A mono lane prepared at the output rate: one list, read on both sides (two would hold the
// same samples twice).
struct MonoTrack {
    std::vector<float> samples;
    std::optional<std::string> name;
};

// One lane as the renderer reads it: stereo frames at any fractional output-frame position.
using PlayerTrack = std::variant<PreparedTrack, PagedTrack, DirectTrack, SharedTrack, SparseTrack, MonoTrack>;

// (L, R) at position x: linear between neighbouring frames, silence at and beyond the end
// and for negative or non-finite positions. Nothing wraps. Audio thread; allocates nothing.
std::pair<float, float> read_frame(const PlayerTrack& track, double position) noexcept;

std::uint64_t track_frames(const PlayerTrack& track) noexcept;

}  // namespace playback_core::player_track

namespace playback_core {
using player_track::DirectTrack;
using player_track::PagedTrack;
using player_track::PlayerTrack;
using player_track::PreparedTrack;
using player_track::read_frame;
using player_track::SharedTrack;
using player_track::SparseTrack;
using player_track::MonoTrack;
using player_track::track_frames;
}  // namespace playback_core
