/*
 * Plays cue tracks taken from a mailbox, cross-fading from one to the next. Each block is cleared,
 * the mailbox is polled once, and then the current and outgoing voices are mixed frame by frame. A
 * voice holds a lease on its track and gives it back when the track ends or its fade-out
 * completes.
 */
#include <algorithm>
#include <cmath>

#include "playback-core/cue/cue.hpp"

namespace playback_core::cue {
namespace {

struct CueFrame {
    float left = 0.0f;
    float right = 0.0f;
    float envelope = 0.0f;
};

float sanitize(float x) noexcept { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }

// The voice's next frame under its end fade: the last F frames fall linearly to 1/F.
CueFrame pull_cue_frame(CueVoice& voice, std::uint64_t fade) noexcept {
    if (!voice.lease) return {};
    const player_track::PlayerTrack& track = voice.lease->value();
    const std::uint64_t length = player_track::track_frames(track);
    if (voice.position >= length) {
        sync_core::release_lease(*voice.lease);
        voice.lease.reset();
        return {};
    }
    const auto [a, b] = player_track::read_frame(track, static_cast<double>(voice.position));
    // With a fade of 288 and a length of 1000, the gain is 1 up to position 712, 287/288 at 713
    // and 1/288 at 999. fade must be at least 1, which cue_fade_frames ensures.
    const float e = static_cast<float>(std::min(fade, length - voice.position)) / static_cast<float>(fade);
    voice.position += 1;
    return {sanitize(a) * e, sanitize(b) * e, e};
}

// Fades the current voice in over F frames while the outgoing one fades out.
CueFrame mix_cue_frame(CueMixer& mixer) noexcept {
    // Counting up before use gives the first frame a weight of 1/F instead of 0, and frame F a
    // full 1.
    mixer.progress = std::min(mixer.fade_frames, mixer.progress + 1);
    const float m = static_cast<float>(mixer.progress) / static_cast<float>(mixer.fade_frames);
    const CueFrame c = pull_cue_frame(mixer.current, mixer.fade_frames);
    const CueFrame o = pull_cue_frame(mixer.outgoing, mixer.fade_frames);
    // The outgoing voice now has weight 0. Its lease may already be gone if its track ended during
    // the fade.
    if (mixer.progress == mixer.fade_frames && mixer.outgoing.lease) {
        sync_core::release_lease(*mixer.outgoing.lease);
        mixer.outgoing.lease.reset();
    }
    return {c.left * m + o.left * (1.0f - m), c.right * m + o.right * (1.0f - m), c.envelope * m + o.envelope * (1.0f - m)};
}

// A cue that arrives during a cross-fade waits until the fade has ended.
void poll_cue_mailbox(CueMixer& mixer) noexcept {
    if (mixer.outgoing.lease) return;
    auto lease = sync_core::lease_newest(mixer.consumer);
    if (!lease) return;
    // The outgoing voice holds no lease at this point, so the move overwrites none. The current
    // voice may be empty, in which case the new cue simply fades in from silence.
    mixer.outgoing = std::move(mixer.current);
    mixer.current.lease = std::move(lease);
    mixer.current.position = 0;
    mixer.progress = 0;
}

}  // namespace

std::uint64_t cue_fade_frames(std::uint32_t sample_rate) noexcept {
    // Six milliseconds: 288 frames at 48000 Hz. The minimum of 1 keeps the divisions by the fade
    // length valid at very low rates.
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sample_rate) * 6 / 1000);
}

CueMixer::CueMixer(sync_core::MailboxConsumer<player_track::PlayerTrack> consumer_, std::uint32_t sample_rate) noexcept
    : consumer(std::move(consumer_)), fade_frames(cue_fade_frames(sample_rate)) {}

void CueMixer::render_block(std::span<float> left, std::span<float> right, std::size_t frames) noexcept {
    render_cue_block(*this, left, right, frames);
}

void render_cue_block(CueMixer& mixer, std::span<float> left, std::span<float> right, std::size_t frames) noexcept {
    const std::size_t n = std::min({frames, left.size(), right.size()});
    std::fill_n(left.begin(), n, 0.0f);
    std::fill_n(right.begin(), n, 0.0f);
    poll_cue_mailbox(mixer);
    // Stops as soon as neither voice has a track; the rest of the block keeps the zeros written
    // above.
    for (std::size_t i = 0; i < n && (mixer.current.lease || mixer.outgoing.lease); ++i) {
        const CueFrame f = mix_cue_frame(mixer);
        const float duck = 1.0f - kCueGain * f.envelope;
        left[i] = left[i] * duck + kCueGain * f.left;
        right[i] = right[i] * duck + kCueGain * f.right;
    }
}

std::pair<CueOutput, std::unique_ptr<CueMixer>> new_cue_mixer(std::uint32_t sample_rate) {
    // Both ends share one mailbox: the producer goes to the CueOutput and the consumer to the
    // mixer.
    auto [producer, consumer] = sync_core::new_owned_mailbox<player_track::PlayerTrack>(kCueLeaseSlots);
    return {CueOutput{std::move(producer), sample_rate}, std::make_unique<CueMixer>(std::move(consumer), sample_rate)};
}

}  // namespace playback_core::cue
