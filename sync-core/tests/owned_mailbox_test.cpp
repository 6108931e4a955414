/*
 * Exercises a mailbox that passes heap values from a producer to a consumer, which leases only the
 * newest. A lease holds a slot; releasing it parks the value there, and the producer frees value
 * and slot on its next publish or explicit reclaim. CountedItem's live count shows when values are
 * freed, and the claimed marks show how many slots are in use. The closing tests check that
 * leasing stays off the allocator and that nothing leaks when two threads race.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "counted_item.hpp"
#include "sync-core/channel/owned/mailbox.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using sync_core::lease_newest;
using sync_core::MailboxLease;
using sync_core::new_owned_mailbox;
using sync_core::reclaim_returned;

std::unique_ptr<CountedItem> item(std::uint64_t v) { return std::make_unique<CountedItem>(v); }

std::size_t claimed_slots(const sync_core::MailboxProducer<CountedItem>& producer) {
    std::size_t n = 0;
    for (const auto& slot : producer.state().slots) n += slot.claimed.load();
    return n;
}

TEST(OwnedMailbox, SlotCountFollowsTheRequest) {
    // Zero gives 8 slots; 1, 3 and 64 are taken as asked, and 65 is cut to 64.
    const std::array<std::pair<std::uint64_t, std::size_t>, 5> cases{{{0, 8}, {1, 1}, {3, 3}, {64, 64}, {65, 64}}};
    for (const auto& [requested, slots] : cases) {
        auto [producer, consumer] = new_owned_mailbox<CountedItem>(requested);
        EXPECT_EQ(producer.state().slots.size(), slots) << requested;
    }
}

TEST(OwnedMailbox, LeasingWithNothingPublishedLeavesEverySlotFree) {
    auto [producer, consumer] = new_owned_mailbox<CountedItem>(3);
    EXPECT_FALSE(lease_newest(consumer).has_value());
    EXPECT_EQ(claimed_slots(producer), 0u);
}

TEST(OwnedMailbox, ReleasedLeasesKeepTheirSlotsUntilThePublisherReclaimsThem) {
    auto [producer, consumer] = new_owned_mailbox<CountedItem>(3);
    std::vector<MailboxLease<CountedItem>> leases;
    for (std::uint64_t v = 0; v < 3; ++v) {
        ASSERT_TRUE(producer.publish(item(v)).has_value());
        std::optional<MailboxLease<CountedItem>> lease = lease_newest(consumer);
        ASSERT_TRUE(lease.has_value());
        EXPECT_EQ(lease->value().value, v);
        // No slot is given back during the loop, so value v lands in slot v; for v = 2 the mask is
        // 4.
        EXPECT_EQ(lease->index(), v);
        EXPECT_EQ(lease->mask(), std::uint64_t{1} << v);
        leases.push_back(std::move(*lease));
    }
    for (auto& lease : leases) sync_core::release_lease(lease);
    EXPECT_EQ(claimed_slots(producer), 3u);
    EXPECT_EQ(CountedItem::alive.load(), 3);  // parked, not freed by the consumer

    ASSERT_TRUE(producer.publish(item(3)).has_value());  // reclaims the three parked values first
    // The new value is unread and takes no slot; only a lease does.
    EXPECT_EQ(claimed_slots(producer), 0u);
    EXPECT_EQ(CountedItem::alive.load(), 1);

    auto a = lease_newest(consumer);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->value().value, 3u);
    EXPECT_FALSE(lease_newest(consumer).has_value());  // nothing newer
    a.reset();                                          // dropping releases
    EXPECT_EQ(reclaim_returned(producer), 1u);
    EXPECT_EQ(CountedItem::alive.load(), 0);
}

TEST(OwnedMailbox, AFullLeaseTableYieldsNothingUntilTheNextPublish) {
    auto [producer, consumer] = new_owned_mailbox<CountedItem>(3);
    std::vector<MailboxLease<CountedItem>> held;
    for (std::uint64_t v = 0; v < 3; ++v) {
        ASSERT_TRUE(producer.publish(item(v)).has_value());
        // Moves the lease out of the temporary optional, so it is not released at the end of the
        // statement.
        held.push_back(*lease_newest(consumer));
    }
    ASSERT_TRUE(producer.publish(item(9)).has_value());
    EXPECT_FALSE(lease_newest(consumer).has_value());  // all three slots are leased
    held.clear();
    EXPECT_FALSE(lease_newest(consumer).has_value());  // released, but not reclaimed yet
    EXPECT_EQ(reclaim_returned(producer), 3u);
    // The failed attempts did not use up value 9; it stayed published and is leased once slots are
    // free.
    auto lease = lease_newest(consumer);
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->value().value, 9u);
}

TEST(OwnedMailbox, PublishingAfterTheConsumerIsGoneFailsAndFreesTheValue) {
    auto [producer, consumer] = new_owned_mailbox<CountedItem>(3);
    ASSERT_TRUE(producer.publish(item(1)).has_value());
    { auto gone = std::move(consumer); }
    // A refused publish destroys the value it was handed, so only value 1 still counts below.
    EXPECT_FALSE(producer.publish(item(2)).has_value());
    EXPECT_EQ(CountedItem::alive.load(), 1);  // the unread value 1 lives until the record goes
}

TEST(OwnedMailbox, ALeaseOutlivingTheHandlesFreesEverythingWithTheRecord) {
    // Declared outside the block so that it outlives both handles and holds the last reference to
    // the record.
    std::optional<MailboxLease<CountedItem>> lease;
    {
        auto [producer, consumer] = new_owned_mailbox<CountedItem>(2);
        ASSERT_TRUE(producer.publish(item(1)).has_value());
        lease = lease_newest(consumer);
        ASSERT_TRUE(producer.publish(item(2)).has_value());
    }
    EXPECT_EQ(lease->value().value, 1u);
    // Value 1 is leased and value 2 was never read; dropping the lease frees both.
    EXPECT_EQ(CountedItem::alive.load(), 2);
    lease.reset();
    EXPECT_EQ(CountedItem::alive.load(), 0);
}

TEST(OwnedMailboxDeathTest, ReadingAMovedFromLeaseIsAFault) {
    auto [producer, consumer] = new_owned_mailbox<CountedItem>(2);
    ASSERT_TRUE(producer.publish(item(1)).has_value());
    auto lease = lease_newest(consumer);
    MailboxLease<CountedItem> taken = std::move(*lease);
    // The optional still holds its lease, only an emptied one, so the call reaches the fault
    // handler. The abort happens in the death test's child process, whose stderr must match this
    // text.
    EXPECT_DEATH((void)lease->value(), "active lease value");
}

TEST(OwnedMailbox, TheConsumerSideNeitherAllocatesNorFrees) {
    auto [producer, consumer] = new_owned_mailbox<CountedItem>(3);
    std::size_t allocations = 0, frees = 0;
    for (std::uint64_t v = 0; v < 100; ++v) {
        ASSERT_TRUE(producer.publish(item(v)).has_value());
        // Starts after the publish, which allocates and reclaims the value of the round before, so
        // only the consumer's calls are counted.
        test_support::AllocationCounter scope;
        {
            // The inner block releases the lease before the counters are read, so the release is
            // measured too.
            auto lease = lease_newest(consumer);
            ASSERT_TRUE(lease.has_value());
        }
        allocations += scope.allocations();
        frees += scope.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}

// A million publications against a consumer that leases, holds a few leases at a time and
// releases them out of order: values arrive increasing and each is freed once.
TEST(OwnedMailbox, TwoThreadStressFreesEveryValueOnce) {
    constexpr std::uint64_t kItems = 1'000'000;
    std::atomic<bool> done{false};
    // A plain bool is enough: the consumer thread alone writes it, and it is read only after the
    // join.
    bool increasing = true;
    std::atomic<std::uint64_t> received{0};
    {
        auto [producer, consumer] = new_owned_mailbox<CountedItem>(3);
        std::thread audio([&, c = std::move(consumer)]() mutable {
            // Two kept leases plus the one being read make at most three, the number of slots.
            std::array<std::optional<MailboxLease<CountedItem>>, 2> held;
            std::uint64_t last = 0, turn = 0;
            bool first = true;
            while (!done.load(std::memory_order_acquire)) {
                auto lease = lease_newest(c);
                if (!lease) continue;
                const std::uint64_t v = lease->value().value;
                // Gaps are allowed, since newer values replace unread ones; a repeat or a step
                // back is not.
                increasing = increasing && (first || v > last);
                first = false;
                last = v;
                received.fetch_add(1, std::memory_order_release);
                held[turn++ % held.size()] = std::move(lease);  // releases the older one held there
            }
        });
        for (std::uint64_t v = 0; v < kItems; ++v) {
            if (!producer.publish(item(v)).has_value()) break;
        }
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
