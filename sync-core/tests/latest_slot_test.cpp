#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "counted_item.hpp"
#include "sync-core/channel/spsc/latest_slot.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using sync_core::give_back;
using sync_core::new_latest_slot;
using sync_core::publish_latest;
using sync_core::take_latest;

std::unique_ptr<CountedItem> item(std::uint64_t v) { return std::make_unique<CountedItem>(v); }

TEST(LatestSlot, TakesOnlyTheNewestAndFreesTheSkippedOneOnThePublishingSide) {
    {
        auto [producer, consumer] = new_latest_slot<CountedItem>(8);
        EXPECT_EQ(take_latest(consumer), nullptr);
        publish_latest(producer, item(1));
        publish_latest(producer, item(2));  // frees value 1, which was never taken
        EXPECT_EQ(CountedItem::alive.load(), 1);
        CountedItem* got = take_latest(consumer);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->value, 2u);
        EXPECT_EQ(take_latest(consumer), nullptr);  // nothing new
        give_back(consumer, got);
        EXPECT_EQ(CountedItem::alive.load(), 1);  // back in the ring, not freed by the consumer
        publish_latest(producer, item(3));        // drains the ring: value 2 is freed here
        EXPECT_EQ(CountedItem::alive.load(), 1);
    }
    EXPECT_EQ(CountedItem::alive.load(), 0);  // the last handle frees value 3
}

TEST(LatestSlot, EveryUsedValueReachesTheProducerEvenThroughAFullRing) {
    // Requests below 4 get a ring of 4.
    auto [producer, consumer] = new_latest_slot<CountedItem>(1);
    std::vector<CountedItem*> taken;
    for (std::uint64_t v = 0; v < 5; ++v) {
        publish_latest(producer, item(v));
        taken.push_back(take_latest(consumer));
    }
    // Give all five back without a publication in between: the ring holds four, one is parked.
    for (CountedItem* value : taken) give_back(consumer, value);
    EXPECT_TRUE(consumer.has_pending());
    EXPECT_EQ(producer.state().backlog.load(), 1u);

    // Still nothing newer is handed out while the parked value cannot go back.
    publish_latest(producer, item(10));  // drains the four returned values
    EXPECT_EQ(CountedItem::alive.load(), 2);  // the parked value and the new one
    CountedItem* newest = take_latest(consumer);  // first returns the parked value, then takes
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->value, 10u);
    EXPECT_FALSE(consumer.has_pending());
    EXPECT_EQ(producer.state().backlog.load(), 0u);
    give_back(consumer, newest);
    publish_latest(producer, item(11));
    EXPECT_EQ(CountedItem::alive.load(), 1);
}

TEST(LatestSlot, ATakeWithAParkedValueAndAFullRingYieldsNothing) {
    auto [producer, consumer] = new_latest_slot<CountedItem>(4);
    std::vector<CountedItem*> taken;
    for (std::uint64_t v = 0; v < 5; ++v) {
        publish_latest(producer, item(v));
        taken.push_back(take_latest(consumer));
    }
    for (std::size_t i = 0; i < 4; ++i) give_back(consumer, taken[i]);  // ring full now
    give_back(consumer, taken[4]);                                     // parked
    // The producer publishes but its drain happens before the consumer parks anything new;
    // fill the ring again so the parked value still cannot go back.
    publish_latest(producer, item(20));
    for (std::uint64_t v = 0; v < 4; ++v) consumer.give_back(new CountedItem(100 + v));
    EXPECT_EQ(take_latest(consumer), nullptr);  // value 20 waits
    publish_latest(producer, item(21));          // frees the four and value 20
    CountedItem* got = take_latest(consumer);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->value, 21u);
    give_back(consumer, got);
}

TEST(LatestSlot, TheConsumerSideNeitherAllocatesNorFrees) {
    auto [producer, consumer] = new_latest_slot<CountedItem>(8);
    std::size_t allocations = 0, frees = 0;
    for (std::uint64_t v = 0; v < 100; ++v) {
        publish_latest(producer, item(v));
        test_support::AllocationCounter scope;
        CountedItem* got = take_latest(consumer);
        give_back(consumer, got);
        allocations += scope.allocations();
        frees += scope.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}

// A million publications against a consumer that takes and gives back as fast as it can:
// values arrive in increasing order and every one is freed exactly once.
TEST(LatestSlot, TwoThreadStressFreesEveryValueOnce) {
    constexpr std::uint64_t kItems = 1'000'000;
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> received{0};
    bool increasing = true;
    {
        auto [producer, consumer] = new_latest_slot<CountedItem>(8);
        std::thread audio([&, c = std::move(consumer)]() mutable {
            std::uint64_t last = 0;
            bool first = true;
            while (!done.load(std::memory_order_acquire)) {
                CountedItem* got = take_latest(c);
                if (got == nullptr) continue;
                increasing = increasing && (first || got->value > last);
                first = false;
                last = got->value;
                received.fetch_add(1, std::memory_order_release);
                give_back(c, got);
            }
        });
        for (std::uint64_t v = 0; v < kItems; ++v) publish_latest(producer, item(v));
        // On a loaded machine the consumer may not have run yet: let it take at least one value.
        while (received.load(std::memory_order_acquire) == 0) std::this_thread::yield();
        done.store(true, std::memory_order_release);
        audio.join();
    }
    EXPECT_TRUE(increasing);
    EXPECT_GT(received.load(), 0u);
    EXPECT_EQ(CountedItem::alive.load(), 0);
}

}  // namespace
