#pragma once

#include <cstddef>

namespace base_core::memory {

// Asks for the whole 2 MiB pages inside [data, data + bytes) to be backed by large pages: a
// long buffer written once, front to back, then costs a five-hundredth of the page faults.
// Only advice; the kernel may ignore it.
void advise_large_pages(const void* data, std::size_t bytes) noexcept;

// Hands the whole pages inside [data, data + bytes), which must hold only zeros, back to the
// system: they read as zeros again, without a page fault, and cost no memory until something
// is written to them. The partial pages at either end are left as they are. For memory of
// this process's own heap (anonymous and private); only advice.
void release_zero_pages(void* data, std::size_t bytes) noexcept;

}  // namespace base_core::memory
