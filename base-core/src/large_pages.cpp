#include "base-core/large_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace base_core::memory {

void advise_large_pages(const void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + bytes;
    const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    if (end < first + kLarge) return;
    (void)::madvise(reinterpret_cast<void*>(first), (end - first) & ~(kLarge - 1), MADV_HUGEPAGE);
}

}  // namespace base_core::memory
