#pragma once

#include <cstdint>
#include <vector>

#include "pcm-core/shared_audio_buffer.hpp"

namespace pcm_core::buffer {

// One stretch of a lane that holds sound.
struct LanePart {
    std::uint64_t start = 0;     // its first frame in the lane
    std::vector<float> samples;  // mono, from there on
    friend bool operator==(const LanePart&, const LanePart&) = default;
};

// A mono lane of `frames` frames that is silent outside its parts, so that hours of silence
// hold no samples (the synth lane of a few notes far apart).
struct SparseLane {
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::vector<LanePart> parts;  // by start, apart from each other, inside the lane
    friend bool operator==(const SparseLane&, const SparseLane&) = default;
};

// The samples the parts hold.
std::uint64_t held_samples(const SparseLane& lane) noexcept;

// The sample of frame `frame`: 0 outside every part and past the end.
float lane_sample(const SparseLane& lane, std::uint64_t frame) noexcept;

// The lane as one mono buffer, silence written out.
AudioBuffer dense_audio(const SparseLane& lane);
// The same as interleaved stereo, each frame's sample on both channels.
AudioBuffer dense_stereo_audio(const SparseLane& lane);

// Shares the lane. The handle's frame count and rate come from the lane; `audio()` gives the
// lane as one buffer, built the first time something asks for it (reading the lane through
// `sparse_lane()` never builds it).
SharedAudioBuffer share_sparse_lane(SparseLane lane);

}  // namespace pcm_core::buffer

namespace pcm_core {
using buffer::dense_audio;
using buffer::dense_stereo_audio;
using buffer::held_samples;
using buffer::lane_sample;
using buffer::LanePart;
using buffer::share_sparse_lane;
using buffer::SparseLane;
}  // namespace pcm_core
