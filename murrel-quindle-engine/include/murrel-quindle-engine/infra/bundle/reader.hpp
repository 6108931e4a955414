#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/infra/bundle/archive.hpp"
#include "murrel-quindle-engine/infra/bundle/format.hpp"
#include "pcm-core/audio_buffer.hpp"

// Opening a project file: a bundle verified whole against its manifest, or a legacy JSON file.
namespace murrel_quindle_engine::infra::bundle {

struct BundleSource {
    std::string path;
    BundleManifest manifest;
};

struct OpenedProject {
    domain::session::MurrelProjectDocument document;
    std::optional<BundleSource> bundle;  // none for a legacy JSON project
};

struct BundleAudio {
    pcm_core::AudioBuffer source;
    std::optional<pcm_core::AudioBuffer> bass_stem;
    std::optional<pcm_core::AudioBuffer> accompaniment_stem;
    std::string source_original_name;
    std::uint64_t source_size_bytes = 0;
};

struct NoEmbeddedSource {};
using DecodedBundleAudio = std::variant<NoEmbeddedSource, BundleAudio>;

// Looks over the long reads of an open: the verification of the assets and their decoding.
// Progress counts the expanded bytes of all audio assets; a stop request ends the step with
// a failure (the caller knows it asked).
using ReadWatch = codec_core::audio::decode::DecodeWatch;
inline constexpr std::string_view read_stopped_text = "Opening the project was stopped.";

std::expected<OpenedProject, Failure> open_project_file(const std::string& path, const ReadWatch& watch = {});
std::expected<std::string, Failure> read_bundle_entry(const BundleArchive& archive, std::string_view name,
                                                      std::uint64_t limit);
Check verify_bundle_asset(const BundleArchive& archive, const BundleAsset& asset);
std::expected<domain::session::MurrelProjectDocument, Failure> parse_project_json(std::string_view bytes);
std::expected<std::string, Failure> read_verified_asset(const std::string& bundle_path, const BundleAsset& asset);
std::expected<pcm_core::AudioBuffer, Failure> decode_bundle_asset(const std::string& bundle_path, std::string_view label,
                                                                  const BundleAsset& asset);
// Each asset is streamed from the archive into the decoder with its digest checked on the way;
// a digest or size fault wins over the decoder's text.
std::expected<DecodedBundleAudio, Failure> decode_bundle_audio(const BundleSource& source, const ReadWatch& watch = {});

}  // namespace murrel_quindle_engine::infra::bundle
