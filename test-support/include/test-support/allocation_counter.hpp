#pragma once

#include <cstddef>

namespace test_support::allocation {

// Counts every global operator new/delete (and, outside sanitizer builds, every malloc-family
// call) made on the constructing thread while the counter lives, so a test can show that a
// real-time call allocates and frees nothing. Other threads are not counted. Linking this
// library replaces the global allocation functions of the whole program.
class AllocationCounter {
public:
    AllocationCounter() noexcept;
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    ~AllocationCounter();

    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;

private:
    std::size_t allocations_at_start_;
    std::size_t frees_at_start_;
};

// Whether malloc, calloc, realloc and free are counted too (false under the sanitizers,
// which own those functions).
bool counts_malloc_family() noexcept;

}  // namespace test_support::allocation

namespace test_support {
using allocation::AllocationCounter;
}  // namespace test_support
