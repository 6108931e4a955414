#pragma once

#include <cstdint>

namespace test_support::allocation {

// Allocations and frees seen on one thread while a scope was open.
struct AllocationCounts {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
};

// Counts every global operator new/delete (and, outside sanitizer builds, every malloc-family
// call) made on the constructing thread until the scope ends. Other threads are not counted.
// Linking this library replaces the global allocation functions of the program.
class CountingScope {
public:
    CountingScope() noexcept;
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    ~CountingScope();

    AllocationCounts counts() const noexcept;

private:
    AllocationCounts before_;
    bool outer_active_ = false;
};

// Whether malloc, calloc, realloc and free are counted too (false under the sanitizers,
// which own those functions).
bool counts_malloc_family() noexcept;

}  // namespace test_support::allocation

namespace test_support {
using allocation::AllocationCounts;
using allocation::CountingScope;
}  // namespace test_support
