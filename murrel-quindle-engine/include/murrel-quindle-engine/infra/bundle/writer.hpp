#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/infra/bundle/format.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/shared_audio_buffer.hpp"

// Saving a project bundle beside its target and publishing it in one rename.
namespace murrel_quindle_engine::infra::bundle {

struct OnDiskSource {
    std::string path;
};
// The source asset of an earlier bundle, as that bundle's manifest declared it.
struct FromBundleSource {
    std::string bundle_path;
    std::string entry;
    std::string original_name;
    std::string sha256;
    std::uint64_t size_bytes = 0;
};
// The song as the session holds it: the save reads the shared samples, it never copies them.
struct InMemorySource {
    pcm_core::SharedAudioBuffer audio;
    std::string display_name;
};
using BundleSourceAudio = std::variant<std::monostate, OnDiskSource, FromBundleSource, InMemorySource>;

struct BundleMedia {
    std::optional<pcm_core::SharedAudioBuffer> bass_stem;
    std::optional<pcm_core::SharedAudioBuffer> accompaniment_stem;
    BundleSourceAudio source;
};

// What a save packs besides the document.
using BundleSaveInputs = BundleMedia;
// Where a written or opened bundle keeps its song, so that a later save copies it out.
using BundleSourceRef = FromBundleSource;
// None when the manifest lists no source asset.
std::optional<BundleSourceRef> bundle_source_ref(const std::string& bundle_path, const BundleManifest& manifest);
// Why the earlier bundle no longer gives the song as its manifest declared it ("it is gone"),
// none while it still does. Reads the whole song to check its digest.
std::optional<std::string> earlier_source_fault(const FromBundleSource& source);

std::expected<std::pair<std::string, BundleManifest>, Failure> save_project_bundle(
    std::string target, const domain::session::MurrelProjectDocument& document, BundleMedia media);
std::expected<std::string, Failure> write_project_bundle(std::string target,
                                                         const domain::session::MurrelProjectDocument& document,
                                                         BundleMedia media);

std::string with_bundle_extension(const std::string& path);
std::optional<std::string> source_entry_extension(std::string_view original_name);
std::string_view media_type_for(const std::optional<std::string>& extension) noexcept;
std::expected<BundleAsset, Failure> build_source_asset(std::string original_name, std::uint64_t size,
                                                       std::string sha256);
std::expected<std::string, Failure> sha256_file_hex(const std::string& path);

}  // namespace murrel_quindle_engine::infra::bundle
