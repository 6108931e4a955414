#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "test-support/allocation_counter.hpp"

namespace {

using test_support::AllocationCounter;

TEST(AllocationCounter, CountsAllocationsAndFreesOfThisThreadOnly) {
    AllocationCounter counter;
    EXPECT_EQ(counter.allocations(), 0u);
    {
        std::vector<int> v(100);
        auto p = std::make_unique<double>(1.0);
        EXPECT_EQ(counter.allocations(), 2u);
    }
    EXPECT_EQ(counter.frees(), 2u);
    std::vector<int> reused;
    reused.reserve(8);
    const std::size_t before = counter.allocations();
    for (int i = 0; i < 8; ++i) reused.push_back(i);
    EXPECT_EQ(counter.allocations(), before);  // growth within capacity is free
}

TEST(AllocationCounter, OtherThreadsAndCountersOutsideTheScopeAreNotCounted) {
    std::size_t counted = 99;
    {
        AllocationCounter counter;
        std::thread([] {
            for (int i = 0; i < 100; ++i) auto p = std::make_unique<int[]>(10);
        }).join();
        counted = counter.allocations();
    }
    EXPECT_LE(counted, 1u);  // at most the thread's start record, made here
    auto outside = std::make_unique<int>(3);
    EXPECT_EQ(*outside, 3);
}

}  // namespace
