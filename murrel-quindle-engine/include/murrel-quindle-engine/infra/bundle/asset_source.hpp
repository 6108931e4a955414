#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec-core/byte_source.hpp"
#include "murrel-quindle-engine/infra/bundle/archive.hpp"
#include "murrel-quindle-engine/infra/bundle/format.hpp"

// One audio asset read straight out of the archive for the decoder: expanded as it is read
// and hashed in order, so its digest is known once the decoder is done, and never held whole.
namespace murrel_quindle_engine::infra::bundle {

// The first bytes of the entry are kept, so that probing the head and starting over costs
// nothing; a backward seek past them starts the entry again, this many times at most, so no
// input can make the entry be expanded over and over.
inline constexpr std::size_t asset_head_bytes = 256 * 1024;
inline constexpr int max_asset_passes = 8;

class AssetSource final : public codec_core::audio::decode::source::ByteSource {
public:
    // Opens the bundle anew. The archive reader's text when the entry cannot be opened.
    static std::expected<AssetSource, Failure> open(const std::string& bundle_path, const BundleAsset& asset);

    AssetSource(AssetSource&&) noexcept;
    AssetSource& operator=(AssetSource&&) noexcept;
    ~AssetSource() override;

    std::expected<std::size_t, std::error_code> read(std::span<std::byte> out) override;
    std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset,
                                                      codec_core::audio::decode::source::SeekFrom from) override;
    std::expected<std::uint64_t, std::error_code> position() override { return position_; }
    std::uint64_t length() const noexcept override { return asset_.size_bytes; }

    // Reads what the decoder left unread and checks every pass against the size and digest:
    // "Bundle asset '<entry>' failed SHA-256 verification." and the like.
    Check finish();
    // The first size, digest or archive fault met while reading, if any.
    const std::optional<Failure>& fault() const noexcept { return fault_; }

private:
    struct Pass;
    AssetSource(BundleArchive archive, BundleAsset asset) noexcept;
    std::expected<void, std::error_code> start_pass();
    std::expected<std::size_t, std::error_code> pull(std::span<std::byte> out);
    std::expected<std::size_t, std::error_code> read_at_position(std::span<std::byte> out);
    std::expected<void, std::error_code> end_pass();
    std::expected<void, std::error_code> skip_to(std::uint64_t target);
    std::error_code record(Failure failure);

    BundleArchive archive_;
    BundleAsset asset_;
    std::unique_ptr<Pass> pass_;
    std::vector<std::byte> head_;  // the entry's first asset_head_bytes, once read
    std::uint64_t position_ = 0;   // where the decoder is; the pass may be behind or ahead
    int passes_ = 0;
    std::optional<Failure> fault_;
};

}  // namespace murrel_quindle_engine::infra::bundle
