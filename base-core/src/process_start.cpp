/*
 * Reports wall-clock time, the start time of this process, and the processor time and page faults
 * it has used so far. Apart from epoch_ms, each gives -1 when the system does not supply the
 * figure.
 */
#include "base-core/process_start.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace base_core::process {

long long epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long long start_epoch_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself hold spaces or
    // parentheses; only the last ')' surely ends it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips the ") " so that reading starts at field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            timespec boot{};
            if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1;
            const long ticks = ::sysconf(_SC_CLK_TCK);
            // Field 22 is the start time in clock ticks since boot: at 100 ticks a second, 250
            // ticks are 2500 ms.
            const long long started_ms = std::stoll(field) * 1000 / (ticks > 0 ? ticks : 100);
            const long long boot_ms = static_cast<long long>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
            // Time since boot minus start since boot is the age of the process; taking it from the
            // present gives the start on the wall clock.
            return epoch_ms() - (boot_ms - started_ms);
        }
    return -1;
}

double cpu_ms() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long page_faults() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_minflt + usage.ru_majflt;
}

}  // namespace base_core::process
