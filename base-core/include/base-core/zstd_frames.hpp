#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace base_core::zstd {

// A frame in one of the formats of zstd's early versions (before 0.8), told by its first four
// bytes. The decoder still takes them, and its code for them does unsound pointer arithmetic
// on crafted frames; nothing this program reads was ever written in them.
inline bool legacy_frame(const void* first_four_bytes) noexcept {
    std::uint32_t magic = 0;
    std::memcpy(&magic, first_four_bytes, sizeof magic);  // little-endian on every target
    return magic == 0x1EB52FFDu || (magic >= 0xFD2FB522u && magic <= 0xFD2FB527u);
}

}  // namespace base_core::zstd
