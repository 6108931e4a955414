/*
 * Plays single synthesized bass notes from a background thread. A request overwrites the one slot
 * and then raises the wake; the thread takes whatever the slot holds, renders it and opens it as a
 * cue, so a quick burst of requests collapses to the newest. The output is opened on a wake and
 * closed again after an idle period. Slot and wake are shared by the player and the thread, each
 * under its own mutex.
 */
#include "murrel-quindle-engine/infra/playback/audition/player.hpp"

#include <pthread.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "infra/playback/audition/output.hpp"
#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

namespace murrel_quindle_engine::infra::playback::audition {
namespace {

constexpr const char* kThreadName = "murrel-audition";

enum class WakeResult { Woken, TimedOut, Closed };

// A closed channel wins over a pending wake: shutdown has emptied the slot anyway.
WakeResult wait_for_wake(AuditionWake& wake, std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(wake.mutex);
    // Testing the flags rather than the notification covers a wake raised before the wait began,
    // as well as spurious wakeups.
    const auto ready = [&] { return wake.pending || wake.closed; };
    if (timeout) {
        if (!wake.changed.wait_for(lock, *timeout, ready)) return WakeResult::TimedOut;
    } else {
        wake.changed.wait(lock, ready);
    }
    if (wake.closed) return WakeResult::Closed;
    // Cleared under the lock, so a request made from here on raises a fresh wake.
    wake.pending = false;
    return WakeResult::Woken;
}

AuditionRequest take_request(AuditionSlot& slot) {
    std::lock_guard lock(slot.mutex);
    // Taking and emptying happen under one lock, so no request is played twice or lost between the
    // two.
    return std::exchange(slot.request, AuditionRequest{});
}

bool newer_request_waiting(AuditionSlot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.request.technique != kNoAuditionRequest;
}

void play_request(AuditionOutput& output, AuditionSlot& slot, const AuditionRequest& request) {
    const auto pitch = static_cast<std::int32_t>(std::min<std::uint32_t>(request.pitch, 127));
    // A request for 2000 ms plays for 900 ms, and one for 50 ms plays for 120 ms.
    const std::uint64_t duration = std::clamp<std::uint64_t>(request.duration_ms, 120, 900);
    pcm_core::AudioBuffer note =
        synthesize_bass_note(pitch, request.velocity, request.technique, duration, output.cue.output_sample_rate);
    // A request that came in while rendering supersedes this note.
    if (newer_request_waiting(slot)) return;
    (void)playback_core::open_cue_output(output.cue, pcm_core::share_audio_buffer(std::move(note)));
}

// The outer loop waits without a time limit and holds no output; the inner loop keeps one output
// open for as long as wakes keep coming within kAuditionIdleClose.
void run_audition(const std::shared_ptr<AuditionSlot>& slot, const std::shared_ptr<AuditionWake>& wake,
                  const std::shared_ptr<audio_io::OutputHost>& host) {
    while (wait_for_wake(*wake, std::nullopt) == WakeResult::Woken) {
        std::optional<AuditionOutput> output = open_audition_output(host);
        // Without an output the request stays in the slot for the next wake.
        while (output) {
            // The slot can be empty here: a request that arrives between a wake and the take is
            // played at once, and its own wake then finds nothing left.
            if (const AuditionRequest request = take_request(*slot); request.technique != kNoAuditionRequest) {
                play_request(*output, *slot, request);
            }
            const WakeResult next = wait_for_wake(*wake, kAuditionIdleClose);
            if (next != WakeResult::Woken) {
                // Closes the idle output. The break leads back to the untimed wait, and the next
                // wake opens a new one.
                output.reset();
                if (next == WakeResult::Closed) return;
                break;
            }
            // Checked after the wake, so that the request now waiting is played on a fresh output
            // instead of the failed one.
            if (audition_output_failed(*output)) {
                output.reset();
                output = open_audition_output(host);
            }
        }
    }
}

}  // namespace

AuditionPlayer::AuditionPlayer(std::shared_ptr<AuditionSlot> slot, std::shared_ptr<AuditionWake> wake,
                               std::thread thread) noexcept
    : slot_(std::move(slot)), wake_(std::move(wake)), thread_(std::move(thread)) {}

AuditionPlayer& AuditionPlayer::operator=(AuditionPlayer&& other) noexcept {
    if (this != &other) {
        // The running thread must be joined first, because assigning to a joinable std::thread
        // terminates the program.
        shutdown_audition_player(*this);
        slot_ = std::move(other.slot_);
        wake_ = std::move(other.wake_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

AuditionPlayer::~AuditionPlayer() { shutdown_audition_player(*this); }

AuditionPlayer start_audition_player(std::shared_ptr<audio_io::OutputHost> host) {
    auto slot = std::make_shared<AuditionSlot>();
    auto wake = std::make_shared<AuditionWake>();
    try {
        std::thread thread([slot, wake, host = std::move(host)] {
            pthread_setname_np(pthread_self(), kThreadName);
            run_audition(slot, wake, host);
        });
        return AuditionPlayer(std::move(slot), std::move(wake), std::move(thread));
    } catch (const std::system_error&) {
        // When no thread can be started, the caller gets an empty player, on which requests and
        // shutdown do nothing.
        return AuditionPlayer{};
    }
}

void request_audition(AuditionPlayer& player, std::uint32_t pitch, std::uint8_t velocity, std::uint8_t technique,
                      std::uint64_t duration_ms) {
    if (!player.wake_) return;
    {
        // The slot is filled before the wake is raised, so the woken thread finds the request. The
        // two locks are not held together.
        std::lock_guard lock(player.slot_->mutex);
        player.slot_->request = AuditionRequest{duration_ms, pitch, velocity, technique};
    }
    // A wake already waiting covers this request too.
    std::lock_guard lock(player.wake_->mutex);
    player.wake_->pending = true;
    player.wake_->changed.notify_one();
}

void shutdown_audition_player(AuditionPlayer& player) {
    if (!player.wake_) return;
    {
        std::lock_guard lock(player.slot_->mutex);
        player.slot_->request = AuditionRequest{};
    }
    {
        std::lock_guard lock(player.wake_->mutex);
        player.wake_->closed = true;
        player.wake_->changed.notify_all();
    }
    // An empty wake_ marks the player as shut down, which makes a second call return early. The
    // thread holds its own reference, and the join waits for a note still being rendered.
    player.wake_.reset();
    if (player.thread_.joinable()) player.thread_.join();
    player.slot_.reset();
}

}  // namespace murrel_quindle_engine::infra::playback::audition
