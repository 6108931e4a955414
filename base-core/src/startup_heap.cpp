#include "base-core/startup_heap.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace base_core::memory {

void prepare_heap_in_large_pages(std::size_t bytes) noexcept {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const auto page = static_cast<std::uintptr_t>(page_size > 0 ? page_size : 4096);
    // The allocator maps a block this large on its own; once such a block is freed it serves
    // blocks up to that size from the heap (its own adaptive rule, capped at 32 MiB on 64-bit
    // systems), so the stretch below comes from the heap's top in one piece. Freeing it gives
    // it back to the top, where the heap's next allocations are carved from in order.
    // (The compiler must not drop an allocation that is freed unused: that is its whole point.)
    const auto kept = [](void* p) {
        asm volatile("" : : "r"(p) : "memory");
        return p;
    };
    std::free(kept(std::malloc(bytes + 2 * page)));
    void* stretch = kept(std::malloc(bytes));
    if (!stretch) return;
    // Only the allocator's own headers at either end have been written: the pages between are
    // untouched, so their first touch may take a large page.
    const auto begin = (reinterpret_cast<std::uintptr_t>(stretch) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(stretch) + bytes) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(stretch);
#else
    (void)bytes;
#endif
}

}  // namespace base_core::memory
