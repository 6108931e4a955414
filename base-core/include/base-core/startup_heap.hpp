#pragma once

#include <cstddef>

namespace base_core::memory {

// Makes the next `bytes` of the main thread's heap one stretch that the kernel may back with
// large pages. Opening a window touches tens of megabytes of heap (the GL driver's shader and
// first draw, the first frame's text and layout) page by page, and on a virtual machine each
// small page first touched costs tens of microseconds; a large page costs about as much as one
// small one. Only advice: where large pages are off, or the allocator is not the system's, the
// heap is merely a little larger. Pages not touched cost no memory. Call once, from the main
// thread, before the work it is meant for.
void prepare_heap_in_large_pages(std::size_t bytes) noexcept;

}  // namespace base_core::memory
