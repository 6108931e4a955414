#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "audio-io/device/platform.hpp"

namespace murrel_quindle_engine::infra::playback::audition {

inline constexpr std::uint8_t kNoAuditionRequest = 6;  // the technique value of an empty slot
inline constexpr auto kAuditionIdleClose = std::chrono::seconds(3);

struct AuditionRequest {
    std::uint64_t duration_ms = 0;
    std::uint32_t pitch = 0;  // MIDI
    std::uint8_t velocity = 0;
    std::uint8_t technique = kNoAuditionRequest;  // a NoteTechnique
};

// The single request slot: the newest request overwrites one not yet taken.
struct AuditionSlot {
    std::mutex mutex;
    AuditionRequest request;
};

// The wake channel: capacity one, never blocks the sender; closed when the sender goes.
struct AuditionWake {
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
    bool closed = false;
};

// Plays touched or edited notes on an output of its own, which its thread "murrel-audition"
// opens on the first request and closes after three quiet seconds. Destroying it shuts it down.
class AuditionPlayer {
public:
    AuditionPlayer() = default;  // shut down
    AuditionPlayer(std::shared_ptr<AuditionSlot> slot, std::shared_ptr<AuditionWake> wake, std::thread thread) noexcept;
    AuditionPlayer(AuditionPlayer&& other) noexcept = default;
    AuditionPlayer& operator=(AuditionPlayer&& other) noexcept;
    AuditionPlayer(const AuditionPlayer&) = delete;
    AuditionPlayer& operator=(const AuditionPlayer&) = delete;
    ~AuditionPlayer();

    bool running() const noexcept { return wake_ != nullptr; }

private:
    friend void request_audition(AuditionPlayer&, std::uint32_t, std::uint8_t, std::uint8_t, std::uint64_t);
    friend void shutdown_audition_player(AuditionPlayer&);
    std::shared_ptr<AuditionSlot> slot_;
    std::shared_ptr<AuditionWake> wake_;  // the sending end; none once shut down
    std::thread thread_;
};

// A player whose thread cannot start comes back shut down. `host` names where the output
// device comes from; none: the host the environment names.
AuditionPlayer start_audition_player(std::shared_ptr<audio_io::OutputHost> host = nullptr);

// Never blocks; ignored by a shut-down player. The application asks for 520 ms notes.
void request_audition(AuditionPlayer& player, std::uint32_t pitch, std::uint8_t velocity, std::uint8_t technique,
                      std::uint64_t duration_ms);

void shutdown_audition_player(AuditionPlayer& player);

}  // namespace murrel_quindle_engine::infra::playback::audition
