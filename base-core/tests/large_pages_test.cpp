#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "base-core/large_pages.hpp"

namespace {

using base_core::memory::release_zero_pages;

// Anonymous private memory of whole pages, as the heap hands out for large blocks.
struct Pages {
    explicit Pages(std::size_t count) : bytes(count * page) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~Pages() {
        if (data) ::munmap(data, bytes);
    }
    static inline const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t bytes;
    unsigned char* data = nullptr;
};

// This process's resident pages (the shared zero page is not counted).
long resident_pages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
}

long minor_faults() {
    rusage use{};
    ::getrusage(RUSAGE_THREAD, &use);
    return use.ru_minflt;
}

// A buffer need not start on a page (the heap, or a sanitizer's heap, puts its own header
// first): whatever the start and length, only bytes inside the zeroed range are released, and
// everything around it, on the partial pages at both ends too, keeps its value.
TEST(ReleaseZeroPages, KeepsEveryByteOutsideTheZeroedRangeWhateverItsAlignment) {
    const std::size_t page = Pages::page;
    for (const std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{16}, page / 2, page - 4}) {
        for (const std::size_t length : {page / 2, page, page + 8, 3 * page, 5 * page + page / 3}) {
            Pages pages(8);
            ASSERT_TRUE(pages.data);
            std::memset(pages.data, 0x5a, pages.bytes);
            unsigned char* from = pages.data + page + offset;
            std::memset(from, 0, length);
            release_zero_pages(from, length);
            for (std::size_t i = 0; i < pages.bytes; ++i) {
                const bool inside = i >= page + offset && i < page + offset + length;
                ASSERT_EQ(pages.data[i], inside ? 0 : 0x5a) << "offset " << offset << ", length " << length << ", byte " << i;
            }
        }
    }
}

// Released pages cost nothing, on a kernel that gives a read fault a fresh page too, and where
// reads map the shared zero page they read without a fault each (the audio thread reads silence
// from them); written again, they hold what was written.
TEST(ReleaseZeroPages, ReleasedPagesReadAsZerosWithoutAFaultAndTakeWritesAgain) {
    constexpr std::size_t count = 256;
    Pages pages(count);
    ASSERT_TRUE(pages.data);
    std::memset(pages.data, 0, pages.bytes);
    const long written = resident_pages();
    release_zero_pages(pages.data, pages.bytes);
    EXPECT_LT(resident_pages(), written - static_cast<long>(count / 2)) << "released pages still hold memory";
    const bool shared_zero_page = base_core::memory::reads_share_the_zero_page();
    const long before = minor_faults();
    unsigned sum = 0;
    for (std::size_t i = 0; i < pages.bytes; i += 64) sum += *static_cast<volatile unsigned char*>(pages.data + i);
    EXPECT_EQ(sum, 0u);
    if (shared_zero_page) {
        EXPECT_LT(minor_faults() - before, static_cast<long>(count / 16)) << "reading released pages faulted";
    }
    pages.data[3 * Pages::page + 5] = 7;
    EXPECT_EQ(pages.data[3 * Pages::page + 5], 7);
    EXPECT_EQ(pages.data[3 * Pages::page + 4], 0);
}

}  // namespace
