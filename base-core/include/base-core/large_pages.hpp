#pragma once

#include <cstddef>

namespace base_core::memory {

// Hands the whole pages inside [data, data + bytes), which must hold only zeros, back to the
// system: they read as zeros again, without a page fault, and cost no memory until something
// is written to them. The partial pages at either end are left as they are. For memory of
// this process's own heap (anonymous and private); only advice.
void release_zero_pages(void* data, std::size_t bytes) noexcept;

}  // namespace base_core::memory
