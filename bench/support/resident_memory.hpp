#pragma once

#include <fstream>
#include <string>

namespace mq_bench {

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); -1 when it is not there.
inline double status_mib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return -1;
}

// Starts the process's high-water mark (VmHWM) again from what is resident now.
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace mq_bench
