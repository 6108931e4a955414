/*
 * Passes messages from one thread to another by direct handover, without a queue. Both ends share
 * one state under a mutex and a single condition variable: the sender places a message and blocks,
 * the receiver removes it and sets a flag that releases the sender. An end marks itself gone when
 * destroyed, which wakes the other instead of leaving it blocked.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace audio_io::output::channel {

// A channel without room: a send completes only when the receiver takes the message, and
// fails at once when the receiver is gone.
template <class T>
struct RendezvousState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> offered;
    // Set by the receiver on pickup and cleared by the sender, which reads it as its receipt.
    bool taken = false;
    bool sender_alive = true;
    bool receiver_alive = true;
};

template <class T>
class RendezvousSender {
public:
    explicit RendezvousSender(std::shared_ptr<RendezvousState<T>> state) noexcept : state_(std::move(state)) {}
    RendezvousSender(RendezvousSender&&) noexcept = default;
    RendezvousSender& operator=(RendezvousSender&&) = delete;
    RendezvousSender(const RendezvousSender&) = delete;
    ~RendezvousSender() {
        // A moved-from end has no state and must not report the channel as closed.
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
        state_->changed.notify_all();
    }

    // Whether the receiver took the message.
    bool send(T message) {
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) return false;
        state_->offered = std::move(message);
        // Cleared before waiting so that an old receipt cannot be taken for this message's.
        state_->taken = false;
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] { return state_->taken || !state_->receiver_alive; });
        const bool taken = std::exchange(state_->taken, false);
        // The receiver left without the message, so it is dropped here.
        if (!taken) state_->offered.reset();
        return taken;
    }

private:
    std::shared_ptr<RendezvousState<T>> state_;
};

enum class ReceiveFailure { TimedOut, Disconnected };

template <class T>
class RendezvousReceiver {
public:
    explicit RendezvousReceiver(std::shared_ptr<RendezvousState<T>> state) noexcept : state_(std::move(state)) {}
    RendezvousReceiver(RendezvousReceiver&&) noexcept = default;
    RendezvousReceiver& operator=(RendezvousReceiver&&) = delete;
    RendezvousReceiver(const RendezvousReceiver&) = delete;
    ~RendezvousReceiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->offered.reset();
        state_->changed.notify_all();
    }

    // Waits without limit when no time-out is given.
    std::expected<T, ReceiveFailure> receive(std::optional<std::chrono::steady_clock::duration> timeout) {
        std::unique_lock lock(state_->mutex);
        auto ready = [&] { return state_->offered.has_value() || !state_->sender_alive; };
        if (timeout) {
            // A time-out leaves the channel intact, and receive may be called again.
            if (!state_->changed.wait_for(lock, *timeout, ready)) return std::unexpected(ReceiveFailure::TimedOut);
        } else {
            state_->changed.wait(lock, ready);
        }
        // Checked after the wait, so a waiting message is delivered even if the sender is gone.
        if (!state_->offered) return std::unexpected(ReceiveFailure::Disconnected);
        T message = std::move(*state_->offered);
        // An optional still holds a value after being moved from; without the reset the next
        // receive would return an empty shell of this message.
        state_->offered.reset();
        state_->taken = true;
        state_->changed.notify_all();
        return message;
    }

private:
    std::shared_ptr<RendezvousState<T>> state_;
};

template <class T>
std::pair<RendezvousSender<T>, RendezvousReceiver<T>> new_rendezvous() {
    auto state = std::make_shared<RendezvousState<T>>();
    return {RendezvousSender<T>(state), RendezvousReceiver<T>(state)};
}

}  // namespace audio_io::output::channel
