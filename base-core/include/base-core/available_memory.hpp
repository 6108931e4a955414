#pragma once

#include <cstdint>
#include <optional>

namespace base_core::memory {

// The memory the system could give this process now without swapping (its own estimate of
// free and reclaimable memory); none when it does not say.
std::optional<std::uint64_t> available_memory_bytes();

}  // namespace base_core::memory
