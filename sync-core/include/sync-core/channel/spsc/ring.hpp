#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace sync_core::channel::spsc::ring {

// Bounded single-producer single-consumer ring of pointer-sized items. Neither side waits,
// allocates or frees; a second caller on the same side gets 0 instead of corrupting it.
template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(void*),
                  "ring items are pointer-sized values");

public:
    // The next power of two at or above the request, at least 2.
    static std::uint64_t capacity_for(std::uint64_t requested) noexcept {
        return requested <= 2 ? 2 : std::bit_ceil(requested);
    }

    explicit SpscRing(std::uint64_t requested)
        : capacity_(capacity_for(requested)), mask_(capacity_ - 1), slots_(capacity_) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::uint64_t capacity() const noexcept { return capacity_; }

    // Producer side: stores as many of the n items as fit, in order.
    std::size_t push_batch(const T* items, std::size_t n) noexcept {
        if (producer_busy_.exchange(1, std::memory_order_acquire) == 1) return 0;
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        const std::uint64_t free = capacity_ - (write - read);
        const std::size_t k = free < n ? static_cast<std::size_t>(free) : n;
        for (std::size_t i = 0; i < k; ++i) slots_[(write + i) & mask_] = items[i];
        write_.store(write + k, std::memory_order_release);
        producer_busy_.store(0, std::memory_order_release);
        return k;
    }

    // Consumer side: copies out up to n of the oldest items. Popped slots are left as they are.
    std::size_t pop_batch(T* out, std::size_t n) noexcept {
        if (consumer_busy_.exchange(1, std::memory_order_acquire) == 1) return 0;
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::uint64_t write = write_.load(std::memory_order_acquire);
        const std::uint64_t available = write - read;
        const std::size_t k = available < n ? static_cast<std::size_t>(available) : n;
        for (std::size_t i = 0; i < k; ++i) out[i] = slots_[(read + i) & mask_];
        read_.store(read + k, std::memory_order_release);
        consumer_busy_.store(0, std::memory_order_release);
        return k;
    }

    bool push(T item) noexcept { return push_batch(&item, 1) == 1; }
    bool pop(T& out) noexcept { return pop_batch(&out, 1) == 1; }

private:
    const std::uint64_t capacity_;
    const std::uint64_t mask_;
    std::vector<T> slots_;
    // The two positions live on their own cache lines so the sides do not share one.
    alignas(64) std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint8_t> producer_busy_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint8_t> consumer_busy_{0};
};

template <class T>
std::unique_ptr<SpscRing<T>> new_spsc_ring(std::uint64_t requested_capacity) {
    return std::make_unique<SpscRing<T>>(requested_capacity);
}

template <class T>
std::size_t push_batch(SpscRing<T>& ring, const T* items, std::size_t n) noexcept {
    return ring.push_batch(items, n);
}

template <class T>
std::size_t pop_batch(SpscRing<T>& ring, T* out, std::size_t n) noexcept {
    return ring.pop_batch(out, n);
}

}  // namespace sync_core::channel::spsc::ring

namespace sync_core {
using channel::spsc::ring::new_spsc_ring;
using channel::spsc::ring::pop_batch;
using channel::spsc::ring::push_batch;
using channel::spsc::ring::SpscRing;
}  // namespace sync_core
