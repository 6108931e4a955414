/*
 * Reads key, number and unit from /proc/meminfo until the MemAvailable entry, and gives no value
 * if it never finds one.
 */
#include "base-core/available_memory.hpp"

#include <fstream>
#include <string>

namespace base_core::memory {

std::optional<std::uint64_t> available_memory_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

}  // namespace base_core::memory
