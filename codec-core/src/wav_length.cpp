/*
 * Walks the chunks of a RIFF/WAVE header from the start of the source to work out how many frames
 * it declares. The block size is remembered from "fmt " and divides the size of "data" once that
 * is reached. A failed read or seek, or a header that runs too long, ends the walk without an
 * answer.
 */
#include "wav_length.hpp"

#include <array>
#include <cstring>

namespace codec_core::audio::decode::wav_length {
namespace {

// Headers that put more than this before their samples are not worth the reads.
constexpr std::uint64_t kHeaderScanBytes = 65536;

std::uint32_t le32(const std::byte* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

bool read_exactly(source::ByteSource& src, std::span<std::byte> out) {
    auto got = source::read_fully(src, out);
    return got && *got == out.size();
}

}  // namespace

std::optional<std::uint64_t> declared_wav_frames(source::ByteSource& src) {
    if (!src.seek(0, source::SeekFrom::start)) return std::nullopt;
    std::array<std::byte, 12> riff{};
    if (!read_exactly(src, riff)) return std::nullopt;
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) return std::nullopt;
    std::uint64_t at = 12;
    std::uint32_t block_align = 0;
    while (at < kHeaderScanBytes) {
        std::array<std::byte, 8> chunk{};
        if (!read_exactly(src, chunk)) return std::nullopt;
        const std::uint32_t size = le32(chunk.data() + 4);
        at += 8;
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            // A zero block size means no usable "fmt " came before the data. Otherwise 4000 bytes
            // in blocks of 4 give 1000 frames.
            if (block_align == 0 || size == 0 || size == 0xFFFFFFFFu) return std::nullopt;
            return size / block_align;
        }
        // Chunks are padded to an even length, so a size of 5 takes 6 bytes.
        std::uint64_t skip = size + (size & 1u);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size >= 16) {
            std::array<std::byte, 16> fmt{};
            if (!read_exactly(src, fmt)) return std::nullopt;
            block_align = std::uint32_t(fmt[12]) | (std::uint32_t(fmt[13]) << 8);
            // These 16 bytes are already read; only the rest is skipped.
            skip -= 16;
        }
        at += size + (size & 1u);
        if (at >= kHeaderScanBytes) return std::nullopt;
        if (skip > 0 && !src.seek(static_cast<std::int64_t>(skip), source::SeekFrom::current)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace codec_core::audio::decode::wav_length
