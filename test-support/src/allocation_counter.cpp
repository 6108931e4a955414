#include "test-support/allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace test_support {
namespace {

// Per thread, so that work of other threads (test runner, pools) is not counted.
thread_local std::size_t allocations_made = 0;
thread_local std::size_t frees_made = 0;
thread_local int live_counters = 0;

void* allocate(std::size_t size, std::size_t alignment) {
    if (live_counters > 0) ++allocations_made;
    if (size == 0) size = 1;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    if (live_counters > 0) ++frees_made;
    std::free(p);
}

}  // namespace

AllocationCounter::AllocationCounter() noexcept
    : allocations_at_start_(allocations_made), frees_at_start_(frees_made) {
    ++live_counters;
}

AllocationCounter::~AllocationCounter() { --live_counters; }

std::size_t AllocationCounter::allocations() const noexcept { return allocations_made - allocations_at_start_; }
std::size_t AllocationCounter::frees() const noexcept { return frees_made - frees_at_start_; }

}  // namespace test_support

using test_support::allocate;
using test_support::release;

void* operator new(std::size_t size) {
    if (void* p = allocate(size, alignof(std::max_align_t))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocate(size, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
