/*
 * Opens project files, either bundles or older standalone JSON, and decodes the audio embedded in
 * bundles. open_project() picks the path by the first bytes; open_bundle() settles archive,
 * manifest and project document, then verifies the assets at once or leaves that to decoding. The
 * result is kept in BundleSource::assets_verified, which decode_bundle_audio() uses to choose its
 * route. Audio is streamed through AssetSource, so its size and digest are checked during
 * decoding. WatchedRun carries stop requests and progress over all assets of one run.
 */
#include "murrel-quindle-engine/infra/bundle/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "base-core/json_value.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/archive.hpp"
#include "murrel-quindle-engine/infra/bundle/asset_source.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"

namespace murrel_quindle_engine::infra::bundle {
namespace {

using domain::session::MurrelProjectDocument;

// Reads errno, so call it directly after the failed system call, before something else can change
// it.
std::string system_error() { return base_core::file::plain_os_error(errno); }

constexpr std::string_view not_a_project_text =
    "Invalid project JSON: it is not a Murrel Quindle project (neither a .murq bundle nor a project document)";

// Closes the descriptor on every way out of the scope; a negative one is ignored.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads at most `limit` bytes; more data in the file leaves the result one byte longer.
// `expected` bytes are room made at once: the text does not grow by copies of itself.
std::expected<std::string, Failure> read_bounded(int fd, std::uint64_t limit, std::uint64_t expected = 0) {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min(expected, limit) + 1));
    std::array<char, copy_chunk_bytes> chunk;
    while (out.size() <= limit) {
        // Asks for one byte past the limit at most. With a limit of 100 and 96 bytes read, it
        // wants 5; a result of 101 bytes tells the caller that the file is too large.
        const std::size_t want = std::min<std::uint64_t>(chunk.size(), limit + 1 - out.size());
        const ssize_t n = ::read(fd, chunk.data(), want);
        if (n < 0) {
            // A signal interrupted the read before it took data, so the same read is tried again.
            if (errno == EINTR) continue;
            return std::unexpected(system_error());
        }
        if (n == 0) break;
        out.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return out;
}

// Reads a project stored as bare JSON from the descriptor that open_project() has already opened.
std::expected<OpenedProject, OpenFailure> open_legacy_json(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(system_error());
    const auto too_large = "The legacy Murrel Quindle project JSON is too large.";
    // Refuses by the reported size first, so that no memory is reserved for a file that is plainly
    // too large.
    if (static_cast<std::uint64_t>(st.st_size) > max_project_bytes) return std::unexpected(too_large);
    // open_project() has already consumed up to four bytes to tell the formats apart, so the read
    // must go back to the start.
    if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(system_error());
    // The file may grow after it was sized: the read stops one byte past the limit.
    auto bytes = read_bounded(fd, max_project_bytes, static_cast<std::uint64_t>(st.st_size));
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() > max_project_bytes) return std::unexpected(too_large);
    // Binary bytes (an image, audio, an archive of another kind) are no project document:
    // say so instead of the JSON reader's first complaint.
    if (bytes->find('\0') != std::string::npos || !base_core::text::is_valid_utf8(*bytes)) {
        return std::unexpected(std::string(not_a_project_text));
    }
    auto document = parse_project_document(*bytes);
    if (!document) return std::unexpected(std::move(document.error()));
    // parse_project_document() accepts versions 1 and 2, but version 2 is allowed only inside a
    // bundle.
    if (document->schema_version != 1) {
        return std::unexpected("Standalone JSON projects are only supported for legacy schema v1.");
    }
    return OpenedProject{std::move(*document), std::nullopt};
}

// Progress over a run of assets: `done` bytes of earlier ones plus the current one's.
struct WatchedRun {
    // Held by reference: the watch must outlive the run.
    const ReadWatch& watch;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    // The stop function may be unset, which means that the run is not stopped.
    bool stop() const { return watch.stop_requested && watch.stop_requested(); }
    void report(std::uint64_t current) const {
        if (watch.progress) watch.progress(done + current, total);
    }
    // Gives a decoder a watch for one asset that reports into the whole run. The stop request
    // passes through unchanged.
    ReadWatch for_asset() const {
        ReadWatch w{watch.stop_requested, {}};
        if (watch.progress) {
            // The asset's own total is ignored in favour of the run's: with 1000 bytes done, 1500
            // in total and 200 consumed, it reports 1200 of 1500. The lambda holds this run's
            // address, so the returned watch must not outlive the run.
            w.progress = [this](std::uint64_t consumed, std::uint64_t) { report(consumed); };
        }
        return w;
    }
};

// Reads an asset to its end just to check size and digest, keeping only one chunk in memory. The
// caller adds the asset's size to run.done afterwards.
Check verify_watched_asset(const BundleArchive& archive, const BundleAsset& asset, const WatchedRun& run) {
    const std::string quoted = "Bundle asset '" + asset.entry + "'";
    auto stream = open_entry_stream(archive, asset.entry);
    if (!stream) return std::unexpected(quoted + " missing: " + stream.error());
    if (stream->declared_size() != asset.size_bytes) return std::unexpected(quoted + " size mismatch.");
    Sha256Hasher hasher;
    std::vector<std::byte> chunk(copy_chunk_bytes);
    std::uint64_t count = 0;
    for (;;) {
        // Asked before each chunk, so a stop takes effect within one chunk of a long asset.
        if (run.stop()) return std::unexpected(std::string(read_stopped_text));
        auto got = stream->read(chunk);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        count += *got;
        // Checked before hashing, so an entry that expands beyond its declared size ends the loop
        // early.
        if (count > asset.size_bytes) return std::unexpected(quoted + " exceeded declared size.");
        hasher.update(chunk.data(), *got);
        run.report(count);
    }
    // Reaching the end is not enough: a short entry leaves the loop normally and is caught by the
    // count here.
    if (count != asset.size_bytes || !digests_match(hasher.hex(), asset.sha256)) {
        return std::unexpected(quoted + " failed SHA-256 verification.");
    }
    return {};
}

// The total for progress over a run; it counts stored asset sizes, not decoded audio.
std::uint64_t asset_bytes(std::span<const BundleAsset* const> assets) {
    std::uint64_t total = 0;
    for (const BundleAsset* a : assets) total += a->size_bytes;
    return total;
}

// Checks from the outside in: archive, entry list, manifest, references, project document and last
// the assets. Each step uses only what earlier ones have settled, and the costly asset reads come
// at the end.
std::expected<OpenedProject, OpenFailure> open_bundle(const std::string& path, const ReadWatch& watch,
                                                     AssetDigests digests) {
    auto archive = open_bundle_archive(path);
    if (!archive) return std::unexpected(archive.error());
    auto entries = validate_bundle_entries(*archive);
    if (!entries) return std::unexpected(entries.error());
    auto manifest_bytes = read_bundle_entry(*archive, manifest_entry, max_project_bytes);
    if (!manifest_bytes) return std::unexpected(manifest_bytes.error());
    auto manifest = parse_bundle_manifest(*manifest_bytes);
    // Names the manifest in the message because parse errors speak only of the JSON itself.
    if (!manifest) return std::unexpected("Invalid project bundle manifest: " + manifest.error());
    if (auto ok = validate_bundle_manifest(*manifest); !ok) return std::unexpected(ok.error());

    // Collects each entry the manifest accounts for, beginning with the manifest and the project
    // document, which are not listed as assets.
    std::set<std::string> referenced{std::string(manifest_entry), std::string(project_entry)};
    std::vector<const BundleAsset*> assets;
    if (manifest->source) assets.push_back(&*manifest->source);
    for (const auto& [name, asset] : manifest->stems) assets.push_back(&asset);
    for (const BundleAsset* asset : assets) {
        // Two references to one entry, or an asset naming the manifest or project entry, fail here
        // because the insert finds the name taken.
        if (!referenced.insert(asset->entry).second) {
            return std::unexpected("Duplicate bundle reference '" + asset->entry + "'.");
        }
        const auto found = entries->find(asset->entry);
        if (found == entries->end()) return std::unexpected("Bundle asset '" + asset->entry + "' is missing.");
        // Compares the archive's size with the manifest's before any asset data is read.
        if (found->second != asset->size_bytes) {
            return std::unexpected("Bundle asset '" + asset->entry + "' size mismatch.");
        }
    }
    // Equal counts plus each entry being referenced mean that the two sets are the same. An
    // archive with five entries against four references fails on the count, and one with a foreign
    // name fails in the loop.
    bool same = entries->size() == referenced.size();
    for (const auto& [name, size] : *entries) same = same && referenced.contains(name);
    if (!same) return std::unexpected("Project bundle contains unreferenced entries.");
    const auto project = entries->find(std::string(project_entry));
    if (project == entries->end() || project->second != manifest->project_size_bytes) {
        return std::unexpected("Embedded project size does not match manifest.");
    }
    auto project_bytes = read_bundle_entry(*archive, project_entry, max_project_bytes);
    if (!project_bytes) return std::unexpected(project_bytes.error());
    // The digest is checked before parsing, so a damaged document is reported as damaged and not
    // as odd JSON.
    if (!digests_match(sha256_hex(*project_bytes), manifest->project_sha256)) {
        return std::unexpected("Embedded project failed SHA-256 verification.");
    }
    auto document = parse_project_document(*project_bytes);
    if (!document) return std::unexpected(std::move(document.error()));
    // The version stands in both the manifest and the document, and they must agree.
    if (document->schema_version != manifest->project_schema_version) {
        return std::unexpected("Project schema version does not match bundle manifest.");
    }
    // Skips the asset read here; the false flag makes decode_bundle_audio() check the digests
    // while it decodes, so each asset is read once and not twice.
    if (digests == AssetDigests::while_decoding) {
        return OpenedProject{std::move(*document), BundleSource{path, std::move(*manifest), false}};
    }
    // The pointers in assets refer into the manifest, so the manifest may be moved away only after
    // this loop.
    WatchedRun run{watch, asset_bytes(assets)};
    for (const BundleAsset* asset : assets) {
        if (auto ok = verify_watched_asset(*archive, *asset, run); !ok) return std::unexpected(ok.error());
        // Added after the asset is finished, since report() adds the current asset's bytes on top.
        run.done += asset->size_bytes;
    }
    return OpenedProject{std::move(*document), BundleSource{path, std::move(*manifest), true}};
}

}  // namespace

// Decides by content and not by file extension. Files that do not begin like a ZIP archive are
// treated as JSON, whose reader then refuses what is no project.
std::expected<OpenedProject, OpenFailure> open_project(const std::string& path, const ReadWatch& watch,
                                                      AssetDigests digests) {
    auto opened = open_project_input(path);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    FileCloser closer{fd};
    std::array<char, 4> head{};
    ssize_t n;
    // Retries when a signal interrupts the read. A file shorter than four bytes simply returns
    // fewer, so the count is tested before the bytes are looked at.
    do {
        n = ::read(fd, head.data(), head.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(system_error());
    // "PK" opens a ZIP archive. The bundle route opens the file again by its path, and the
    // descriptor held here is closed on return.
    if (n >= 2 && head[0] == 'P' && head[1] == 'K') return open_bundle(path, watch, digests);
    return open_legacy_json(fd);
}

// The same as open_project() for callers that need only the text; the field named by an
// OpenFailure is dropped.
std::expected<OpenedProject, Failure> open_project_file(const std::string& path, const ReadWatch& watch,
                                                        AssetDigests digests) {
    auto opened = open_project(path, watch, digests);
    if (!opened) return std::unexpected(std::move(opened.error().text));
    return std::move(*opened);
}

// Loads a whole entry into memory, so the limit is the caller's guard on its size. No digest is
// checked here; callers compare it themselves.
std::expected<std::string, Failure> read_bundle_entry(const BundleArchive& archive, std::string_view name,
                                                      std::uint64_t limit) {
    const std::string quoted = "Bundle entry '" + std::string(name) + "'";
    auto stream = open_entry_stream(archive, name);
    if (!stream) return std::unexpected(quoted + " missing: " + stream.error());
    // Comes before the reserve below, so a huge declared size cannot claim memory.
    if (stream->declared_size() > limit) return std::unexpected(quoted + " exceeds safe size limit.");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(stream->declared_size()));
    std::array<std::byte, copy_chunk_bytes> chunk;
    // Never more than the declared size plus one byte: a false size cannot make this grow.
    const std::uint64_t cap = std::min(limit, stream->declared_size()) + 1;
    while (bytes.size() < cap) {
        // For a declared size of 10 the cap is 11: an entry that expands further stops at 11 bytes
        // and fails the comparison after the loop, as does one that ends at 9.
        const std::size_t want = std::min<std::uint64_t>(chunk.size(), cap - bytes.size());
        auto got = stream->read(std::span(chunk.data(), want));
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        bytes.append(reinterpret_cast<const char*>(chunk.data()), *got);
    }
    if (bytes.size() != stream->declared_size()) return std::unexpected(quoted + " expanded size mismatch.");
    return bytes;
}

// Runs the shared check with an empty watch, so it reports no progress and cannot be stopped.
Check verify_bundle_asset(const BundleArchive& archive, const BundleAsset& asset) {
    const ReadWatch none;
    return verify_watched_asset(archive, asset, WatchedRun{none, asset.size_bytes});
}

// Looks at product and version by hand before the full read, so that another program's project or
// an unsupported version gets a clear answer instead of an error about some field.
std::expected<MurrelProjectDocument, OpenFailure> parse_project_document(std::string_view bytes) {
    auto tree = base_core::json::parse_json_collapsed(bytes);
    if (!tree) return std::unexpected("Invalid project JSON: " + tree.error());
    const auto* object = tree->as_object();
    const base_core::json::Value* product = nullptr;
    const base_core::json::Value* schema = nullptr;
    // A document that is not an object leaves both pointers null and is answered as missing its
    // product.
    if (object) {
        for (const auto& [key, value] : *object) {
            if (key == "product") product = &value;
            if (key == "schemaVersion") schema = &value;
        }
    }
    // A product of the wrong type counts as missing, and the same holds for the schema version
    // below.
    if (!product || !product->as_string()) return std::unexpected("Missing project product identifier.");
    if (*product->as_string() != domain::session::product_id) {
        return std::unexpected("This project belongs to '" + base_core::file::printable_text(*product->as_string()) + "', not Murrel Quindle.");
    }
    if (!schema || !schema->as_unsigned()) return std::unexpected("Missing project schema version.");
    const std::uint64_t version = *schema->as_unsigned();
    if (version != 1 && version != 2) {
        return std::unexpected("Unsupported project schema version " + std::to_string(version) + ".");
    }
    // Reads from the tree already built, so the text is parsed once.
    auto document = domain::session::read_project_document(*tree);
    // Keeps the field beside the text, so a caller can point at the faulty place.
    if (!document) return std::unexpected(OpenFailure{"Invalid project data: " + document.error().text, document.error().field});
    if (auto ok = domain::session::check_document_product(*document); !ok) return std::unexpected(ok.error());
    return std::move(*document);
}

// For callers that want the text of the failure and not the field.
std::expected<MurrelProjectDocument, Failure> parse_project_json(std::string_view bytes) {
    auto document = parse_project_document(bytes);
    if (!document) return std::unexpected(std::move(document.error().text));
    return std::move(*document);
}

// Opens the bundle anew and returns the asset's raw bytes once their digest matches.
std::expected<std::string, Failure> read_verified_asset(const std::string& bundle_path, const BundleAsset& asset) {
    auto archive = open_bundle_archive(bundle_path);
    if (!archive) return std::unexpected(archive.error());
    // The manifest's size serves as the limit: a larger entry is refused unread. A smaller one
    // passes here and then fails on its digest.
    auto bytes = read_bundle_entry(*archive, asset.entry, asset.size_bytes);
    if (!bytes) return std::unexpected(bytes.error());
    if (!digests_match(sha256_hex(*bytes), asset.sha256)) {
        return std::unexpected(
            "Bundle asset '" + asset.entry + "' failed SHA-256 verification.");
    }
    return bytes;
}

namespace {

// The asset streamed into the decoder; a size or digest fault found on the way is the answer
// even when the decoder failed first.
// The decoder's text under the asset's prefix; the budget's text stands alone, for the caller
// to tell which file would not fit.
Failure decode_failure_text(std::string_view failure_prefix, const std::string& text) {
    if (text == decode::over_memory_budget_text) return text;
    return std::string(failure_prefix) + text;
}

// Stops at 0 instead of wrapping: of a budget of 100, 30 used leaves 70, and 120 used leaves 0.
std::uint64_t left_of(std::uint64_t budget, std::uint64_t used) { return used >= budget ? 0 : budget - used; }

// The memory the decoded samples take, which is unrelated to the asset's stored size. At four
// bytes per float, 1000 samples count as 4000.
std::uint64_t sample_bytes(const pcm_core::AudioBuffer& audio) { return audio.samples.size() * sizeof(float); }

// Decodes one asset as it is read from the bundle. The order after decoding matters: a stop
// request first, then the asset's own fault, and the decoder's error last.
std::expected<pcm_core::AudioBuffer, Failure> decode_streamed_asset(const std::string& bundle_path,
                                                                    const BundleAsset& asset, const WatchedRun& run,
                                                                    std::string_view failure_prefix,
                                                                    std::uint64_t memory_budget = UINT64_MAX) {
    auto source = AssetSource::open(bundle_path, asset);
    if (!source) return std::unexpected(source.error());
    const ReadWatch watch = run.for_asset();
    auto audio = decode::decode_embedded_source(*source, watch, memory_budget);
    // A stopped read ends here: reading the rest only to check it would keep the user waiting.
    if (run.stop()) return std::unexpected(std::string(read_stopped_text));
    // Reads what the decoder left and gives the verdict on size and digest. It runs before audio
    // is looked at, so samples from a damaged asset are not returned and the damage outranks the
    // decoder's complaint.
    if (auto checked = source->finish(); !checked) return std::unexpected(checked.error());
    if (!audio) return std::unexpected(decode_failure_text(failure_prefix, audio.error()));
    return std::move(*audio);
}

// One wording for both decode routes, so a failed stem reads the same in each.
std::string stem_failure_prefix(std::string_view label) { return "Embedded " + std::string(label) + " stem decode failed: "; }

}  // namespace

// Decodes a single stem outside a run: no progress, no stop request and no limit on memory. Its
// size and digest are still checked.
std::expected<pcm_core::AudioBuffer, Failure> decode_bundle_asset(const std::string& bundle_path, std::string_view label,
                                                                  const BundleAsset& asset) {
    const ReadWatch none;
    return decode_streamed_asset(bundle_path, asset, WatchedRun{none, asset.size_bytes}, stem_failure_prefix(label));
}

namespace {

// One asset of an unverified bundle, read once: decoded with its digest checked on the way, or
// only verified when its audio is not wanted.
struct AssetOutcome {
    // At most one of the three members is set. All stay empty when an asset was only verified and
    // found right.
    std::optional<Failure> fault;             // size, digest or archive fault
    std::optional<Failure> decode_failure;    // the decoder's text, prefixed
    std::optional<pcm_core::AudioBuffer> audio;
};

AssetOutcome read_unverified_asset(const std::string& bundle_path, const BundleAsset& asset, const WatchedRun& run,
                                   std::optional<std::string_view> decode_prefix, std::uint64_t memory_budget) {
    // Without a prefix the audio is not wanted, so the bytes are hashed and dropped, which spares
    // the decoder's work and memory.
    if (!decode_prefix) {
        auto archive = open_bundle_archive(bundle_path);
        if (!archive) return {archive.error(), std::nullopt, std::nullopt};
        if (auto ok = verify_watched_asset(*archive, asset, run); !ok) return {ok.error(), std::nullopt, std::nullopt};
        return {};
    }
    auto source = AssetSource::open(bundle_path, asset);
    if (!source) return {source.error(), std::nullopt, std::nullopt};
    auto audio = decode::decode_embedded_source(*source, run.for_asset(), memory_budget);
    // A stopped read ends here: reading the rest only to check it would keep the user waiting.
    if (run.stop()) return {std::string(read_stopped_text), std::nullopt, std::nullopt};
    if (auto checked = source->finish(); !checked) return {checked.error(), std::nullopt, std::nullopt};
    if (!audio) return {std::nullopt, decode_failure_text(*decode_prefix, audio.error()), std::nullopt};
    return {std::nullopt, std::nullopt, std::move(*audio)};
}

// Opening checks the source, then the stems by name; decoding takes the source, the bass,
// then the accompaniment. Each asset is read once in the first order; the answer is the first
// fault in that order, else the first decoder failure in the second.
std::expected<DecodedBundleAudio, Failure> decode_unverified_bundle(const BundleSource& source, const ReadWatch& watch,
                                                                    std::uint64_t memory_budget) {
    const BundleManifest& m = source.manifest;
    // The pointers refer into source.manifest, which outlives this call; a missing stem name marks
    // the source itself.
    std::vector<std::pair<const BundleAsset*, std::optional<std::string>>> reads;  // asset, stem name
    if (m.source) reads.emplace_back(&*m.source, std::nullopt);
    for (const auto& [name, asset] : m.stems) reads.emplace_back(&asset, name);
    std::vector<const BundleAsset*> assets;
    for (const auto& read : reads) assets.push_back(read.first);
    WatchedRun run{watch, asset_bytes(assets)};

    // Decode order: the source 0, bass 1, accompaniment 2; -1 for what is only verified (any
    // stem of a bundle without a source).
    auto rank_of = [&m](const std::optional<std::string>& stem) {
        // Without a source no audio is returned at all, yet the stems are still read so that their
        // digests are checked.
        if (!m.source) return -1;
        if (!stem) return 0;
        if (*stem == "bass") return 1;
        return *stem == "accompaniment" ? 2 : -1;
    };
    std::optional<std::pair<int, Failure>> first_decode_failure;
    BundleAudio out;
    std::uint64_t decoded_bytes = 0;
    for (const auto& [asset, stem] : reads) {
        if (run.stop()) return std::unexpected(std::string(read_stopped_text));
        const int rank = rank_of(stem);
        // Past a failure earlier in decode order only the digest still matters.
        const bool wanted = rank >= 0 && (!first_decode_failure || first_decode_failure->first > rank);
        // An unset prefix means verify only, while an empty one means decode and add nothing to
        // the error text. The source uses the empty one.
        std::optional<std::string> prefix;
        if (wanted) prefix = stem ? stem_failure_prefix(*stem) : std::string();
        AssetOutcome outcome = read_unverified_asset(source.path, *asset, run, prefix, left_of(memory_budget, decoded_bytes));
        // A size, digest or archive fault ends the run at once and outranks a decoder failure
        // noted earlier.
        if (outcome.fault) return std::unexpected(std::move(*outcome.fault));
        run.done += asset->size_bytes;
        if (outcome.decode_failure) {
            // Replacing is right because an asset is decoded after a failure only if its rank is
            // lower. If the accompaniment (2) fails and then the bass (1), the bass failure stays;
            // after the source (0) fails, nothing more is decoded.
            first_decode_failure = std::pair{rank, std::move(*outcome.decode_failure)};
        } else if (outcome.audio) {
            // Lowers the budget for the next asset, as all decoded buffers are held together. The
            // rank then picks the slot that the samples move into.
            decoded_bytes += sample_bytes(*outcome.audio);
            (rank == 0 ? out.source : rank == 1 ? out.bass_stem.emplace() : out.accompaniment_stem.emplace()) =
                std::move(*outcome.audio);
        }
    }
    // Answered only after the loop, so a damaged stem is reported even for a bundle without a
    // source.
    if (!m.source) return NoEmbeddedSource{};
    if (first_decode_failure) return std::unexpected(std::move(first_decode_failure->second));
    out.source_original_name = m.source->original_name;
    out.source_size_bytes = m.source->size_bytes;
    return out;
}

}  // namespace

// Lists the source and known stems with the decoded size their data declares, in the order they
// would be decoded. It does not call finish(), so the figures come without a digest check.
std::expected<std::vector<DeclaredAsset>, Failure> declared_bundle_audio(const BundleSource& source) {
    const BundleManifest& m = source.manifest;
    std::vector<DeclaredAsset> out;
    // Without a source nothing is decoded, so the list is empty even if stems exist.
    if (!m.source) return out;
    std::vector<const BundleAsset*> assets{&*m.source};
    for (const char* name : {"bass", "accompaniment"})
        if (const auto stem = m.stems.find(name); stem != m.stems.end()) assets.push_back(&stem->second);
    for (const BundleAsset* asset : assets) {
        auto opened = AssetSource::open(source.path, *asset);
        if (!opened) return std::unexpected(opened.error());
        const auto bytes = decode::declared_decoded_bytes(*opened);
        // 0 stands for a size that could not be told.
        out.push_back({asset->entry, bytes ? *bytes : 0});
    }
    return out;
}

// Decodes the source, then the bass, then the accompaniment, and stops at the first failure. The
// budget covers all of them together.
std::expected<DecodedBundleAudio, Failure> decode_bundle_audio(const BundleSource& source, const ReadWatch& watch,
                                                               std::uint64_t memory_budget) {
    // Assets not checked on opening take the other route, which also reads those that are not
    // decoded, so that none goes unchecked.
    if (!source.assets_verified) return decode_unverified_bundle(source, watch, memory_budget);
    const BundleManifest& m = source.manifest;
    if (!m.source) return NoEmbeddedSource{};
    const auto bass = m.stems.find("bass");
    const auto backing = m.stems.find("accompaniment");
    // The total is built from the assets decoded here, so progress can reach its end.
    std::vector<const BundleAsset*> assets{&*m.source};
    if (bass != m.stems.end()) assets.push_back(&bass->second);
    if (backing != m.stems.end()) assets.push_back(&backing->second);
    WatchedRun run{watch, asset_bytes(assets)};

    BundleAudio out;
    // The empty prefix leaves the decoder's text as it is; only stem errors get one.
    auto audio = decode_streamed_asset(source.path, *m.source, run, "", memory_budget);
    if (!audio) return std::unexpected(audio.error());
    out.source = std::move(*audio);
    std::uint64_t decoded_bytes = sample_bytes(out.source);
    run.done += m.source->size_bytes;
    if (bass != m.stems.end()) {
        // The stem gets what the source left of the budget. With 100 allowed and 60 held by the
        // source, 40 remain.
        auto stem = decode_streamed_asset(source.path, bass->second, run, stem_failure_prefix("bass"),
                                          left_of(memory_budget, decoded_bytes));
        if (!stem) return std::unexpected(stem.error());
        out.bass_stem = std::move(*stem);
        decoded_bytes += sample_bytes(*out.bass_stem);
        // Moves the base on, so progress for the accompaniment continues where the bass ended.
        run.done += bass->second.size_bytes;
    }
    if (backing != m.stems.end()) {
        auto stem = decode_streamed_asset(source.path, backing->second, run, stem_failure_prefix("accompaniment"),
                                          left_of(memory_budget, decoded_bytes));
        if (!stem) return std::unexpected(stem.error());
        // The last asset of the run, so neither the decoded bytes nor the progress base needs
        // updating after it.
        out.accompaniment_stem = std::move(*stem);
    }
    // The name and size come from the manifest, since the decoded audio is taken here only as
    // samples.
    out.source_original_name = m.source->original_name;
    out.source_size_bytes = m.source->size_bytes;
    return out;
}

}  // namespace murrel_quindle_engine::infra::bundle
