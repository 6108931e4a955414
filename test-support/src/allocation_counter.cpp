/*
 * Replaces the global operator new and delete, and outside sanitizer builds malloc, calloc,
 * realloc and free, so that allocations can be counted per thread. Each replacement first updates
 * the calling thread's totals, which move only while that thread has a live AllocationCounter, and
 * then hands the request to the underlying allocator. A counter remembers the totals at its
 * construction and reports the difference, so counters can nest without resetting anything. It
 * must be created, read and destroyed on one thread, since all three steps use that thread's
 * totals.
 */
#include "test-support/allocation_counter.hpp"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own malloc family, so here just the C++ operators are replaced.
#define MQ_COUNT_MALLOC 0
#else
#define MQ_COUNT_MALLOC 1
#endif

#if MQ_COUNT_MALLOC
extern "C" {
// The C library's own entry points. Calling malloc from the replacement malloc below would recurse
// without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}
#endif

namespace test_support::allocation {
namespace {

// Plain thread-local words: reading them allocates nothing, even on a thread's first call.
struct ThreadCounts {
    // A count rather than a flag, so that closing an inner counter leaves the outer one counting.
    int live_counters;
    std::size_t allocations;
    std::size_t frees;
};
// With initial-exec the variable sits at a fixed offset from the thread pointer. A lazily set up
// thread-local block could itself call malloc and re-enter the code that is counting.
__attribute__((tls_model("initial-exec"))) thread_local ThreadCounts counts_here{0, 0, 0};

inline void note_allocation() noexcept {
    // Callers note the request before making it, so a failed allocation counts too.
    if (counts_here.live_counters > 0) ++counts_here.allocations;
}
inline void note_free(void* pointer) noexcept {
    // Freeing null releases nothing and is not counted.
    if (pointer != nullptr && counts_here.live_counters > 0) ++counts_here.frees;
}

void* raw_allocate(std::size_t size) noexcept {
#if MQ_COUNT_MALLOC
    // Goes past the replaced malloc, or one new would count twice. A size of 0 becomes 1 because
    // malloc(0) may return null, which counted_new would take for failure.
    return __libc_malloc(size == 0 ? 1 : size);
#else
    return std::malloc(size == 0 ? 1 : size);
#endif
}

void* raw_allocate_aligned(std::size_t size, std::size_t alignment) noexcept {
    // posix_memalign rejects alignments below the size of a pointer: on a 64-bit platform a
    // request for 4 is raised to 8.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
#if MQ_COUNT_MALLOC
    return __libc_memalign(alignment, size == 0 ? 1 : size);
#else
    void* pointer = nullptr;
    // Failure is reported by the return code, so it is turned into null here to match the other
    // branch.
    return posix_memalign(&pointer, alignment, size == 0 ? 1 : size) == 0 ? pointer : nullptr;
#endif
}

// One function serves plain and aligned blocks, as both kinds are released by the same free.
void raw_free(void* pointer) noexcept {
#if MQ_COUNT_MALLOC
    __libc_free(pointer);
#else
    std::free(pointer);
#endif
}

void* counted_new(std::size_t size) {
    note_allocation();
    void* pointer = raw_allocate(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* counted_new_aligned(std::size_t size, std::align_val_t alignment) {
    note_allocation();
    void* pointer = raw_allocate_aligned(size, static_cast<std::size_t>(alignment));
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void counted_delete(void* pointer) noexcept {
    note_free(pointer);
    raw_free(pointer);
}

}  // namespace

AllocationCounter::AllocationCounter() noexcept
    : allocations_at_start_(counts_here.allocations), frees_at_start_(counts_here.frees) {
    ++counts_here.live_counters;
}

AllocationCounter::~AllocationCounter() { --counts_here.live_counters; }

std::size_t AllocationCounter::allocations() const noexcept {
    // Totals only grow, so the unsigned difference cannot wrap on the counter's own thread: 7 at
    // the start and 9 now gives 2.
    return counts_here.allocations - allocations_at_start_;
}
// Can exceed allocations(), as blocks made before the counter began may be freed during its life.
std::size_t AllocationCounter::frees() const noexcept { return counts_here.frees - frees_at_start_; }

bool counts_malloc_family() noexcept { return MQ_COUNT_MALLOC != 0; }

}  // namespace test_support::allocation

using test_support::allocation::counted_delete;
using test_support::allocation::counted_new;
using test_support::allocation::counted_new_aligned;

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms share the throwing path, so they count alike, and turn its bad_alloc into
    // null.
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return counted_new_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return counted_new_aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return counted_new_aligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return counted_new_aligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// All delete forms end in counted_delete; size and alignment are dropped because the pointer is
// enough to free the block.
void operator delete(void* pointer) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { counted_delete(pointer); }

#if MQ_COUNT_MALLOC
// The C allocation functions of the program, so that a malloc hidden in a library counts too.
extern "C" {
void* malloc(std::size_t size) {
    test_support::allocation::note_allocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    test_support::allocation::note_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    // Counts as one allocation plus, for a non-null pointer, one free, even if the block is
    // resized in place.
    test_support::allocation::note_allocation();
    test_support::allocation::note_free(pointer);
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    test_support::allocation::note_free(pointer);
    __libc_free(pointer);
}
}
#endif
