#pragma once

#include <cstddef>

namespace base_core::memory {

// Hands the whole pages inside [data, data + bytes), which must hold only zeros, back to the
// system: they read as zeros again and cost no memory until something is written to them.
// Where the kernel maps its shared zero page on a read, they are read once here so that later
// readers take no page fault; where a read would take a fresh page, they are left unmapped.
// The partial pages at either end are left as they are. For memory of this process's own heap
// (anonymous and private); only advice.
void release_zero_pages(void* data, std::size_t bytes) noexcept;

// Whether reading untouched memory of this process maps the kernel's shared zero page (most
// kernels) rather than a fresh page of its own.
bool reads_share_the_zero_page() noexcept;

}  // namespace base_core::memory
