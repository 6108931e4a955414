/*
 * Tests AllocationCounter on real traffic from new, the standard containers, a second thread and
 * the malloc family. Exact counts are expected where the test controls each call, and bounds where
 * the library decides how often it allocates.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test-support/allocation_counter.hpp"

namespace {

using test_support::AllocationCounter;

TEST(AllocationCounter, CountsNewAndDeleteInsideTheScopeOnly) {
    auto before = std::make_unique<int>(1);
    AllocationCounter scope;
    EXPECT_EQ(scope.allocations(), 0u);
    {
        std::vector<int> grown;
        for (int i = 0; i < 100; ++i) grown.push_back(i);
        auto aligned = std::make_unique<std::max_align_t[]>(4);
    }
    // Allocated before the scope but freed inside it, which is the one extra free expected below;
    // the inner block has already returned its own memory.
    before.reset();
    EXPECT_GE(scope.allocations(), 2u);
    EXPECT_EQ(scope.frees(), scope.allocations() + 1);
}

TEST(AllocationCounter, OtherThreadsAndClosedScopesAreNotCounted) {
    AllocationCounter scope;
    // The thread object itself allocates on this thread; only the worker's own traffic is checked.
    std::size_t worker_seen = 1;
    std::thread worker([&] {
        // Strings of 100 characters need heap memory, yet they are made before the inner counter
        // and must not show in it.
        std::vector<std::string> strings(50, std::string(100, 'x'));
        AllocationCounter inner;
        worker_seen = inner.allocations();
    });
    const auto started = scope.allocations();
    worker.join();
    EXPECT_EQ(worker_seen, 0u);
    EXPECT_LE(scope.allocations(), started + 1);

    std::size_t after_close = 0;
    {
        AllocationCounter nested;
        after_close = nested.allocations();
    }
    auto later = std::make_unique<int>(2);
    EXPECT_EQ(after_close, 0u);
    EXPECT_GE(scope.allocations(), started + 1);  // the outer scope is still counting
}

TEST(AllocationCounter, CountsTheMallocFamilyOutsideSanitizers) {
    if (!test_support::allocation::counts_malloc_family()) GTEST_SKIP() << "sanitizers own malloc";
    AllocationCounter scope;
    void* p = std::malloc(64);
    // Adds one to both counts, so malloc, realloc and free give two of each.
    p = std::realloc(p, 4096);
    std::free(p);
    EXPECT_EQ(scope.allocations(), 2u);
    EXPECT_EQ(scope.frees(), 2u);
}

}  // namespace
