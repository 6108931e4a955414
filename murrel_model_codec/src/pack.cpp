/*
 * Packs a model in one pass: each block is read, shuffled and fed to one zstd stream, whose output
 * goes to a staged file. Memory, source and compressor settings are dealt with before the target
 * is staged, so those failures create nothing. Once the frame has ended, the file is synced and
 * then published. A return before that leaves it unpublished, and its destructor clears up.
 */
#include "murrel_model_codec/pack.hpp"

#include <sys/stat.h>
#include <zstd.h>

#include <memory>

#include "buffer.hpp"
#include "murrel_model_codec/file_io.hpp"
#include "murrel_model_codec/packed_stream.hpp"

namespace murrel_model_codec::pack {
namespace {

using stream::PackedModelStream;

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const noexcept { ZSTD_freeCCtx(c); }
};
using CCtxPtr = std::unique_ptr<ZSTD_CCtx, CCtxFree>;

std::unexpected<CodecError> failure(std::string detail) {
    return std::unexpected(CodecError{CodecOperation::pack, std::move(detail)});
}

std::unexpected<CodecError> failure(Fault fault) { return failure(std::move(fault.detail)); }

// `code` must be a result for which ZSTD_isError holds.
std::unexpected<CodecError> zstd_failure(std::string_view what, std::size_t code) {
    return failure(std::string(what) + ": " + ZSTD_getErrorName(code));
}

// Feeds one shuffled block to the compressor; the last block (shorter than 1 MiB, possibly
// empty) also ends the frame. Every output is written at once.
std::expected<void, CodecError> compress_block_and_write(ZSTD_CCtx* cctx, std::span<const std::byte> block,
                                                         detail::Buffer& output, file::StagedFile& dst) {
    // A short block is the end signal, so callers must pass full blocks until the last. A model of
    // exactly 2 MiB takes three calls, the third with an empty block that ends the frame.
    const bool last = block.size() < PackedModelStream::block_size;
    const ZSTD_EndDirective directive = last ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{block.data(), block.size(), 0};
    for (;;) {
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const std::size_t remaining = ZSTD_compressStream2(cctx, &out, &in, directive);
        if (ZSTD_isError(remaining)) return zstd_failure("compression failed", remaining);
        // out.pos may be 0 while the workers still hold the data; writing an empty span succeeds
        // and does nothing.
        if (auto written = dst.write(output.span().first(out.pos)); !written) return failure(written.error());
        // While continuing, the result is just a hint, so the block is done when its input is used
        // up. At the end the input may be used up long before the output is, and only 0 says that
        // the frame is complete.
        if (last ? remaining == 0 : in.pos == in.size) return {};
    }
}

}  // namespace

std::expected<void, CodecError> pack_model(const std::string& src, const std::string& dst, file::Staging staging) {
    CCtxPtr cctx(ZSTD_createCCtx());
    detail::Buffer read_buffer(PackedModelStream::block_size);
    detail::Buffer shuffled(PackedModelStream::block_size);
    detail::Buffer output(ZSTD_CStreamOutSize());
    if (!cctx || !read_buffer || !shuffled || !output) return failure("out of memory");

    auto source = file::open_sequential(src);
    if (!source) return failure(source.error());
    struct stat st{};
    if (::fstat(source->get(), &st) != 0) return failure(file::system_fault("cannot stat " + src));
    if (st.st_size < 1) return failure(src + " is empty");
    if (static_cast<std::uint64_t>(st.st_size) > PackedModelStream::max_model_size)
        return failure(src + " is " + std::to_string(st.st_size) + " bytes, more than the 1 GiB a model may have");
    const auto length = static_cast<unsigned long long>(st.st_size);

    // A zstd library built without threads refuses a nonzero worker count, and packing then fails
    // here. The frame carries no checksum of its own; restoring compares the model with a SHA-256
    // given by the caller.
    for (const auto& [param, value] : {std::pair{ZSTD_c_compressionLevel, PackedModelStream::compression_level},
                                      std::pair{ZSTD_c_nbWorkers, PackedModelStream::compression_workers},
                                      std::pair{ZSTD_c_jobSize, PackedModelStream::compression_job_size},
                                      std::pair{ZSTD_c_checksumFlag, 0}, std::pair{ZSTD_c_contentSizeFlag, 1}}) {
        if (const std::size_t r = ZSTD_CCtx_setParameter(cctx.get(), param, value); ZSTD_isError(r))
            return zstd_failure("compressor setup failed", r);
    }
    // The frame header records the length, and a source that changes length fails at its end.
    if (const std::size_t r = ZSTD_CCtx_setPledgedSrcSize(cctx.get(), length); ZSTD_isError(r))
        return zstd_failure("compressor setup failed", r);

    auto target = file::StagedFile::create(dst, staging);
    if (!target) return failure(target.error());
    // Saves the work of compressing when the name is already taken. It does not replace the check
    // in publish_new, because `dst` may appear while packing runs.
    if (target->target_exists()) return failure(dst + " already exists, and packing never replaces a file");

    for (;;) {
        // read_some would not do here: a short read in the middle of the file would be taken for
        // the last block and end the frame early.
        auto got = file::read_full(source->get(), read_buffer.span());
        if (!got) return failure(got.error());
        stream::shuffle_stride4(read_buffer.span().first(*got), shuffled.span().first(*got));
        if (auto r = compress_block_and_write(cctx.get(), shuffled.span().first(*got), output, *target); !r) return r;
        // Tested after compressing, because the short or empty block must still go through to end
        // the frame.
        if (*got < PackedModelStream::block_size) break;
    }
    // Synced before publishing, so that the name is not given to content that has yet to reach the
    // disk.
    if (auto synced = target->sync(); !synced) return failure(synced.error());
    if (auto published = target->publish_new(); !published) return failure(published.error());
    return {};
}

}  // namespace murrel_model_codec::pack
