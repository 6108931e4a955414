#pragma once

// The frame header reader is in the library's advanced interface.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstddef>
#include <cstdint>

// True when no zstd frame of the payload asks for a window above `max_window` bytes. Each
// frame's window is one allocation, and under the address sanitizer a 128 MiB one costs
// milliseconds to map and poison: inputs that ask for one are passed over so the run spends
// its time on the decoder's logic (the cap on the window is the library's, not ours).
// Frames of the library's legacy formats (magic numbers 0xFD2FB522 to 0xFD2FB527) are passed
// over too: each one makes the library build a separate decoder of its own, milliseconds under
// the sanitizer against microseconds for the rest of the run, and the reader treats their
// output as any other.
inline bool zstd_windows_within(const std::uint8_t* data, std::size_t size, std::uint64_t max_window) {
    while (size > 0) {
        if (size >= 4 && data[3] == 0xFD && data[2] == 0x2F && data[1] == 0xB5 && data[0] >= 0x22 && data[0] <= 0x27)
            return false;
        ZSTD_frameHeader header{};
        if (ZSTD_getFrameHeader(&header, data, size) != 0) return true;  // the decoder refuses it
        if (header.frameType == ZSTD_frame && header.windowSize > max_window) return false;
        const std::size_t frame = ZSTD_findFrameCompressedSize(data, size);
        if (ZSTD_isError(frame) || frame == 0 || frame > size) return true;
        data += frame;
        size -= frame;
    }
    return true;
}
