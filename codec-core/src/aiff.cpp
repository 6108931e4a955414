/*
 * Walks the chunk list of AIFF and AIFF-C input and refuses it unless a large enough COMM chunk
 * comes before a large enough SSND chunk, all within the size the FORM header states. Both entry
 * points recognise the format from the first 12 bytes and share one walk, to which each gives its
 * own way of fetching a chunk header. Input that is not AIFF passes.
 */
#include "codec-core/aiff.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace codec_core::audio::decode::aiff {
namespace {

using Header = std::array<std::byte, 12>;

CodecError malformed() { return CodecError::decode("invalid or truncated AIFF chunk"); }

// Big-endian, as AIFF stores its numbers: the bytes 00 00 00 12 give 18.
std::uint32_t be32(const std::byte* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

bool tag_is(const std::byte* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

bool is_aiff(const std::byte* first12) {
    return tag_is(first12, "FORM") && (tag_is(first12 + 8, "AIFF") || tag_is(first12 + 8, "AIFC"));
}

// Walks the chunk list; read_chunk_header(offset, out8) fetches the 8 header bytes at offset.
template <class ReadHeader>
std::expected<void, CodecError> walk_chunks(const std::byte* first12, std::uint64_t input_length,
                                            ReadHeader&& read_chunk_header) {
    const std::uint64_t form_size = be32(first12 + 4);
    // The FORM size leaves out its own 8 header bytes. Input may be longer than that, but not
    // shorter. The sums are 64-bit, so sizes near 4 GiB do not wrap.
    if (input_length < form_size + 8) return std::unexpected(malformed());
    bool have_common = false;
    std::uint64_t start = 12;
    // A chunk starting at or before form_size has its 8 header bytes inside the form, and so
    // inside the input. With a form size of 46, a COMM chunk of 18 bytes at 12 ends at 38, and an
    // SSND chunk of 8 bytes there ends at 54, exactly the limit.
    while (start <= form_size) {
        std::array<std::byte, 8> chunk{};
        if (auto r = read_chunk_header(start, chunk.data()); !r) return std::unexpected(r.error());
        const std::uint64_t size = be32(chunk.data() + 4);
        const std::uint64_t end = start + 8 + size;
        if (end > form_size + 8) return std::unexpected(malformed());
        // 18 bytes is the full set of common fields: channels, frame count, sample size and the
        // 10-byte rate.
        if (tag_is(chunk.data(), "COMM") && size > 17) have_common = true;
        if (tag_is(chunk.data(), "SSND")) {
            // The 8 bytes are SSND's offset and block-size fields. The walk ends here, so later
            // chunks are not examined.
            if (size > 7 && have_common) return {};
            return std::unexpected(malformed());
        }
        // Chunks of odd size are followed by a pad byte that their size does not count.
        start = end + (size & 1);
    }
    return std::unexpected(malformed());
}

}  // namespace

std::expected<void, CodecError> scan_aiff_source(source::ByteSource& src) {
    const std::uint64_t length = src.length();
    if (length < 12) return {};
    if (auto s = src.seek(0, source::SeekFrom::start); !s) return std::unexpected(CodecError::io(s.error()));
    Header head{};
    auto got = source::read_fully(src, head);
    if (!got) return std::unexpected(CodecError::io(got.error()));
    // The length promised these bytes, so a short read is an I/O error and not a malformed file.
    if (*got < head.size()) return std::unexpected(CodecError::io(std::make_error_code(std::errc::io_error)));
    if (!is_aiff(head.data())) return {};
    return walk_chunks(head.data(), length, [&](std::uint64_t offset, std::byte* out) -> std::expected<void, CodecError> {
        if (auto s = src.seek(static_cast<std::int64_t>(offset), source::SeekFrom::start); !s) {
            return std::unexpected(CodecError::io(s.error()));
        }
        auto n = source::read_fully(src, std::span(out, 8));
        if (!n) return std::unexpected(CodecError::io(n.error()));
        if (*n < 8) return std::unexpected(CodecError::io(std::make_error_code(std::errc::io_error)));
        return {};
    });
}

std::expected<void, CodecError> scan_aiff_bytes(std::span<const std::byte> bytes) {
    if (bytes.size() < 12 || !is_aiff(bytes.data())) return {};
    return walk_chunks(bytes.data(), bytes.size(), [&](std::uint64_t offset, std::byte* out) -> std::expected<void, CodecError> {
        // Needs no bounds check of its own: the walk only asks for offsets whose 8 bytes lie
        // within the input.
        std::memcpy(out, bytes.data() + offset, 8);
        return {};
    });
}

}  // namespace codec_core::audio::decode::aiff
