#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "sync-core/channel/spsc/ring.hpp"

namespace sync_core::channel::spsc::latest {

// The record both handles share: the newest unread value and the ring that carries used
// values back to the producer. Whatever is still held when it goes is freed with it.
template <class T>
struct LatestSlotState {
    explicit LatestSlotState(std::uint64_t requested) : returns(requested < 4 ? 4 : requested) {}
    LatestSlotState(const LatestSlotState&) = delete;
    LatestSlotState& operator=(const LatestSlotState&) = delete;
    ~LatestSlotState() {
        delete newest.exchange(nullptr);
        T* used = nullptr;
        while (returns.pop(used)) delete used;
    }

    ring::SpscRing<T*> returns;
    std::atomic<T*> newest{nullptr};
    std::atomic<std::uint64_t> backlog{0};
};

// The control thread's end: publishes new values and frees the used ones.
template <class T>
class LatestProducer {
public:
    explicit LatestProducer(std::shared_ptr<LatestSlotState<T>> state) noexcept : state_(std::move(state)) {}

    // Frees what came back, then replaces the newest value; a value the consumer never took
    // is freed here too, so the consumer only ever sees the latest of quick publications.
    void publish(std::unique_ptr<T> value) {
        T* used = nullptr;
        while (state_->returns.pop(used)) delete used;
        delete state_->newest.exchange(value.release());
    }

    const LatestSlotState<T>& state() const noexcept { return *state_; }

private:
    std::shared_ptr<LatestSlotState<T>> state_;
};

// The audio thread's end: takes the newest value and hands it back, never freeing it.
template <class T>
class LatestConsumer {
public:
    explicit LatestConsumer(std::shared_ptr<LatestSlotState<T>> state) noexcept : state_(std::move(state)) {}
    LatestConsumer(LatestConsumer&& other) noexcept
        : state_(std::move(other.state_)), pending_(std::exchange(other.pending_, nullptr)) {}
    LatestConsumer& operator=(LatestConsumer&& other) noexcept {
        if (this != &other) {
            delete pending_;
            state_ = std::move(other.state_);
            pending_ = std::exchange(other.pending_, nullptr);
        }
        return *this;
    }
    LatestConsumer(const LatestConsumer&) = delete;
    LatestConsumer& operator=(const LatestConsumer&) = delete;
    // Dropped off the audio thread (with the renderer), so a value still pending is freed here.
    ~LatestConsumer() { delete pending_; }

    // The newest value, or null. While a used value cannot go back (the ring is full),
    // nothing newer is handed out: the producer drains the ring on its next publication.
    T* take() noexcept {
        if (pending_ != nullptr) {
            if (!state_->returns.push(pending_)) return nullptr;
            pending_ = nullptr;
            state_->backlog.store(0);
        }
        return state_->newest.exchange(nullptr);
    }

    // Returns a value taken earlier; parks it when the ring has no room.
    void give_back(T* value) noexcept {
        if (value == nullptr) return;
        if (state_->returns.push(value)) return;
        // Only one value can be parked; take() refuses new values while one is.
        pending_ = value;
        state_->backlog.store(1);
    }

    bool has_pending() const noexcept { return pending_ != nullptr; }
    const LatestSlotState<T>& state() const noexcept { return *state_; }

private:
    std::shared_ptr<LatestSlotState<T>> state_;
    T* pending_ = nullptr;
};

template <class T>
std::pair<LatestProducer<T>, LatestConsumer<T>> new_latest_slot(std::uint64_t requested_ring_capacity) {
    auto state = std::make_shared<LatestSlotState<T>>(requested_ring_capacity);
    return {LatestProducer<T>(state), LatestConsumer<T>(state)};
}

template <class T>
void publish_latest(LatestProducer<T>& producer, std::unique_ptr<T> value) {
    producer.publish(std::move(value));
}

template <class T>
T* take_latest(LatestConsumer<T>& consumer) noexcept {
    return consumer.take();
}

template <class T>
void give_back(LatestConsumer<T>& consumer, T* value) noexcept {
    consumer.give_back(value);
}

}  // namespace sync_core::channel::spsc::latest

namespace sync_core {
using channel::spsc::latest::give_back;
using channel::spsc::latest::LatestConsumer;
using channel::spsc::latest::LatestProducer;
using channel::spsc::latest::new_latest_slot;
using channel::spsc::latest::publish_latest;
using channel::spsc::latest::take_latest;
}  // namespace sync_core
