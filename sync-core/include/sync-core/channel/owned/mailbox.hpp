#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sync_core::channel::owned::mailbox {

// A read through a lease that no longer holds its value: a fault in the caller.
[[noreturn]] void fault_lease_without_value() noexcept;

// Slot count for a request: 8 for 0, else at most 64.
inline std::uint64_t lease_slots_for(std::uint64_t requested) noexcept {
    return requested == 0 ? 8 : (requested < 64 ? requested : 64);
}

template <class T>
struct OwnedMailboxState {
    struct LeaseSlot {
        std::atomic<T*> returned{nullptr};
        // Published by the store of `returned`, so relaxed access is enough.
        std::atomic<std::uint64_t> release_mask{0};
        std::atomic<std::uint8_t> claimed{0};
    };

    explicit OwnedMailboxState(std::uint64_t requested) : slots(lease_slots_for(requested)) {}
    OwnedMailboxState(const OwnedMailboxState&) = delete;
    OwnedMailboxState& operator=(const OwnedMailboxState&) = delete;
    ~OwnedMailboxState() {
        delete newest.exchange(nullptr);
        for (LeaseSlot& slot : slots) delete slot.returned.exchange(nullptr);
    }

    std::vector<LeaseSlot> slots;
    std::atomic<T*> newest{nullptr};
    std::atomic<std::uint8_t> closed{0};
};

// What publish reports when the consumer is gone; each user words it its own way.
struct MailboxClosed {};

// The consumer's loan of one published value. Releasing (or dropping) it parks the value
// in its slot for the producer to free; the slot stays claimed until then.
template <class T>
class MailboxLease {
public:
    MailboxLease(std::shared_ptr<OwnedMailboxState<T>> mailbox, T* value, std::uint64_t index) noexcept
        : mailbox_(std::move(mailbox)), value_(value), index_(index), mask_(std::uint64_t{1} << index) {}
    MailboxLease(MailboxLease&& other) noexcept
        : mailbox_(std::move(other.mailbox_)),
          value_(std::exchange(other.value_, nullptr)),
          index_(other.index_),
          mask_(other.mask_) {}
    MailboxLease& operator=(MailboxLease&& other) noexcept {
        if (this != &other) {
            release();
            mailbox_ = std::move(other.mailbox_);
            value_ = std::exchange(other.value_, nullptr);
            index_ = other.index_;
            mask_ = other.mask_;
        }
        return *this;
    }
    MailboxLease(const MailboxLease&) = delete;
    MailboxLease& operator=(const MailboxLease&) = delete;
    ~MailboxLease() { release(); }

    const T& value() const noexcept {
        if (value_ == nullptr) fault_lease_without_value();
        return *value_;
    }
    std::uint64_t index() const noexcept { return index_; }
    std::uint64_t mask() const noexcept { return mask_; }

    void release() noexcept {
        if (value_ == nullptr) return;
        auto& slot = mailbox_->slots[index_];
        slot.release_mask.store(mask_, std::memory_order_relaxed);
        slot.returned.store(std::exchange(value_, nullptr));
        // While the producer lives it holds a reference, so nothing is freed here.
        mailbox_.reset();
    }

private:
    std::shared_ptr<OwnedMailboxState<T>> mailbox_;
    T* value_ = nullptr;
    std::uint64_t index_ = 0;
    std::uint64_t mask_ = 0;
};

template <class T>
class MailboxProducer {
public:
    explicit MailboxProducer(std::shared_ptr<OwnedMailboxState<T>> state) noexcept : state_(std::move(state)) {}

    // Frees every value the consumer has released and frees their slots; returns the count.
    std::uint64_t reclaim_returned() {
        std::uint64_t freed = 0;
        auto& slots = state_->slots;
        for (auto& slot : slots) {
            T* value = slot.returned.exchange(nullptr);
            if (value == nullptr) continue;
            const std::uint64_t mask = slot.release_mask.load(std::memory_order_relaxed);
            delete value;
            ++freed;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                if ((mask >> i) & 1U) slots[i].claimed.store(0, std::memory_order_release);
            }
        }
        return freed;
    }

    // Fails (dropping the value) once the consumer is gone.
    std::expected<void, MailboxClosed> publish(std::unique_ptr<T> value) {
        reclaim_returned();
        if (state_->closed.load() == 1) return std::unexpected(MailboxClosed{});
        delete state_->newest.exchange(value.release());
        return {};
    }

    const OwnedMailboxState<T>& state() const noexcept { return *state_; }

private:
    std::shared_ptr<OwnedMailboxState<T>> state_;
};

template <class T>
class MailboxConsumer {
public:
    explicit MailboxConsumer(std::shared_ptr<OwnedMailboxState<T>> state) noexcept : state_(std::move(state)) {}
    MailboxConsumer(MailboxConsumer&&) noexcept = default;
    MailboxConsumer& operator=(MailboxConsumer&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    MailboxConsumer(const MailboxConsumer&) = delete;
    MailboxConsumer& operator=(const MailboxConsumer&) = delete;
    ~MailboxConsumer() { close(); }

    // The newest value through a free lease slot, or nothing (nothing new, or every slot in use).
    std::optional<MailboxLease<T>> lease_newest() noexcept {
        if (state_->closed.load() == 1) return std::nullopt;
        auto& slots = state_->slots;
        std::size_t index = slots.size();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            std::uint8_t expected = 0;
            if (slots[i].claimed.compare_exchange_strong(expected, 1)) {
                index = i;
                break;
            }
        }
        if (index == slots.size()) return std::nullopt;
        T* value = state_->newest.exchange(nullptr);
        if (value == nullptr) {
            slots[index].claimed.store(0, std::memory_order_release);
            return std::nullopt;
        }
        return MailboxLease<T>(state_, value, index);
    }

private:
    void close() noexcept {
        if (state_) state_->closed.store(1);
        state_.reset();
    }

    std::shared_ptr<OwnedMailboxState<T>> state_;
};

template <class T>
std::pair<MailboxProducer<T>, MailboxConsumer<T>> new_owned_mailbox(std::uint64_t requested_slots) {
    auto state = std::make_shared<OwnedMailboxState<T>>(requested_slots);
    return {MailboxProducer<T>(state), MailboxConsumer<T>(state)};
}

template <class T>
std::uint64_t reclaim_returned(MailboxProducer<T>& producer) {
    return producer.reclaim_returned();
}

template <class T>
std::optional<MailboxLease<T>> lease_newest(MailboxConsumer<T>& consumer) noexcept {
    return consumer.lease_newest();
}

template <class T>
void release_lease(MailboxLease<T>& lease) noexcept {
    lease.release();
}

}  // namespace sync_core::channel::owned::mailbox

namespace sync_core {
using channel::owned::mailbox::lease_newest;
using channel::owned::mailbox::MailboxClosed;
using channel::owned::mailbox::MailboxConsumer;
using channel::owned::mailbox::MailboxLease;
using channel::owned::mailbox::MailboxProducer;
using channel::owned::mailbox::new_owned_mailbox;
using channel::owned::mailbox::reclaim_returned;
using channel::owned::mailbox::release_lease;
}  // namespace sync_core
