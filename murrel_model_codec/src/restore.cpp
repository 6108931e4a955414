/*
 * Checks a packed file against a size and digest, or decodes it back into the model.
 * hash_file_exact looks at the packed bytes themselves. restore_stream gathers decoded bytes into
 * 1 MiB blocks and gives them to unshuffle_hash_write, which hashes and writes the plain bytes.
 * restore_model publishes the target only after length, digest and sync have succeeded. Both paths
 * use the buffers of a Workspace, so one workspace can serve only one operation at a time.
 */
#include "murrel_model_codec/restore.hpp"

#include "base-core/zstd_frames.hpp"

#include <cstring>
#include <zstd.h>

#include <memory>
#include <new>

#include "buffer.hpp"
#include "murrel_model_codec/file_io.hpp"
#include "murrel_model_codec/packed_stream.hpp"

namespace murrel_model_codec::restore {
namespace {

using stream::PackedModelStream;

struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const noexcept { ZSTD_freeDCtx(d); }
};
using DCtxPtr = std::unique_ptr<ZSTD_DCtx, DCtxFree>;

std::unexpected<Fault> fault(std::string detail) { return std::unexpected(Fault{std::move(detail)}); }

std::unexpected<CodecError> failure(Fault f) {
    return std::unexpected(CodecError{CodecOperation::restore, std::move(f.detail)});
}

// Ends `sha`, so it can be called once for a digest and no bytes can be added afterwards.
std::expected<void, Fault> check_digest(digest::Sha256& sha, const digest::Sha256Digest& expected) {
    auto got = sha.finish();
    if (!got) return std::unexpected(got.error());
    if (*got != expected) return fault("its SHA-256 is not the one given");
    return {};
}

}  // namespace

// `input` takes pieces of the packed file, `decoded` collects one shuffled block and `scratch`
// receives its plain form. `decoded` must be exactly one packing block long: the plane offsets
// depend on the block length, so other cuts would mix up the bytes.
struct Workspace::Parts {
    detail::Buffer input{PackedModelStream::piece_size};
    detail::Buffer decoded{PackedModelStream::block_size};
    detail::Buffer scratch{PackedModelStream::block_size};
    DCtxPtr dctx{ZSTD_createDCtx()};
};

Workspace::Workspace() : parts_(new (std::nothrow) Parts) {}
// The destructor and moves are defined here because unique_ptr needs the complete Parts to delete
// it.
Workspace::~Workspace() = default;
Workspace::Workspace(Workspace&&) noexcept = default;
Workspace& Workspace::operator=(Workspace&&) noexcept = default;
// Test this before calling parts(), which dereferences a null pointer if Parts could not be
// allocated or the workspace was moved from.
Workspace::operator bool() const noexcept {
    return parts_ && parts_->input && parts_->decoded && parts_->scratch && parts_->dctx;
}

std::expected<void, Fault> hash_file_exact(int fd, const ExpectedContent& expected, Workspace& work) {
    if (!work) return fault("out of memory");
    detail::Buffer& piece = work.parts().input;
    auto sha = digest::sha256_begin();
    if (!sha) return std::unexpected(sha.error());
    std::uint64_t total = 0;
    for (;;) {
        auto got = file::read_some(fd, piece.span());
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        // `total` never exceeds expected.size, so the subtraction cannot wrap. With a size of 100
        // and 60 bytes read, a further 50 fails because 50 > 40.
        if (*got > expected.size - total) return fault("the packed file is longer than the size given");
        total += *got;
        if (auto u = sha->update(piece.span().first(*got)); !u) return u;
    }
    if (total != expected.size) return fault("the packed file is shorter than the size given");
    return check_digest(*sha, expected.sha256);
}

std::expected<void, Fault> unshuffle_hash_write(std::span<const std::byte> block, std::span<std::byte> scratch,
                                                digest::Sha256& sha, int out_fd) {
    // Happens at the end of a model whose length is a multiple of 1 MiB, where no partial block is
    // left.
    if (block.empty()) return {};
    // `scratch` must be at least as long as `block`.
    const std::span<std::byte> plain = scratch.first(block.size());
    stream::unshuffle_stride4(block, plain);
    if (auto u = sha.update(plain); !u) return u;
    return file::write_all(out_fd, plain);
}

std::expected<void, Fault> restore_stream(int packed_fd, std::uint64_t size, digest::Sha256& sha, int out_fd,
                                          Workspace& work) {
    if (!work) return fault("out of memory");
    detail::Buffer& input = work.parts().input;
    detail::Buffer& decoded = work.parts().decoded;
    detail::Buffer& scratch = work.parts().scratch;
    DCtxPtr& dctx = work.parts().dctx;
    // A kept decoder may hold the state of a frame an earlier restore gave up on.
    if (ZSTD_isError(ZSTD_DCtx_reset(dctx.get(), ZSTD_reset_session_and_parameters)) ||
        ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, PackedModelStream::max_window_log)))
        return fault("the decoder could not be set up");

    std::uint64_t total = 0;
    std::size_t filled = 0;  // bytes of the current block in `decoded`
    bool frame_ended = false;
    auto got = file::read_some(packed_fd, input.span());
    if (!got) return std::unexpected(got.error());
    if (*got >= 4 && base_core::zstd::legacy_frame(input.data())) return fault("the packed data is in an old zstd format");
    while (*got > 0) {
        // Catches a frame that ended exactly with the previous piece; extra bytes within the same
        // piece are caught where the frame ends.
        if (frame_ended) return fault("the packed file has bytes after its end");
        ZSTD_inBuffer in{input.data(), *got, 0};
        for (;;) {
            const std::size_t in_before = in.pos;
            // Output starts at `filled`, so a block can build up over several calls and pieces.
            // `filled` is below the buffer size here, which means the decoder always has room.
            ZSTD_outBuffer out{decoded.data(), decoded.size(), filled};
            const std::size_t r = ZSTD_decompressStream(dctx.get(), &out, &in);
            if (ZSTD_isError(r)) return fault(std::string("the packed data does not decode (") + ZSTD_getErrorName(r) + ")");
            const std::size_t produced = out.pos - filled;
            // Compared before the block is written, so no block that runs past `size` reaches the
            // file. It also keeps `total` at or below `size`, so the subtraction cannot wrap.
            if (produced > size - total) return fault("the model it holds is longer than the size given");
            total += produced;
            filled = out.pos;
            const bool block_full = filled == decoded.size();
            // A model of 2.5 MiB fills the buffer twice and leaves 524288 bytes for the call after
            // the loop. This comes before the end-of-frame test because the frame may end just as
            // a block fills.
            if (block_full) {
                if (auto w = unshuffle_hash_write(decoded.span(), scratch.span(), sha, out_fd); !w) return w;
                filled = 0;
            }
            // 0 means that the frame is fully decoded and all its output has been handed over.
            if (r == 0) {
                if (in.pos != in.size) return fault("the packed file has bytes after its end");
                frame_ended = true;
                break;
            }
            // With room for output and no progress, the decoder either needs the next piece or is
            // stuck on input it cannot use.
            if (in.pos == in_before && produced == 0) {
                if (in.pos == in.size) break;
                return fault("the packed data does not decode");
            }
            // After a full block the decoder may still hold output although the input is used up,
            // so it is called again before more is read.
            if (in.pos == in.size && !block_full) break;
        }
        got = file::read_some(packed_fd, input.span());
        if (!got) return std::unexpected(got.error());
    }
    // An empty packed file ends up here too, since the loop never runs.
    if (!frame_ended) return fault("the packed file is cut short");
    if (total != size) return fault("the model it holds is shorter than the size given");
    // The last block must be unshuffled at its true length, which is known only now that the frame
    // has ended.
    return unshuffle_hash_write(decoded.span().first(filled), scratch.span(), sha, out_fd);
}

std::expected<void, CodecError> verify_packed(const std::string& packed, const ExpectedContent& expected) {
    Workspace work;
    return verify_packed(packed, expected, work);
}

std::expected<void, CodecError> verify_packed(const std::string& packed, const ExpectedContent& expected,
                                              Workspace& work) {
    auto fd = file::open_sequential(packed);
    if (!fd) return failure(fd.error());
    if (auto checked = hash_file_exact(fd->get(), expected, work); !checked) return failure(checked.error());
    return {};
}

std::expected<void, CodecError> restore_model(const std::string& packed, const std::string& dst,
                                              const ExpectedContent& expected, file::Staging staging) {
    // A failed allocation is not tested here; restore_stream reports it.
    Workspace work;
    return restore_model(packed, dst, expected, work, staging);
}

std::expected<void, CodecError> restore_model(const std::string& packed, const std::string& dst,
                                              const ExpectedContent& expected, Workspace& work,
                                              file::Staging staging) {
    auto source = file::open_sequential(packed);
    if (!source) return failure(source.error());
    auto target = file::StagedFile::create(dst, staging);
    if (!target) return failure(target.error());
    auto sha = digest::sha256_begin();
    if (!sha) return failure(sha.error());
    if (auto r = restore_stream(source->get(), expected.size, *sha, target->fd(), work); !r) return failure(r.error());
    // The whole model is already in the staged file by now, but a wrong digest returns before
    // publishing and leaves `dst` as it was.
    if (auto r = check_digest(*sha, expected.sha256); !r) return failure(r.error());
    if (auto r = target->sync(); !r) return failure(r.error());
    if (auto r = target->publish_replacing(); !r) return failure(r.error());
    return {};
}

}  // namespace murrel_model_codec::restore
