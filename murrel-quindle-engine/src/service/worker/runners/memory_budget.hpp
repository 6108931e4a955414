#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// How much of the memory a job that decodes audio may take, and the refusal when it would take more.
namespace murrel_quindle_engine::service::worker::runners {

// "512 MiB", "2.4 GiB".
std::string size_text(std::uint64_t bytes);

// `given` when the job carries one; else the memory available now, with what the open lets go
// of (`replaced`), divided by `share` (the job's peak over what it decodes), or no limit when
// that cannot be read.
std::uint64_t memory_budget(std::optional<std::uint64_t> given, double share, std::uint64_t replaced = 0);
// The same from a reading of the available memory.
std::uint64_t memory_budget_of(std::optional<std::uint64_t> available, double share, std::uint64_t replaced);

// "Not enough memory to open "<path>": it would take 2.4 GiB once decoded<detail>, more than
// the 1.0 GiB it may use". `detail` may name the largest part (" (… alone 1.2 GiB)").
std::string not_enough_memory_text(const std::filesystem::path& path, std::uint64_t need, const std::string& detail,
                                   std::uint64_t budget);
// The same for a file whose decode outgrew the budget, what it would take in all unknown:
// "Not enough memory to open "<path>": it would take more than the 1.0 GiB it may use once decoded".
std::string not_enough_memory_text(const std::filesystem::path& path, std::uint64_t budget);

}  // namespace murrel_quindle_engine::service::worker::runners
