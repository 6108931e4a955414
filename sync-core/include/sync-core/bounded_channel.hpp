#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A first-in, first-out queue of fixed capacity between threads. Senders may be copied; the
// receiver is one. The channel closes when the last sender or the receiver is gone: a closed
// channel wakes every waiting thread, refuses new items and, once the receiver is gone,
// discards what it still held. The slots are allocated up front, so sending never allocates.
namespace sync_core::channel::bounded {

enum class SendStatus { Sent, Full, Closed };
enum class ReceiveStatus { Empty, Closed };

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t capacity) : slots(capacity == 0 ? 1 : capacity) {}

    std::mutex mutex;
    std::condition_variable readable;
    std::condition_variable writable;
    std::vector<std::optional<T>> slots;
    std::size_t head = 0;
    std::size_t count = 0;
    std::size_t senders = 1;
    bool receiver_alive = true;

    bool full() const noexcept { return count == slots.size(); }
    void push(T&& value) noexcept {
        slots[(head + count) % slots.size()].emplace(std::move(value));
        ++count;
    }
    T pop() noexcept {
        T value = std::move(*slots[head]);
        slots[head].reset();
        head = (head + 1) % slots.size();
        --count;
        return value;
    }
};

template <class T>
class Receiver;
template <class T>
class Sender;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity);

template <class T>
class Sender {
    static_assert(std::is_nothrow_move_constructible_v<T>, "items move into preallocated slots");

public:
    Sender(const Sender& other) noexcept : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Never waits. The value is consumed whatever the answer: a refused one is dropped.
    SendStatus try_send(T value) const noexcept {
        if (!state_) return SendStatus::Closed;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return SendStatus::Closed;
            if (state_->full()) return SendStatus::Full;
            state_->push(std::move(value));
        }
        state_->readable.notify_one();
        return SendStatus::Sent;
    }

    // Waits while the channel is full; false (the value dropped) once the receiver is gone.
    bool send(T value) const noexcept {
        if (!state_) return false;
        {
            std::unique_lock lock(state_->mutex);
            state_->writable.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
            if (!state_->receiver_alive) return false;
            state_->push(std::move(value));
        }
        state_->readable.notify_one();
        return true;
    }

    void release() noexcept {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->readable.notify_all();
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_bounded_channel(std::size_t capacity);
    explicit Sender(std::shared_ptr<ChannelState<T>> state) noexcept : state_(std::move(state)) {}

    std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(Receiver other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Waits for the next item; none once every sender is gone and the channel is empty.
    std::optional<T> receive() noexcept {
        if (!state_) return std::nullopt;
        std::optional<T> item;
        {
            std::unique_lock lock(state_->mutex);
            state_->readable.wait(lock, [&] { return state_->count > 0 || state_->senders == 0; });
            if (state_->count == 0) return std::nullopt;
            item.emplace(state_->pop());
        }
        state_->writable.notify_one();
        return item;
    }

    std::expected<T, ReceiveStatus> try_receive() noexcept {
        if (!state_) return std::unexpected(ReceiveStatus::Closed);
        std::optional<T> item;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->count == 0) {
                return std::unexpected(state_->senders == 0 ? ReceiveStatus::Closed : ReceiveStatus::Empty);
            }
            item.emplace(state_->pop());
        }
        state_->writable.notify_one();
        return std::move(*item);
    }

    // Closes the channel for the senders; the items still held are destroyed here, outside the lock.
    void release() noexcept {
        if (!state_) return;
        std::vector<std::optional<T>> held;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            held.swap(state_->slots);
            state_->count = 0;
            state_->head = 0;
        }
        state_->writable.notify_all();
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_bounded_channel(std::size_t capacity);
    explicit Receiver(std::shared_ptr<ChannelState<T>> state) noexcept : state_(std::move(state)) {}

    std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace sync_core::channel::bounded
