#pragma once

#include <atomic>
#include <cstdint>

// A heap value that knows how many of its kind are alive; a second delete trips the guard
// (and the sanitizers) instead of passing unnoticed.
struct CountedItem {
    static constexpr std::uint64_t kAlive = 0xA11FEA11FEA11FEull;
    static inline std::atomic<std::int64_t> alive{0};

    explicit CountedItem(std::uint64_t v) : value(v) { alive.fetch_add(1); }
    CountedItem(const CountedItem&) = delete;
    CountedItem& operator=(const CountedItem&) = delete;
    ~CountedItem() {
        if (guard != kAlive) std::abort();
        guard = 0;
        alive.fetch_sub(1);
    }

    std::uint64_t value;
    std::uint64_t guard = kAlive;
};
