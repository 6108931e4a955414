#pragma once

#include <cstddef>

// Counts heap allocations and frees made on the calling thread while a counter is alive, so a
// test can show that a real-time call allocates nothing. Linking test_support replaces the
// global operator new and delete of the whole test program.
namespace test_support {

class AllocationCounter {
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;

private:
    std::size_t allocations_at_start_;
    std::size_t frees_at_start_;
};

}  // namespace test_support
