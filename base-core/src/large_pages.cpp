#include "base-core/large_pages.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace base_core::memory {

namespace {

std::uintptr_t page_size() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 4096;
}

// Whether the page at `at`, already read, holds memory of its own. The kernel's page map marks
// a page mapped only here "exclusive"; the shared zero page never is. Unknown (no page map to
// read, as in some sandboxes) counts as shared, which is what almost every kernel does.
bool holds_its_own_page(std::uintptr_t at, std::uintptr_t page) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint64_t entry = 0;
    const auto offset = static_cast<off_t>(at / page * sizeof entry);
    const bool read = ::pread(fd, &entry, sizeof entry, offset) == static_cast<ssize_t>(sizeof entry);
    ::close(fd);
    constexpr std::uint64_t present = std::uint64_t{1} << 63, exclusive = std::uint64_t{1} << 56;
    return read && (entry & present) && (entry & exclusive);
}

}  // namespace

void release_zero_pages(void* data, std::size_t bytes) noexcept {
    const std::uintptr_t page = page_size();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last <= first) return;
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return;
    // A read maps the system's shared zero page in each: later readers (the audio thread among
    // them) find the page there instead of taking a fault, and it still costs no memory. Some
    // kernels give a read fault a fresh page instead; there reading would take back all that
    // was released, so the pages stay unmapped until something touches them.
    (void)*reinterpret_cast<const volatile char*>(first);
    if (holds_its_own_page(first, page)) {
        ::madvise(reinterpret_cast<void*>(first), page, MADV_DONTNEED);
        return;
    }
    for (std::uintptr_t at = first + page; at < last; at += page) (void)*reinterpret_cast<const volatile char*>(at);
}

bool reads_share_the_zero_page() noexcept {
    const std::uintptr_t page = page_size();
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return true;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    (void)*reinterpret_cast<const volatile char*>(at);
    const bool own = holds_its_own_page(at, page);
    ::munmap(p, page);
    return !own;
}

}  // namespace base_core::memory
