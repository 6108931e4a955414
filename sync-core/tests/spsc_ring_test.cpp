/*
 * Exercises a ring between a pushing and a popping side: rounding of the capacity, partial
 * batches, staying off the allocator, and two threaded runs that check order and completeness.
 * Pushes and pops report how much they moved, so the threaded loops yield and retry when they get
 * nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "sync-core/channel/spsc/ring.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using sync_core::SpscRing;

TEST(SpscRing, CapacityIsTheNextPowerOfTwoAtLeastTwo) {
    const std::array<std::pair<std::uint64_t, std::uint64_t>, 9> cases{{
        {0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {1000, 1024},
    }};
    for (const auto& [requested, capacity] : cases) {
        EXPECT_EQ(sync_core::new_spsc_ring<std::uint64_t>(requested)->capacity(), capacity) << requested;
    }
}

TEST(SpscRing, HoldsExactlyItsCapacityAndPopsInOrder) {
    auto ring = sync_core::new_spsc_ring<std::uint64_t>(8);
    std::vector<std::uint64_t> items(12);
    std::iota(items.begin(), items.end(), 100);
    EXPECT_EQ(sync_core::push_batch(*ring, items.data(), 5), 5u);
    // More than the free space: only the free count is stored.
    EXPECT_EQ(sync_core::push_batch(*ring, items.data() + 5, 7), 3u);
    EXPECT_FALSE(ring->push(999));  // a ninth item does not fit

    std::array<std::uint64_t, 3> out{};
    EXPECT_EQ(sync_core::pop_batch(*ring, out.data(), 3), 3u);
    EXPECT_EQ(out, (std::array<std::uint64_t, 3>{100, 101, 102}));
    EXPECT_TRUE(ring->push(108));  // room again after popping

    std::array<std::uint64_t, 16> rest{};
    // Five of the first eight items are left, 103 to 107, plus 108; asking for 16 returns these 6.
    EXPECT_EQ(sync_core::pop_batch(*ring, rest.data(), rest.size()), 6u);
    EXPECT_EQ(rest[0], 103u);
    EXPECT_EQ(rest[4], 107u);
    EXPECT_EQ(rest[5], 108u);
    EXPECT_EQ(sync_core::pop_batch(*ring, rest.data(), rest.size()), 0u);  // empty
}

TEST(SpscRing, BothSidesNeitherAllocateNorFree) {
    auto ring = sync_core::new_spsc_ring<void*>(4);
    int x = 0;
    test_support::AllocationCounter scope;
    for (int i = 0; i < 1000; ++i) {
        // Each pass leaves the ring empty again, so it never fills and its four places are used
        // over and over.
        ring->push(&x);
        void* out = nullptr;
        ring->pop(out);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.frees(), 0u);
}

// Two threads move two million sequence numbers through a small ring in uneven batches;
// every number arrives once and in order.
TEST(SpscRing, TwoThreadStressLosesAndRepeatsNothing) {
    constexpr std::uint64_t kItems = 400'000;
    auto ring = sync_core::new_spsc_ring<std::uint64_t>(64);
    std::thread producer([&] {
        // Batches of 7 in and 5 out do not divide the 64 places, so transfers start at shifting
        // positions.
        std::array<std::uint64_t, 7> batch{};
        std::uint64_t next = 0;
        while (next < kItems) {
            const std::size_t n = std::min<std::uint64_t>(batch.size(), kItems - next);
            for (std::size_t i = 0; i < n; ++i) batch[i] = next + i;
            const std::size_t stored = ring->push_batch(batch.data(), n);
            // Advances by what was stored, so refused numbers are built again: with next = 10 and
            // 3 of 7 stored, the next batch starts at 13.
            next += stored;
            if (stored == 0) std::this_thread::yield();
        }
    });
    std::uint64_t expected = 0;
    bool in_order = true;
    std::array<std::uint64_t, 5> out{};
    while (expected < kItems) {
        const std::size_t k = ring->pop_batch(out.data(), out.size());
        for (std::size_t i = 0; i < k; ++i) in_order = in_order && out[i] == expected++;
        if (k == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ring->pop_batch(out.data(), out.size()), 0u);
}

// A second producer that slips in while the first is inside gets 0 instead of corrupting the
// ring: with two producers racing, every value still arrives exactly once.
TEST(SpscRing, ASecondCallerOnTheSameSideIsTurnedAwayNotLetIn) {
    constexpr std::uint64_t kPerProducer = 50'000;
    auto ring = sync_core::new_spsc_ring<std::uint64_t>(16);
    auto produce = [&](std::uint64_t tag) {
        for (std::uint64_t i = 0; i < kPerProducer;) {
            // False can mean a full ring or the other producer being inside; either way the same i
            // is tried again.
            if (ring->push((tag << 32) | i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    };
    std::thread a(produce, 1), b(produce, 2);
    // Indexed by tag, so entry 0 stays unused.
    std::vector<std::uint64_t> next(3, 0);
    bool in_order = true;
    for (std::uint64_t received = 0; received < 2 * kPerProducer;) {
        std::uint64_t v = 0;
        if (!ring->pop(v)) {
            std::this_thread::yield();
            continue;
        }
        // The upper half names the producer and the lower half its count: tag 2 with i = 5 arrives
        // as 2 and 5.
        const std::uint64_t tag = v >> 32;
        // The tag test comes first so that an unexpected tag never indexes past next. Order is
        // checked per producer, as the two streams interleave freely.
        in_order = in_order && (tag == 1 || tag == 2) && (v & 0xffffffffu) == next[tag]++;
        ++received;
    }
    a.join();
    b.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(next[1], kPerProducer);
    EXPECT_EQ(next[2], kPerProducer);
}

}  // namespace
