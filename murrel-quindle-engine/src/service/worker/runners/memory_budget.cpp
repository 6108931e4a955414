/*
 * Works out how many decoded bytes a job may take and words the refusal when a file needs more.
 */
#include "memory_budget.hpp"

#include <cmath>
#include <cstdio>

#include "base-core/available_memory.hpp"
#include "base-core/os_error_text.hpp"

namespace murrel_quindle_engine::service::worker::runners {

std::string size_text(std::uint64_t bytes) {
    constexpr double mib = 1024.0 * 1024.0;
    char text[32];
    if (bytes >= 1024 * 1024 * 1024ull) std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024 * mib));
    else std::snprintf(text, sizeof text, "%.0f MiB", std::ceil(static_cast<double>(bytes) / mib));
    return text;
}

std::uint64_t memory_budget_of(std::optional<std::uint64_t> available, double share, std::uint64_t replaced) {
    if (!available) return UINT64_MAX;
    // The sum stops at UINT64_MAX instead of wrapping round to a tiny budget.
    const std::uint64_t free = replaced > UINT64_MAX - *available ? UINT64_MAX : *available + replaced;
    // With 4 GiB available, 2 GiB replaced and a share of 2, the budget is 3 GiB. A share above 1
    // also keeps the quotient within the cast's range when the sum is at its limit.
    return static_cast<std::uint64_t>(static_cast<double>(free) / share);
}

std::uint64_t memory_budget(std::optional<std::uint64_t> given, double share, std::uint64_t replaced) {
    // A given budget is used as it stands, without applying `share` or `replaced`.
    if (given) return *given;
    return memory_budget_of(base_core::memory::available_memory_bytes(), share, replaced);
}

std::string not_enough_memory_text(const std::filesystem::path& path, std::uint64_t need, const std::string& detail,
                                   std::uint64_t budget) {
    return "Not enough memory to open " + base_core::file::quoted_path(path) + ": it would take " + size_text(need) +
           " once decoded" + detail + ", more than the " + size_text(budget) + " it may use";
}

std::string not_enough_memory_text(const std::filesystem::path& path, std::uint64_t budget) {
    return "Not enough memory to open " + base_core::file::quoted_path(path) + ": it would take more than the " +
           size_text(budget) + " it may use once decoded";
}

}  // namespace murrel_quindle_engine::service::worker::runners
