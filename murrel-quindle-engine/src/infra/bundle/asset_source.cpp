/*
 * Feeds one bundle asset to a decoder as a seekable byte source and checks its size and SHA-256 on
 * the way. A pass is one front-to-back read of the entry, and pull() takes its bytes, hashes them
 * and ends it at the declared size. position_ is where the decoder stands and may differ from the
 * pass's count; read() closes that gap. The first recorded fault stays in fault_ and stops later
 * reads. Callers use open(), then read() and seek(), then finish() for the verdict.
 */
#include "murrel-quindle-engine/infra/bundle/asset_source.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace murrel_quindle_engine::infra::bundle {
namespace {

using codec_core::audio::decode::source::SeekFrom;
using codec_core::audio::decode::source::snapshot_seek_error;

}  // namespace

// One front-to-back read of the entry with its running digest.
struct AssetSource::Pass {
    EntryStream stream;
    // Must be fed each byte of the pass once and in order, so skipped bytes go through it too.
    Sha256Hasher hasher;
    std::uint64_t count = 0;  // expanded bytes read in this pass
    bool ended = false;       // read to the end and checked
    explicit Pass(EntryStream s) : stream(std::move(s)) {}
};

AssetSource::AssetSource(BundleArchive archive, BundleAsset asset) noexcept
    : archive_(std::move(archive)), asset_(std::move(asset)) {}
// The moves and the destructor are defaulted here because pass_ owns a Pass through a unique_ptr,
// which needs the complete type to destroy it.
AssetSource::AssetSource(AssetSource&&) noexcept = default;
AssetSource& AssetSource::operator=(AssetSource&&) noexcept = default;
AssetSource::~AssetSource() = default;

// The first pass starts here, so a missing entry or a wrong size is reported before the decoder
// reads a byte. After success pass_ is set, which the other methods rely on without a null check.
std::expected<AssetSource, Failure> AssetSource::open(const std::string& bundle_path, const BundleAsset& asset) {
    auto archive = open_bundle_archive(bundle_path);
    if (!archive) return std::unexpected(archive.error());
    AssetSource source(std::move(*archive), asset);
    if (!source.start_pass()) return std::unexpected(source.fault_.value_or("Bundle asset '" + asset.entry + "' is missing."));
    return source;
}

// Keeps the first fault only, since later ones tend to follow from it. The decoder sees a plain
// io_error; the text waits in fault_ for finish() or open().
std::error_code AssetSource::record(Failure failure) {
    if (!fault_) fault_ = std::move(failure);
    return std::make_error_code(std::errc::io_error);
}

std::expected<void, std::error_code> AssetSource::start_pass() {
    // Each restart expands the entry again from its first byte, so the number of passes is capped.
    // Past the cap the seek error is returned without recording a fault: the asset itself has not
    // been found wrong.
    if (passes_ >= max_asset_passes) return std::unexpected(snapshot_seek_error());
    const std::string quoted = "Bundle entry '" + asset_.entry + "'";
    auto stream = open_entry_stream(archive_, asset_.entry);
    if (!stream) return std::unexpected(record(quoted + " missing: " + stream.error()));
    if (stream->declared_size() != asset_.size_bytes) {
        return std::unexpected(record("Bundle asset '" + asset_.entry + "' size mismatch."));
    }
    // A new Pass brings a fresh stream, a fresh hasher and a count of 0; replacing the old one
    // drops its digest state, so the old pass has to be checked before this point.
    pass_ = std::make_unique<Pass>(std::move(*stream));
    ++passes_;
    return {};
}

// The next bytes of the current pass, hashed in order; the size is checked as they come.
std::expected<std::size_t, std::error_code> AssetSource::pull(std::span<std::byte> out) {
    if (fault_) return std::unexpected(std::make_error_code(std::errc::io_error));
    if (pass_->ended) return 0;
    if (pass_->count == asset_.size_bytes) {
        if (auto ended = end_pass(); !ended) return std::unexpected(ended.error());
        return 0;
    }
    // Clipped to what is left of the declared size, so the count cannot run past it. With 100
    // declared and 96 read, a request for 50 asks for 4.
    const std::size_t want = std::min<std::uint64_t>(out.size(), asset_.size_bytes - pass_->count);
    auto got = pass_->stream.read(out.first(want));
    if (!got) return std::unexpected(record(got.error()));
    // The stream ended before the declared size; end_pass() turns this into a fault because the
    // count falls short.
    if (*got == 0) {
        if (auto ended = end_pass(); !ended) return std::unexpected(ended.error());
        return 0;
    }
    // Keeps the opening bytes for decoders that probe the start and seek back. The size test lets
    // only the bytes that directly follow the kept ones be added, so a second pass does not append
    // them twice.
    if (pass_->count < asset_head_bytes && head_.size() == pass_->count) {
        const std::size_t keep = std::min<std::uint64_t>(*got, asset_head_bytes - pass_->count);
        head_.insert(head_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    pass_->hasher.update(out.data(), *got);
    pass_->count += *got;
    return *got;
}

// The entry must stop at its declared size with the declared digest.
std::expected<void, std::error_code> AssetSource::end_pass() {
    const std::string quoted = "Bundle asset '" + asset_.entry + "'";
    if (pass_->count == asset_.size_bytes) {
        // One byte is asked for beyond the declared size: getting it proves that the entry is
        // longer than declared.
        std::array<std::byte, 1> extra;
        auto more = pass_->stream.read(extra);
        if (!more) return std::unexpected(record(more.error()));
        if (*more != 0) return std::unexpected(record(quoted + " exceeded declared size."));
    }
    // Set before the digest is taken, because hex() finalises the hasher and must not run twice
    // for one pass. A failure below is remembered in fault_ instead.
    pass_->ended = true;
    if (pass_->count != asset_.size_bytes || !digests_match(pass_->hasher.hex(), asset_.sha256)) {
        return std::unexpected(record(quoted + " failed SHA-256 verification."));
    }
    return {};
}

// Reads the pass on (hashing what it passes) until it stands at `target`, or at its end.
std::expected<void, std::error_code> AssetSource::skip_to(std::uint64_t target) {
    std::vector<std::byte> scratch(copy_chunk_bytes);
    while (pass_->count < target) {
        const std::size_t want = std::min<std::uint64_t>(scratch.size(), target - pass_->count);
        auto got = pull(std::span(scratch.data(), want));
        if (!got) return std::unexpected(got.error());
        if (*got == 0) {
            return std::unexpected(
                record("Bundle asset '" + asset_.entry + "' failed SHA-256 verification."));
        }
    }
    // Standing at the declared size is not yet the end of the pass. One more pull() makes
    // end_pass() run, which probes for extra bytes and compares the digest.
    if (target == asset_.size_bytes && !pass_->ended) {
        std::array<std::byte, 1> end;
        if (auto last = pull(end); !last) return std::unexpected(last.error());
    }
    return {};
}

std::expected<std::size_t, std::error_code> AssetSource::read_at_position(std::span<std::byte> out) {
    if (position_ < pass_->count) {
        // Going back into the kept head costs no new pass. With 100 bytes kept, position 90 and
        // room for 50, this returns 10; the short read is normal and the caller asks again.
        if (position_ < head_.size()) {
            const std::size_t n = std::min<std::uint64_t>(out.size(), head_.size() - position_);
            std::memcpy(out.data(), head_.data() + position_, n);
            return n;
        }
        // What this pass has read is checked to the end before the entry starts again.
        if (auto rest = skip_to(asset_.size_bytes); !rest) return std::unexpected(rest.error());
        // The count is 0 again after this, so a position beyond the start is reached by the skip
        // below.
        if (auto started = start_pass(); !started) return std::unexpected(started.error());
    }
    if (position_ > pass_->count) {
        if (auto skipped = skip_to(position_); !skipped) return std::unexpected(skipped.error());
    }
    return pull(out);
}

std::expected<std::size_t, std::error_code> AssetSource::read(std::span<std::byte> out) {
    if (fault_) return std::unexpected(std::make_error_code(std::errc::io_error));
    if (out.empty() || position_ >= asset_.size_bytes) {
        // A decoder that reads at the end after consuming everything triggers the digest check
        // here, through an empty pull(). If it merely sought to the end, the check is left to
        // finish().
        if (position_ == asset_.size_bytes && pass_->count == position_) {
            if (auto last = pull(out.first(0)); !last) return std::unexpected(last.error());
        }
        return 0;
    }
    auto got = read_at_position(out);
    if (!got) return got;
    position_ += *got;
    return got;
}

// Only moves the decoder's position: the pass catches up, or starts again, at the next read.
std::expected<std::uint64_t, std::error_code> AssetSource::seek(std::int64_t offset, SeekFrom from) {
    const std::uint64_t length = asset_.size_bytes;
    const std::uint64_t base = from == SeekFrom::start ? 0 : from == SeekFrom::current ? position_ : length;
    if (offset < 0) {
        // Negating offset + 1 first avoids overflow for the smallest int64, whose magnitude does
        // not fit in the signed type. For -10 this gives 9 + 1 = 10, so from the end of 100 bytes
        // the position becomes 90.
        const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > base) return std::unexpected(snapshot_seek_error());
        position_ = base - back;
    } else {
        const auto forward = static_cast<std::uint64_t>(offset);
        // Compared by subtraction so that the sum cannot wrap. At 90 of 100 a step of 10 lands on
        // the end and is allowed; 11 is refused because 90 > 89.
        if (forward > length || base > length - forward) return std::unexpected(snapshot_seek_error());
        position_ = base + forward;
    }
    return position_;
}

Check AssetSource::finish() {
    // A decoder may stop early, so the rest is read and hashed here. The returned error is dropped
    // because a fault met on the way is already in fault_.
    if (!fault_ && !pass_->ended) (void)skip_to(asset_.size_bytes);
    if (fault_) return std::unexpected(*fault_);
    return {};
}

}  // namespace murrel_quindle_engine::infra::bundle
