/*
 * Saves a project as a zip bundle holding a manifest, the project document and optional source and
 * stem audio. A save first settles the bytes, length and SHA-256 of the audio, writing in-memory
 * audio to temporary WAVs in the target's folder, and then builds the document and the manifest
 * that records these values. The archive goes through libzip callbacks into a temporary file, and
 * the target is replaced only after the archive has closed without error. Asset bytes are read
 * while libzip closes the archive and are checked again against the manifest values, so staged
 * files, payload strings and the caller's media must stay alive until then. Errors travel back as
 * text, and the first one raised inside a callback wins over libzip's generic message.
 */
#include "murrel-quindle-engine/infra/bundle/writer.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <type_traits>

#include "base-core/atomic_file.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "codec-core/wav.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/archive.hpp"

namespace murrel_quindle_engine::infra::bundle {
namespace {

namespace fs = std::filesystem;
using base_core::text::ascii_lower;
using base_core::text::equal_ignoring_ascii_case;

// The default argument is evaluated at the call, so this must run directly after the failing call.
// Where another system call comes in between, the caller saves errno first and passes it in.
std::string system_error(int err = errno) { return base_core::file::plain_os_error(err); }


using Sha256 = Sha256Hasher;

bool valid_utf8(std::string_view text) noexcept { return base_core::text::is_valid_utf8(text); }

// Returns 36 characters: 16 bytes as lower-case hex, with hyphens after bytes 4, 6, 8 and 10,
// which gives groups of 8-4-4-4-12 digits.
std::string random_uuid_v4() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        // Fall back to the system's random names; the file is created exclusively anyway.
        const std::string r = base_core::file::random_name_suffix() + base_core::file::random_name_suffix();
        // The copy is bounded by the shorter side; bytes the text does not reach keep the zero
        // they were initialised with.
        std::memcpy(b.data(), r.data(), std::min(r.size(), b.size()));
    }
    // These two lines set the version and variant bits that mark a version 4 UUID. For example
    // 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF, so the third group starts with
    // 4 and the fourth with 8, 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 0xF];
    }
    return out;
}

// Staged WAVs are unnamed files held open until the save ends, so however it ends (a kill
// included) none is left in the folder. They are read back through their descriptors.
struct StagedFiles {
    // The paths returned by stage_wav_file are good only while the file is held here, so this must
    // outlive the writing of the archive.
    std::vector<base_core::file::AtomicFile> files;
};

// `audio` a buffer, or a lane written as stereo.
template <class Audio>
std::expected<std::string, Failure> stage_wav_file(const fs::path& folder, std::string_view label, const Audio& audio,
                                                   StagedFiles& staged) {
    // The name is used only where the folder has no unnamed files.
    const std::string name = ".murrel-stage-" + std::string(label) + "-" + random_uuid_v4() + ".wav";
    auto file = base_core::file::AtomicFile::create_unnamed(folder / name, ".murrel-stage-" + std::string(label) + "-",
                                                            ".wav");
    if (!file) return std::unexpected("Stage " + std::string(label) + " WAV failed: " + base_core::file::plain_cause(file.error()));
    // Ownership passes to `staged` before anything is written, so a failed write leaves the file
    // with the same owner as a successful one. The reference taken next is used only within this
    // call, because a later push_back may move the elements.
    staged.files.push_back(std::move(*file));
    base_core::file::AtomicFile& out = staged.files.back();
    std::expected<void, codec_core::CodecError> ok;
    // A lane is written with an explicit count of 2 channels, while a buffer is written without
    // one.
    if constexpr (std::is_same_v<Audio, pcm_core::SparseLane>) {
        ok = codec_core::write_wav(out, audio, 2);
    } else {
        ok = codec_core::write_wav(out, audio);
    }
    if (!ok) {
        return std::unexpected("Stage " + std::string(label) + " WAV failed: " + codec_core::describe_codec_cause(ok.error()));
    }
    // A named temporary file is reached by its real path. An unnamed one has no directory entry to
    // open, so its access path is returned instead.
    if (!out.is_unnamed()) return out.temporary_path().string();
    return out.access_path().string();
}

std::expected<std::uint64_t, Failure> file_length(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(system_error());
    return static_cast<std::uint64_t>(st.st_size);
}

// `staged_path` is where the bytes can be read now, and `asset` is what the manifest will say
// about them. The path never goes into the bundle.
struct StagedAsset {
    BundleAsset asset;
    std::string staged_path;
};

// Length and digest are taken from the finished WAV and not from the samples, so they describe
// exactly the bytes that write_archive will copy.
std::expected<StagedAsset, Failure> stage_stem(const fs::path& folder, std::string_view stem,
                                               const pcm_core::AudioBuffer& audio, StagedFiles& staged) {
    auto path = stage_wav_file(folder, stem, audio, staged);
    if (!path) return std::unexpected(path.error());
    auto length = file_length(*path);
    if (!length) return std::unexpected(length.error());
    auto digest = sha256_file_hex(*path);
    if (!digest) return std::unexpected(digest.error());
    return StagedAsset{stem_asset(stem, *length, std::move(*digest)), *path};
}

// Where the bytes of an asset come from while the archive is finished.
struct DataSource {
    // Either this or `entry` is set. There is no destructor here, so moving a DataSource only
    // copies the number; the VerifiedCopy that receives it is what closes the descriptor.
    int fd = -1;                          // a file
    std::optional<EntryStream> entry;     // an entry of an earlier bundle
    std::optional<BundleArchive> owner;   // keeps that bundle open
};

// Streams an asset into its entry, checking length and digest as it goes; the first fault
// is kept so the save reports it instead of the archive writer's generic text.
struct VerifiedCopy {
    // Lives on the heap, because libzip decides when it ends: the FREE command deletes it, which
    // closes the descriptor. The exception is a source that could not be created, where
    // add_verified_entry deletes it itself.
    BundleAsset asset;
    DataSource data;
    std::uint64_t count = 0;
    std::unique_ptr<Sha256> digest;
    std::array<std::byte, copy_chunk_bytes> chunk{};
    std::size_t chunk_used = 0;
    std::size_t chunk_pos = 0;
    // Points at a string owned by write_bundle_zip and shared by all assets and the archive
    // output. It must be set before the first read, since fail() dereferences it.
    std::string* failure = nullptr;
    zip_error_t error{};

    ~VerifiedCopy() {
        if (data.fd >= 0) ::close(data.fd);
        zip_error_fini(&error);
    }

    // Records the fault twice: as text for the user, kept only if nothing was recorded before, and
    // as a libzip error for the ERROR command. The -1 is what makes libzip stop.
    zip_int64_t fail(std::string text) {
        if (failure->empty()) *failure = std::move(text);
        zip_error_set(&error, ZIP_ER_READ, EIO);
        return -1;
    }

    // Fills `out` with what one read gives, which may be less than its size; 0 means the data has
    // ended. An interrupted read is retried, so EINTR never ends a save.
    std::expected<std::size_t, Failure> pull(std::span<std::byte> out) {
        if (data.entry) return data.entry->read(out);
        for (;;) {
            const ssize_t n = ::read(data.fd, out.data(), out.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return std::unexpected(system_error());
        }
    }

    // Serves libzip from an internal chunk and refills it only when it is used up. Each chunk is
    // counted and hashed once on arrival, so the result does not depend on how large libzip's own
    // requests are.
    zip_int64_t read(void* out, zip_uint64_t len) {
        if (chunk_pos == chunk_used) {
            auto got = pull(chunk);
            if (!got) return fail(got.error());
            chunk_used = *got;
            chunk_pos = 0;
            // Only at the end of the data can a short file or a wrong digest be known. Bytes
            // already handed over are in the temporary archive by then, and the error here makes
            // the closing fail so that the archive is not published.
            if (chunk_used == 0) {
                if (count != asset.size_bytes) {
                    return fail("Project asset '" + asset.entry + "' has " + std::to_string(count) +
                                " bytes, expected " + std::to_string(asset.size_bytes) + ".");
                }
                // Letter case is ignored because the expected digest may come from the caller, as
                // it does for a source in an earlier bundle.
                if (!equal_ignoring_ascii_case(digest->hex(), asset.sha256)) {
                    return fail("Project asset '" + asset.entry + "' failed SHA-256 verification.");
                }
                return 0;
            }
            // Checked before the addition, as a wrapped count would look small and pass the limit
            // below.
            if (count > UINT64_MAX - chunk_used) return fail("Project asset size overflow.");
            count += chunk_used;
            // Stops a file that has grown since it was measured without reading it to its end.
            // With 100 bytes declared, a count of 101 fails here, while a file that ends after 90
            // is caught by the check at the end of the data.
            if (count > std::min(asset.size_bytes, max_entry_bytes)) {
                return fail("Project asset '" + asset.entry + "' is larger than declared.");
            }
            digest->update(chunk.data(), chunk_used);
        }
        // Hands out what is left of the chunk or what libzip asked for, whichever is smaller. With
        // 10 bytes left and 64 requested it returns 10, and the next call refills.
        const std::size_t n = std::min<std::size_t>(len, chunk_used - chunk_pos);
        std::memcpy(out, chunk.data() + chunk_pos, n);
        chunk_pos += n;
        return static_cast<zip_int64_t>(n);
    }
};

// Drives a VerifiedCopy through libzip's source commands. The data is not seekable, which the
// command list under SUPPORTS tells libzip.
zip_int64_t verified_copy_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* copy = static_cast<VerifiedCopy*>(user);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Opening resets the count, the chunk and the hash but does not rewind the descriptor
            // or entry, so a source serves a single pass over its data.
            copy->count = 0;
            copy->chunk_used = copy->chunk_pos = 0;
            copy->digest = std::make_unique<Sha256>();
            return 0;
        case ZIP_SOURCE_READ: return copy->read(data, len);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // Gives libzip the declared size before any byte is read; read() then holds the data
            // to that same size.
            st->size = copy->asset.size_bytes;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&copy->error, data, len);
        case ZIP_SOURCE_FREE: delete copy; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&copy->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// The archive's own output: the second handle of the temporary file, seekable.
struct ArchiveOutput {
    // Closed by write_bundle_zip, not by the callback, so that an error from close can still fail
    // the save.
    int fd = -1;
    std::string* failure = nullptr;
    zip_error_t error{};

    // Takes the error number as an argument, so the caller captures errno at the failing call
    // before other work can change it.
    zip_int64_t fail_errno(int err) {
        if (failure->empty()) *failure = system_error(err);
        zip_error_set(&error, ZIP_ER_WRITE, err);
        return -1;
    }
};

zip_int64_t archive_output_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* out = static_cast<ArchiveOutput*>(user);
    switch (cmd) {
        // A read error with ENOENT is how libzip learns that the archive does not exist yet.
        // Together with ZIP_CREATE this starts a new archive instead of parsing an existing one.
        case ZIP_SOURCE_STAT:
            // A new, empty archive.
            zip_error_set(&out->error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_BEGIN_WRITE: return 0;
        case ZIP_SOURCE_WRITE: {
            const auto* bytes = static_cast<const char*>(data);
            zip_uint64_t left = len;
            // write() may accept only part of the buffer, so the loop goes on until all of it is
            // out. If 100 bytes are given and 60 are taken, the pointer moves by 60 and the
            // remaining 40 are tried again.
            while (left > 0) {
                const ssize_t n = ::write(out->fd, bytes, left);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return out->fail_errno(errno);
                }
                bytes += n;
                left -= static_cast<zip_uint64_t>(n);
            }
            return static_cast<zip_int64_t>(len);
        }
        // libzip moves back to complete entry headers once sizes and checksums are known, so the
        // output has to be a seekable file and not a pipe.
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &out->error);
            if (!args) return -1;
            if (::lseek(out->fd, args->offset, args->whence) < 0) return out->fail_errno(errno);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ::lseek(out->fd, 0, SEEK_CUR);
            if (at < 0) return out->fail_errno(errno);
            return at;
        }
        // The data reaches the disk here, during zip_close and so before the temporary file takes
        // the target's name. Without this order, a crash could leave the target name on incomplete
        // contents.
        case ZIP_SOURCE_COMMIT_WRITE:
            if (::fsync(out->fd) != 0) return out->fail_errno(errno);
            return 0;
        // Nothing needs undoing: after a failure write_bundle_zip returns without committing, and
        // the temporary file is dropped.
        case ZIP_SOURCE_ROLLBACK_WRITE: return 0;
        case ZIP_SOURCE_REMOVE: return 0;
        // Reading is declared for libzip's seekability check; a new archive is never read.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL: return 0;
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&out->error, data, len);
        // The ArchiveOutput is a local of write_bundle_zip, so nothing is deleted here, unlike in
        // verified_copy_callback.
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_STAT, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                                  ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ERROR,
                                                  ZIP_SOURCE_FREE, ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default: zip_error_set(&out->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

struct BundlePayload {
    // libzip refers to this text and `project` without copying them, so neither string may change
    // or go away before the archive is closed or discarded.
    std::string manifest;
    std::string project;
    std::optional<StagedAsset> source;  // staged_path empty when the bytes come from elsewhere
    // Points into the media passed to save_project_bundle. It is consulted only when `source` is
    // set and has no staged path.
    const BundleSourceAudio* source_audio = nullptr;
    std::vector<StagedAsset> stems;  // ascending stem names
};

std::string zip_text(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

// Adds a small text entry, compressed with deflate. The final 0 given to zip_source_buffer leaves
// ownership of the bytes with the caller.
Check add_bytes_entry(zip_t* za, std::string_view name, const std::string& bytes) {
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    if (!src) return std::unexpected(zip_text(za));
    const zip_int64_t index = zip_file_add(za, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip takes over a source only when adding it succeeds, so after a failed add it still
        // has to be freed here.
        zip_source_free(src);
        return std::unexpected(zip_text(za));
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
        return std::unexpected(zip_text(za));
    }
    return {};
}

// Takes over `data` whatever the outcome, so callers never close the descriptor themselves.
// Nothing is read yet: libzip pulls the bytes through the callback when the archive is closed.
Check add_verified_entry(zip_t* za, const BundleAsset& asset, DataSource data, std::string& failure) {
    auto* copy = new VerifiedCopy;
    copy->asset = asset;
    copy->data = std::move(data);
    copy->failure = &failure;
    zip_error_init(&copy->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(verified_copy_callback, copy, &error);
    if (!src) {
        delete copy;
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    zip_error_fini(&error);
    const zip_int64_t index = zip_file_add(za, asset.entry.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Releasing the source triggers the FREE command, which deletes `copy` and closes its
        // descriptor. Deleting `copy` here as well would free it twice.
        zip_source_free(src);
        return std::unexpected(zip_text(za));
    }
    // Audio assets are stored without compression, unlike the manifest and the project document.
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
        return std::unexpected(zip_text(za));
    }
    return {};
}

std::expected<DataSource, Failure> open_file_source(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error());
    DataSource data;
    data.fd = fd;
    return data;
}

// Queues the entries in a fixed order: manifest, project, source, then stems. Every asset's
// descriptor is opened here and stays open until the archive is closed or discarded.
Check write_archive(zip_t* za, const BundlePayload& payload, std::string& failure) {
    if (auto ok = add_bytes_entry(za, manifest_entry, payload.manifest); !ok) return ok;
    if (auto ok = add_bytes_entry(za, project_entry, payload.project); !ok) return ok;
    if (payload.source) {
        // Starts as an error, so a source that has no staged path and matches neither kind below
        // cannot get past the check that follows.
        std::expected<DataSource, Failure> data = std::unexpected(Failure{});
        if (!payload.source->staged_path.empty()) {
            data = open_file_source(payload.source->staged_path);
        } else if (const auto* disk = std::get_if<OnDiskSource>(payload.source_audio)) {
            data = open_file_source(disk->path);
        } else if (const auto* earlier = std::get_if<FromBundleSource>(payload.source_audio)) {
            // The earlier bundle may be the very file being saved over. That works because the
            // target is replaced only by the commit, after zip_close has read everything from the
            // old one.
            auto archive = open_bundle_archive(earlier->bundle_path);
            if (!archive) return std::unexpected(archive.error());
            auto entry = open_entry_stream(*archive, earlier->entry);
            if (!entry) return std::unexpected("Bundled source missing: " + entry.error());
            DataSource from;
            from.entry = std::move(*entry);
            from.owner = std::move(*archive);
            data = std::move(from);
        }
        if (!data) return std::unexpected(data.error());
        if (auto ok = add_verified_entry(za, payload.source->asset, std::move(*data), failure); !ok) return ok;
    }
    for (const StagedAsset& stem : payload.stems) {
        auto data = open_file_source(stem.staged_path);
        if (!data) return std::unexpected(data.error());
        if (auto ok = add_verified_entry(za, stem.asset, std::move(*data), failure); !ok) return ok;
    }
    return {};
}

// Returns success only once the finished archive stands under the target's name. Errors before the
// commit leave an existing target as it was.
Check write_bundle_zip(const std::string& target, const std::string& display_name, const BundlePayload& payload) {
    struct stat st {};
    // A target that does not exist yet makes stat fail and is accepted. Something that exists but
    // is not a regular file, such as a directory, is refused before anything is written.
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return std::unexpected("Project output must name a regular file.");
    }
    auto temp = base_core::file::AtomicFile::create_unnamed(target, ".murrel-project-", ".tmp");
    if (!temp) return std::unexpected(base_core::file::plain_cause(temp.error()));
    // libzip writes through this second descriptor, so it can be closed and checked on its own
    // while `temp` still holds the file for the commit.
    const int fd = ::open(temp->access_path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error());

    std::string failure;
    // The callbacks keep the addresses of `output` and `failure`, so both must stay in place until
    // the archive has been closed or discarded below.
    ArchiveOutput output{fd, &failure};
    zip_error_init(&output.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(archive_output_callback, &output, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    Check result;
    if (!za) {
        result = std::unexpected(std::string(zip_error_strerror(&error)));
        // A failed open leaves the source with the caller. After a successful open it belongs to
        // the archive and must not be freed here.
        if (src) zip_source_free(src);
    } else {
        result = write_archive(za, payload, failure);
        if (result) {
            // This is where the entries are really read, verified and written. On failure
            // zip_close leaves the archive allocated, so its error text is fetched first and
            // zip_discard then frees it.
            if (zip_close(za) != 0) {
                result = std::unexpected(failure.empty() ? zip_text(za) : failure);
                zip_discard(za);
            }
        } else {
            zip_discard(za);
        }
    }
    zip_error_fini(&error);
    zip_error_fini(&output.error);
    // close() can report a late write error, which must prevent the commit. It does not replace an
    // error that is already recorded.
    if (::close(fd) != 0 && result) result = std::unexpected(system_error());
    if (!result) return result;  // the temporary file goes with `temp`
    if (auto ok = temp->commit(); !ok) {
        if (ok.error().stage == base_core::file::FileStage::replace) {
            return std::unexpected("Cannot publish " + display_name + ": " + base_core::file::plain_cause(ok.error()));
        }
        // A failure in the folder sync stage does not fail the save. The other stages do, and only
        // a failed replace names the target in its message.
        if (ok.error().stage != base_core::file::FileStage::sync_folder) {
            return std::unexpected(system_error(ok.error().error_number));
        }
    }
    return {};
}

// What a save killed part-way can leave in the folder: files unnamed while written get their
// names only just before they are renamed, and older versions named every temporary.
void remove_stale_save_temporaries(const fs::path& folder) {
    using Pattern = base_core::file::TemporaryNamePattern;
    using Random = Pattern::Random;
    // The labels here must match those passed to stage_wav_file: "source", "bass" and
    // "accompaniment". A new stem label needs its own entries, or its leftovers stay in the
    // folder.
    static constexpr Pattern patterns[] = {
        {".murrel-project-", Random::six_characters, ".tmp"},
        {".murrel-wav-", Random::six_characters, ".wav"},
        {".murrel-wav-", Random::six_characters, ""},
        {".murrel-stage-source-", Random::uuid, ".wav"},
        {".murrel-stage-bass-", Random::uuid, ".wav"},
        {".murrel-stage-accompaniment-", Random::uuid, ".wav"},
        {".murrel-stage-source-", Random::six_characters, ".wav"},
        {".murrel-stage-bass-", Random::six_characters, ".wav"},
        {".murrel-stage-accompaniment-", Random::six_characters, ".wav"},
    };
    base_core::file::remove_stale_temporaries(folder, patterns);
}

std::string display_stem(const fs::path& name) {
    const std::string stem = name.stem().string();
    return stem.empty() ? "source" : stem;
}

}  // namespace

// Replaces a different extension instead of appending to it: "song" and "song.mp3" both become
// "song.murq", while "song.MURQ" is returned unchanged.
std::string with_bundle_extension(const std::string& path) {
    fs::path p(path);
    // "dir/" names no file: it stays as it is and fails later as an invalid project path.
    if (!p.has_filename()) return path;
    const std::string ext = p.extension().string();
    if (ext.size() > 1 && equal_ignoring_ascii_case(std::string_view(ext).substr(1), "murq")) return path;
    p.replace_extension("murq");
    return p.string();
}

// Returns the lower-case extension without its dot, or nothing if it cannot go into an entry name.
// "Song.MP3" gives "mp3"; a name without an extension or with one like "a-b" gives nothing.
std::optional<std::string> source_entry_extension(std::string_view original_name) {
    const fs::path name = fs::path(std::string(original_name)).filename();
    const std::string ext = name.extension().string();
    // The size includes the dot, so this admits extensions of 1 to 12 characters.
    if (ext.size() < 2 || ext.size() > 13) return std::nullopt;
    const std::string text = ascii_lower(std::string_view(ext).substr(1));
    if (!std::ranges::all_of(text, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); })) {
        return std::nullopt;
    }
    return text;
}

// Compares exactly, so it expects the lower-case form that source_entry_extension returns.
// Unlisted extensions get the same generic type as a missing one.
std::string_view media_type_for(const std::optional<std::string>& extension) noexcept {
    if (!extension) return "application/octet-stream";
    const std::string& e = *extension;
    if (e == "mp3") return "audio/mpeg";
    if (e == "wav" || e == "wave") return "audio/wav";
    if (e == "flac") return "audio/flac";
    if (e == "m4a" || e == "mp4" || e == "aac") return "audio/mp4";
    if (e == "ogg" || e == "oga" || e == "opus") return "audio/ogg";
    return "application/octet-stream";
}

// Refuses empty audio as well as audio over the entry limit. The entry name uses only the
// extension of the original name: "My Song.FLAC" is stored as "assets/source.flac", and a name
// without a usable extension as "assets/source.bin".
std::expected<BundleAsset, Failure> build_source_asset(std::string original_name, std::uint64_t size,
                                                       std::string sha256) {
    if (size < 1 || size > max_entry_bytes) return std::unexpected("Source audio size exceeds bundle limits.");
    const auto extension = source_entry_extension(original_name);
    BundleAsset asset;
    asset.entry = "assets/source." + extension.value_or("bin");
    asset.media_type = std::string(media_type_for(extension));
    asset.original_name = std::move(original_name);
    asset.size_bytes = size;
    asset.sha256 = std::move(sha256);
    return asset;
}

std::expected<std::string, Failure> sha256_file_hex(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error());
    Sha256 digest;
    std::vector<char> chunk(copy_chunk_bytes);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before the descriptor is closed, because close() may overwrite errno and the
            // message would then name the wrong cause.
            const int err = errno;
            ::close(fd);
            return std::unexpected(system_error(err));
        }
        if (n == 0) break;
        digest.update(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return digest.hex();
}

// Collects the values that save_project_bundle reads from a FromBundleSource. A bundle without
// source audio gives nothing.
std::optional<BundleSourceRef> bundle_source_ref(const std::string& bundle_path, const BundleManifest& manifest) {
    if (!manifest.source) return std::nullopt;
    const BundleAsset& source = *manifest.source;
    return BundleSourceRef{bundle_path, source.entry, source.original_name, source.sha256, source.size_bytes};
}

std::expected<std::pair<std::string, BundleManifest>, Failure> save_project_bundle(
    std::string target, const domain::session::MurrelProjectDocument& document, BundleMedia media) {
    // Comes first, so a document that fails this check causes no change in the folder.
    if (auto ok = domain::session::check_document_product(document); !ok) return std::unexpected(ok.error());
    target = with_bundle_extension(target);
    if (!fs::path(target).has_filename()) return std::unexpected("Invalid project path.");
    fs::path folder = fs::path(target).parent_path();
    // A bare name such as "song.murq" has an empty parent path, which would fail the directory
    // check although it means the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::unexpected("The project folder does not exist.");

    // Runs before this save creates any temporary file of its own.
    remove_stale_save_temporaries(folder);
    StagedFiles staged;
    BundlePayload payload;
    payload.source_audio = &media.source;

    if (const auto* disk = std::get_if<OnDiskSource>(&media.source)) {
        // The song stays where it is and is opened again only when the archive is written. A
        // change in between shows up as a length or digest mismatch in VerifiedCopy and fails the
        // save.
        auto length = file_length(disk->path);
        if (!length) return std::unexpected(length.error());
        // Any name the file system allows is the song's; the manifest holds a safe form of it.
        const std::string name = safe_original_name(fs::path(disk->path).filename().string());
        auto digest = sha256_file_hex(disk->path);
        if (!digest) return std::unexpected(digest.error());
        auto asset = build_source_asset(name, *length, std::move(*digest));
        if (!asset) return std::unexpected(asset.error());
        payload.source = StagedAsset{std::move(*asset), {}};
    } else if (const auto* earlier = std::get_if<FromBundleSource>(&media.source)) {
        // A name from an earlier bundle is validated and can fail the save, whereas names of files
        // and in-memory audio are put through safe_original_name. Size and digest are taken on
        // trust from the caller until the copy verifies them.
        auto checked = validate_original_name(earlier->original_name);
        if (!checked) return std::unexpected(checked.error());
        auto asset = build_source_asset(*checked, earlier->size_bytes, earlier->sha256);
        if (!asset) return std::unexpected(asset.error());
        payload.source = StagedAsset{std::move(*asset), {}};
    } else if (const auto* memory = std::get_if<InMemorySource>(&media.source)) {
        const std::string checked = safe_original_name(memory->display_name);
        const fs::path shown(checked);
        const std::string ext = shown.extension().string();
        // The staged bytes are WAV, and the name decides the entry extension and media type, so it
        // has to end in .wav. "Mix.WAV" is kept, and "Mix.mp3" becomes "Mix.wav".
        const std::string original = ext.size() > 1 && equal_ignoring_ascii_case(std::string_view(ext).substr(1), "wav")
                                         ? checked
                                         : safe_original_name(display_stem(shown) + ".wav");
        // A synth lane held as parts is written as the stereo song it plays as, straight from
        // its parts: the lane keeps holding only them, and no whole-song copy is made.
        const pcm_core::SparseLane* parts = memory->audio.sparse_lane();
        // The size of a lane's WAV can be worked out from its frame count, so one that is too
        // large is refused before it is written out. A plain buffer meets the limit afterwards, in
        // build_source_asset.
        if (parts && codec_core::wav::wav_file_bytes(parts->frames, 2) > max_entry_bytes) {
            return std::unexpected("Source audio size exceeds bundle limits.");
        }
        auto path = parts ? stage_wav_file(folder, "source", *parts, staged)
                          : stage_wav_file(folder, "source", memory->audio.audio(), staged);
        if (!path) return std::unexpected(path.error());
        auto length = file_length(*path);
        if (!length) return std::unexpected(length.error());
        auto digest = sha256_file_hex(*path);
        if (!digest) return std::unexpected(digest.error());
        auto asset = build_source_asset(original, *length, std::move(*digest));
        if (!asset) return std::unexpected(asset.error());
        payload.source = StagedAsset{std::move(*asset), *path};
    }

    std::optional<StagedAsset> bass, accompaniment;
    if (media.bass_stem) {
        auto stem = stage_stem(folder, "bass", media.bass_stem->audio(), staged);
        if (!stem) return std::unexpected(stem.error());
        bass = std::move(*stem);
    }
    if (media.accompaniment_stem) {
        auto stem = stage_stem(folder, "accompaniment", media.accompaniment_stem->audio(), staged);
        if (!stem) return std::unexpected(stem.error());
        accompaniment = std::move(*stem);
    }
    // "accompaniment" sorts before "bass", which gives the ascending order BundlePayload asks for,
    // although the bass is staged first.
    if (accompaniment) payload.stems.push_back(*accompaniment);
    if (bass) payload.stems.push_back(*bass);

    domain::session::MurrelProjectDocument copy = domain::session::prepare_bundle_document(document);
    // Must come before the document is serialised, so that the project text and the manifest name
    // the source alike.
    if (payload.source) copy.project.source_file_name = payload.source->asset.original_name;
    payload.project = domain::session::write_project_document(copy);
    if (payload.project.size() > max_project_bytes) return std::unexpected("Project document exceeds safe size limit.");

    BundleManifest manifest;
    manifest.bundle_version = 1;
    manifest.product = std::string(domain::session::product_id);
    manifest.project_schema_version = copy.schema_version;
    manifest.project_entry = std::string(project_entry);
    // Size and digest are taken from the exact string that goes into the archive, so
    // `payload.project` must not change after this point.
    manifest.project_size_bytes = payload.project.size();
    manifest.project_sha256 = sha256_hex(payload.project);
    if (payload.source) manifest.source = payload.source->asset;
    for (const StagedAsset& stem : payload.stems) {
        // The map key is the original name without its last four characters, so "bass.wav" is
        // listed under "bass". This relies on stem names ending in a four-character extension.
        manifest.stems.emplace(stem.asset.original_name.substr(0, stem.asset.original_name.size() - 4), stem.asset);
    }
    // The manifest is checked before it is turned into text, so one that breaks the rules never
    // reaches an archive.
    if (auto ok = validate_bundle_manifest(manifest); !ok) return std::unexpected(ok.error());
    payload.manifest = manifest_json(manifest);

    const std::string display_name = fs::path(target).filename().string();
    if (display_name.empty() || !valid_utf8(display_name)) return std::unexpected("Invalid project path.");
    if (auto ok = write_bundle_zip(target, display_name, payload); !ok) return std::unexpected(ok.error());
    // The returned path carries the bundle extension and so may differ from the one passed in;
    // callers should go on with this one.
    return std::pair{std::move(target), std::move(manifest)};
}

// Does the same save for callers that need only the final path, and drops the manifest.
std::expected<std::string, Failure> write_project_bundle(std::string target,
                                                         const domain::session::MurrelProjectDocument& document,
                                                         BundleMedia media) {
    auto saved = save_project_bundle(std::move(target), document, std::move(media));
    if (!saved) return std::unexpected(saved.error());
    return std::move(saved->first);
}

}  // namespace murrel_quindle_engine::infra::bundle
