#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The packed stream: one bare zstd frame whose content is the model cut into 1 MiB
// blocks, each rearranged by a stride-4 byte-plane shuffle. No header, no trailer.
namespace murrel_model_codec::stream {

struct PackedModelStream {
    static constexpr std::size_t block_size = 1048576;
    // Pieces in which packed files are read.
    static constexpr std::size_t piece_size = 131072;
    static constexpr std::uint64_t max_model_size = 1073741824;
    static constexpr int max_window_log = 23;
    static constexpr int compression_level = 3;
    static constexpr int compression_workers = 2;
    // Work handed to each compression worker at a time. The library's default (8 MiB at
    // level 3) lets memory grow with the model up to about 100 MiB; one block per job keeps it
    // near 14 MiB for every size, at the same speed and ratio.
    static constexpr int compression_job_size = static_cast<int>(block_size);
};

// Offset of plane k (0 to 4; plane 4 is the end) in a shuffled block of n bytes.
constexpr std::size_t plane_start(std::size_t n, std::size_t k) noexcept {
    const std::size_t r = n % 4;
    return k * (n / 4) + (k < r ? k : r);
}

// Byte 4i + k of `in` goes to position i of plane k. `out` must be as long as `in`.
void shuffle_stride4(std::span<const std::byte> in, std::span<std::byte> out) noexcept;
// The inverse of shuffle_stride4 for a block of the same length.
void unshuffle_stride4(std::span<const std::byte> in, std::span<std::byte> out) noexcept;

}  // namespace murrel_model_codec::stream
