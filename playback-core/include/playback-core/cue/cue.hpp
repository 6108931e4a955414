#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "audio-io/output/worker.hpp"
#include "pcm-core/shared_audio_buffer.hpp"
#include "playback-core/playback_error.hpp"
#include "playback-core/player_track/player_track.hpp"
#include "sync-core/channel/owned/mailbox.hpp"

namespace playback_core::cue {

inline constexpr float kCueGain = 0.35f;
inline constexpr std::uint64_t kCueLeaseSlots = 3;  // the current cue, the outgoing one and one spare

// 6 ms, at least one frame: 288 at 48000 Hz, 264 at 44100 Hz.
std::uint64_t cue_fade_frames(std::uint32_t sample_rate) noexcept;

// The control side of a cue output: publishes one cue after another to its mixer.
struct CueOutput {
    sync_core::MailboxProducer<player_track::PlayerTrack> producer;
    std::uint32_t output_sample_rate = 0;
};

struct CueVoice {
    std::optional<sync_core::MailboxLease<player_track::PlayerTrack>> lease;
    std::uint64_t position = 0;
};

// The renderer of a cue output. A new cue cross-fades with the one still sounding, every
// cue fades out over its last F frames, and the mix is added at a fixed gain. Audio thread.
class CueMixer final : public audio_io::BlockRenderer {
public:
    CueMixer(sync_core::MailboxConsumer<player_track::PlayerTrack> consumer, std::uint32_t sample_rate) noexcept;
    void render_block(std::span<float> left, std::span<float> right, std::size_t frames) noexcept override;

    // Declared first so the voices return their leases before the mailbox is closed.
    sync_core::MailboxConsumer<player_track::PlayerTrack> consumer;
    CueVoice current;
    CueVoice outgoing;
    std::uint64_t fade_frames = 1;
    std::uint64_t progress = 0;
};

// A mixer and its control side over a new mailbox.
std::pair<CueOutput, std::unique_ptr<CueMixer>> new_cue_mixer(std::uint32_t sample_rate);

// Queues the buffer as the next cue; it must be at the output's rate.
std::expected<void, PlaybackError> open_cue_output(CueOutput& output, pcm_core::SharedAudioBuffer buffer);

// Boxes the track and swaps it in as the newest cue, freeing what the mixer has finished with.
std::expected<void, PlaybackError> publish_cue(CueOutput& output, player_track::PlayerTrack track);

void render_cue_block(CueMixer& mixer, std::span<float> left, std::span<float> right, std::size_t frames) noexcept;

// Where the factory leaves the cue output for the requester, who reads it once the output
// has started. A requester that has gone is simply not served.
struct CueOutputChannel {
    std::mutex lock;
    std::optional<CueOutput> output;
};

std::optional<CueOutput> take_cue_output(CueOutputChannel& channel);

// The renderer factory of a cue output.
std::unique_ptr<audio_io::RendererFactory> cue_mixer_factory(std::weak_ptr<CueOutputChannel> requester);

}  // namespace playback_core::cue

namespace playback_core {
using cue::cue_fade_frames;
using cue::cue_mixer_factory;
using cue::CueMixer;
using cue::CueOutput;
using cue::CueOutputChannel;
using cue::new_cue_mixer;
using cue::open_cue_output;
using cue::render_cue_block;
using cue::take_cue_output;
}  // namespace playback_core
