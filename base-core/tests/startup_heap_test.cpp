#include "base-core/startup_heap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

#if !(defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__))
// The advice flags ("hg" is large pages asked for) of the mapping that holds `at`, or "".
std::string flags_of_mapping_holding(std::uintptr_t at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.starts_with("VmFlags:")) return line;
    }
    return {};
}
#endif

TEST(StartupHeap, TheNextAllocationsLandInAStretchAdvisedForLargePages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "only the system allocator's heap is prepared";
#else
    base_core::memory::prepare_heap_in_large_pages(std::size_t{8} << 20);
    // Blocks of the sizes a window's start-up asks for come from the stretch once the blocks
    // freed earlier are used up (a few thousand small ones are more than this test has freed).
    for (const std::size_t size : {std::size_t{48}, std::size_t{4000}, std::size_t{100000}}) {
        std::vector<void*> blocks;
        for (std::size_t bytes = 0; bytes < (std::size_t{1} << 20); bytes += size) blocks.push_back(std::malloc(size));
        const auto last = reinterpret_cast<std::uintptr_t>(blocks.back());
        for (void* block : blocks) std::free(block);
        const std::string flags = flags_of_mapping_holding(last + size / 2);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << size << " bytes: " << flags;
    }
#endif
}

}  // namespace
