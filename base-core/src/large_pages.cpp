#include "base-core/large_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace base_core::memory {

void release_zero_pages(void* data, std::size_t bytes) noexcept {
    const long size = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = size > 0 ? static_cast<std::uintptr_t>(size) : 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last <= first) return;
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return;
    // A read maps the system's shared zero page in each: later readers (the audio thread among
    // them) find the page there instead of taking a fault, and it still costs no memory.
    for (std::uintptr_t at = first; at < last; at += page) (void)*reinterpret_cast<const volatile char*>(at);
}

}  // namespace base_core::memory
