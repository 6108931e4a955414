#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test-support/allocation_counter.hpp"

namespace {

using test_support::CountingScope;

TEST(AllocationCounter, CountsNewAndDeleteInsideTheScopeOnly) {
    auto before = std::make_unique<int>(1);
    CountingScope scope;
    EXPECT_EQ(scope.counts().allocations, 0u);
    {
        std::vector<int> grown;
        for (int i = 0; i < 100; ++i) grown.push_back(i);
        auto aligned = std::make_unique<std::max_align_t[]>(4);
    }
    before.reset();
    const auto counts = scope.counts();
    EXPECT_GE(counts.allocations, 2u);
    EXPECT_EQ(counts.frees, counts.allocations + 1);
}

TEST(AllocationCounter, OtherThreadsAndClosedScopesAreNotCounted) {
    CountingScope scope;
    // The thread object itself allocates on this thread; only the worker's own traffic is checked.
    std::uint64_t worker_seen = 1;
    std::thread worker([&] {
        std::vector<std::string> strings(50, std::string(100, 'x'));
        CountingScope inner;
        worker_seen = inner.counts().allocations;
    });
    const auto started = scope.counts().allocations;
    worker.join();
    EXPECT_EQ(worker_seen, 0u);
    EXPECT_LE(scope.counts().allocations, started + 1);

    std::uint64_t after_close = 0;
    {
        CountingScope nested;
        after_close = nested.counts().allocations;
    }
    auto later = std::make_unique<int>(2);
    EXPECT_EQ(after_close, 0u);
    EXPECT_GE(scope.counts().allocations, started + 1);  // the outer scope is still counting
}

TEST(AllocationCounter, CountsTheMallocFamilyOutsideSanitizers) {
    if (!test_support::allocation::counts_malloc_family()) GTEST_SKIP() << "sanitizers own malloc";
    CountingScope scope;
    void* p = std::malloc(64);
    p = std::realloc(p, 4096);
    std::free(p);
    const auto counts = scope.counts();
    EXPECT_EQ(counts.allocations, 2u);
    EXPECT_EQ(counts.frees, 2u);
}

}  // namespace
