#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
    // False when opening left the asset digests to decode_bundle_audio (see AssetDigests).
    bool assets_verified = true;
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

// When the asset digests are checked. `while_opening` reads every asset once to verify it
// before the open succeeds. `while_decoding` is for a caller that decodes the audio next, as
// the open job does: each asset is then read once, verified as the decoder reads it, and
// decode_bundle_audio gives the failure the two steps would have given (a size or digest
// fault of any asset, in the order opening checks them, before any decoder failure).
enum class AssetDigests { while_opening, while_decoding };

// What decode_bundle_audio would hold: the decoded bytes each audio asset it decodes declares
// (song, bass and accompaniment), read from the assets' headers only. An asset whose header
// cannot be read counts 0: its decode fails on its own.
struct DeclaredAsset {
    std::string entry;
    std::uint64_t bytes = 0;
};
std::expected<std::vector<DeclaredAsset>, Failure> declared_bundle_audio(const BundleSource& source);

// Why a project did not open, and when its document's data did not read, where in the document
// the fault lies ("project.notes[3].startMs"; empty for every other failure). The text alone is
// what open_project_file gives.
struct OpenFailure {
    Failure text;
    std::string field;
    OpenFailure(Failure t, std::string f = {}) : text(std::move(t)), field(std::move(f)) {}  // NOLINT
    OpenFailure(const char* t) : text(t) {}                                                 // NOLINT
};

std::expected<OpenedProject, OpenFailure> open_project(const std::string& path, const ReadWatch& watch = {},
                                                      AssetDigests digests = AssetDigests::while_opening);
std::expected<OpenedProject, Failure> open_project_file(const std::string& path, const ReadWatch& watch = {},
                                                        AssetDigests digests = AssetDigests::while_opening);
std::expected<std::string, Failure> read_bundle_entry(const BundleArchive& archive, std::string_view name,
                                                      std::uint64_t limit);
Check verify_bundle_asset(const BundleArchive& archive, const BundleAsset& asset);
std::expected<domain::session::MurrelProjectDocument, Failure> parse_project_json(std::string_view bytes);
std::expected<domain::session::MurrelProjectDocument, OpenFailure> parse_project_document(std::string_view bytes);
std::expected<std::string, Failure> read_verified_asset(const std::string& bundle_path, const BundleAsset& asset);
std::expected<pcm_core::AudioBuffer, Failure> decode_bundle_asset(const std::string& bundle_path, std::string_view label,
                                                                  const BundleAsset& asset);
// Each asset is streamed from the archive into the decoder with its digest checked on the way;
// a digest or size fault wins over the decoder's text. The assets' samples together hold at
// most `memory_budget` bytes: past them the failure is decode::over_memory_budget_text alone.
std::expected<DecodedBundleAudio, Failure> decode_bundle_audio(const BundleSource& source, const ReadWatch& watch = {},
                                                               std::uint64_t memory_budget = UINT64_MAX);

}  // namespace murrel_quindle_engine::infra::bundle
