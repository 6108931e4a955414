/*
 * Finds a model on disk and returns its raw bytes, unpacking the compressed container where the
 * content calls for it. read_model_bytes resolves the path, reads the whole file and hands packed
 * content to decode_packed_model, which parses the header, inflates the payload within the
 * declared length, puts the bytes back in order and checks the SHA-256 last. The leading bytes
 * decide the format, not the file name, so a plain model named .cpak is returned as it is.
 */
#include "onnx-core/packed.hpp"

#include "base-core/zstd_frames.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "file_read.hpp"
#include "onnx-core/path_components.hpp"
#include "onnx-core/sha256.hpp"

namespace onnx_core::packed {

namespace {

// Version 1 is part of the match, so content with another version byte counts as not packed.
bool has_packed_magic(std::span<const std::byte> bytes) {
    return bytes.size() >= 5 && std::memcmp(bytes.data(), "CPAK", 4) == 0 && bytes[4] == std::byte{1};
}

// Works from the highest byte down, so the result does not depend on the host's byte order: 02 01
// followed by six zero bytes gives 0x0102, or 258.
std::uint64_t read_le64(const std::byte* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

struct DStreamFree {
    void operator()(ZSTD_DStream* s) const noexcept { ZSTD_freeDStream(s); }
};

// Decodes concatenated frames; stops as soon as the output passes `limit` bytes, so a
// payload that inflates beyond the declared length costs at most limit + 1 bytes. The
// decoder writes straight into the result, which grows by doubling but never past that.
std::expected<std::vector<std::byte>, std::string> inflate_bounded(std::span<const std::byte> payload,
                                                                    std::uint64_t limit) {
    const std::string prefix = "packed-model zstd decode failed: ";
    if (payload.empty()) return std::unexpected(prefix + "incomplete frame");
    std::unique_ptr<ZSTD_DStream, DStreamFree> stream(ZSTD_createDStream());
    if (!stream) return std::unexpected(prefix + "Allocation error : not enough memory");
    ZSTD_initDStream(stream.get());

    constexpr std::uint64_t first_size = 65536;
    // The extra byte is room to notice an overrun; at UINT64_MAX adding one would wrap to 0. With
    // a limit of 100000 the buffer grows to 65536 and then to 100001, because doubling to 131072
    // is capped.
    const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
    std::vector<std::byte> out;
    std::size_t filled = 0;
    ZSTD_inBuffer in{payload.data(), payload.size(), 0};
    std::size_t last = 0;
    bool at_frame_start = true;
    for (;;) {
        // The payload may hold several frames, so the format test runs again at each frame start.
        // With fewer than four bytes left it is skipped and zstd judges the rest.
        if (at_frame_start && in.size - in.pos >= 4) {
            if (base_core::zstd::legacy_frame(static_cast<const std::byte*>(in.src) + in.pos))
                return std::unexpected(prefix + "a frame of an old zstd format");
            at_frame_start = false;
        }
        if (filled == out.size()) {
            const std::uint64_t grown = std::max<std::uint64_t>(2 * out.size(), first_size);
            out.resize(static_cast<std::size_t>(std::min(cap, grown)));
        }
        ZSTD_outBuffer o{out.data() + filled, out.size() - filled, 0};
        last = ZSTD_decompressStream(stream.get(), &o, &in);
        if (ZSTD_isError(last)) return std::unexpected(prefix + ZSTD_getErrorName(last));
        // Zero means the frame is fully decoded and flushed, so any further input opens a new
        // frame.
        at_frame_start = last == 0;
        filled += o.pos;
        if (filled >= cap && cap > limit) break;  // past the declared length
        // A frame that ends exactly with the input is complete even when its last piece
        // filled the output: calling again would read zstd's next-frame hint as unfinished.
        if (in.pos == in.size && last == 0) break;
        // Every input byte consumed and nothing left to flush: the frame is cut short.
        if (in.pos == in.size && o.pos < o.size) break;
    }
    out.resize(filled);
    // An overrun comes back as limit + 1 bytes rather than an error; the caller's length
    // comparison rejects it.
    if (filled >= cap && cap > limit) return out;
    if (last != 0) return std::unexpected(prefix + "incomplete frame");
    return out;
}

}  // namespace

// Appends to the whole name, so model.onnx becomes model.onnx.cpak.
std::filesystem::path packed_model_path(const std::filesystem::path& path) {
    std::filesystem::path out = path;
    out += ".cpak";
    return out;
}

// The path as given wins over its .cpak sibling when both exist.
std::optional<std::filesystem::path> resolve_packed_model_path(const std::filesystem::path& path) {
    if (paths::names_regular_file(path)) return path;
    std::filesystem::path packed = packed_model_path(path);
    if (paths::names_regular_file(packed)) return packed;
    return std::nullopt;
}

bool is_packed_model_file(const std::filesystem::path& path) {
    auto file = detail::ReadFile::open(path);
    if (!file) return false;
    std::byte head[5];
    // A read may return fewer bytes than asked for, hence the loop. A file shorter than five bytes
    // ends in a zero read and counts as not packed.
    std::size_t have = 0;
    while (have < sizeof head) {
        auto got = file->read(head + have, sizeof head - have);
        if (!got || *got == 0) return false;
        have += *got;
    }
    return has_packed_magic(head);
}

std::expected<std::vector<std::byte>, std::string> read_model_bytes(const std::filesystem::path& path) {
    const auto resolved = resolve_packed_model_path(path);
    if (!resolved) return std::unexpected("ONNX model file was not found: " + path.string());
    auto bytes = detail::read_whole_file(*resolved);
    if (!bytes) return std::unexpected("failed to read ONNX model " + resolved->string() + ": " + bytes.error().message());
    if (!has_packed_magic(*bytes)) return std::move(*bytes);
    return decode_packed_model(*bytes);
}

std::expected<std::vector<std::byte>, std::string> decode_packed_model(std::span<const std::byte> data) {
    if (data.size() < packed_header_size || !has_packed_magic(data)) return std::unexpected("invalid packed-model header");
    PackedModelHeader header;
    std::memcpy(header.magic.data(), data.data(), 4);
    header.version = static_cast<std::uint8_t>(data[4]);
    header.stride = static_cast<std::uint8_t>(data[5]);
    if (header.stride != 1 && header.stride != 2 && header.stride != 4)
        return std::unexpected("invalid packed-model stride: " + std::to_string(header.stride));
    header.decoded_length = read_le64(data.data() + 6);
    std::memcpy(header.decoded_sha256.data(), data.data() + 14, 32);
    const std::uint64_t n = header.decoded_length;
    // Checked before inflating, because the declared length sets how far the output may grow.
    if (n > max_decoded_model_bytes)
        return std::unexpected("packed-model declares " + std::to_string(n) + " bytes, more than the " +
                               std::to_string(max_decoded_model_bytes) + " a model may have");

    auto decoded = inflate_bounded(data.subspan(packed_header_size), n);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->size() != n)
        return std::unexpected("packed-model length mismatch: expected " + std::to_string(n) + ", decoded " +
                               std::to_string(decoded->size()));

    std::vector<std::byte> model;
    if (header.stride == 1) {
        model = std::move(*decoded);
    } else {
        // The payload holds byte 0 of each element, then byte 1 of each, and so on. For n = 10 and
        // s = 4, m is 2: input bytes 0-1 go to positions 0 and 4, bytes 2-3 to 1 and 5, and the
        // tail 8-9 keeps its place.
        const std::size_t s = header.stride;
        const std::size_t m = static_cast<std::size_t>(n) / s;
        model.resize(static_cast<std::size_t>(n));
        const std::byte* in = decoded->data();
        for (std::size_t p = 0; p < s; ++p)
            for (std::size_t k = 0; k < m; ++k) model[p + k * s] = in[p * m + k];
        std::copy(in + m * s, in + n, model.begin() + static_cast<std::ptrdiff_t>(m * s));
        decoded->clear();
        decoded->shrink_to_fit();
    }

    // The digest covers the restored bytes, so it also catches a wrong stride, which leaves the
    // length unchanged.
    if (digest::sha256(model) != header.decoded_sha256) return std::unexpected("packed-model SHA-256 verification failed");
    return model;
}

}  // namespace onnx_core::packed
