#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/shared_audio_buffer.hpp"
#include "playback-core/playback_error.hpp"
#include "playback-core/player_track/player_track.hpp"

namespace playback_core::player_track::source {

struct NamedBuffer {
    std::optional<std::string> name;
    pcm_core::AudioBuffer buffer;
};

struct NamedHandle {
    std::optional<std::string> name;
    pcm_core::SharedAudioBuffer handle;
};

// Ready lists at the output rate; the caller vouches for the rate.
struct PreparedFrames {
    std::vector<float> left;
    std::vector<float> right;
    std::optional<std::string> name;
};

// Every item is prepared, even one already at the output rate.
struct ResampledBuffers {
    std::vector<NamedBuffer> items;
};
struct ResampledHandles {
    std::vector<NamedHandle> items;
};
// Items at the output rate are read in place; others are prepared.
struct DirectBuffers {
    std::vector<NamedBuffer> items;
};
struct SharedHandles {
    std::vector<NamedHandle> items;
};
struct PreparedFramesList {
    std::vector<PreparedFrames> items;
};

// The tracks a caller hands to playback, by how they are to be read.
using TrackSource = std::variant<ResampledBuffers, ResampledHandles, DirectBuffers, SharedHandles, PreparedFramesList>;

std::size_t track_source_size(const TrackSource& source) noexcept;

// The first failing item ends the build; the tracks built before it come with the error.
struct TrackBuildFailure {
    PlaybackError error;
    std::vector<PlayerTrack> built;
};

// Item by item in order; resampling happens here, once, never while rendering.
std::expected<std::vector<PlayerTrack>, TrackBuildFailure> build_player_tracks(TrackSource source,
                                                                               std::uint32_t output_rate);

// One shared buffer as a track: read in place at the output rate, else prepared.
std::expected<PlayerTrack, PlaybackError> build_shared_track(std::optional<std::string> name,
                                                             pcm_core::SharedAudioBuffer handle,
                                                             std::uint32_t output_rate);

}  // namespace playback_core::player_track::source

namespace playback_core {
using player_track::source::build_player_tracks;
using player_track::source::build_shared_track;
using player_track::source::DirectBuffers;
using player_track::source::NamedBuffer;
using player_track::source::NamedHandle;
using player_track::source::PreparedFrames;
using player_track::source::PreparedFramesList;
using player_track::source::ResampledBuffers;
using player_track::source::ResampledHandles;
using player_track::source::SharedHandles;
using player_track::source::track_source_size;
using player_track::source::TrackBuildFailure;
using player_track::source::TrackSource;
}  // namespace playback_core
