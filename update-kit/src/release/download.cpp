#include "update-kit/release/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "base-core/atomic_file.hpp"
#include "onnx-core/sha256.hpp"
#include "update-kit/release/cache.hpp"
#include "update-kit/release/lock_file.hpp"
#include "update-kit/release/signature.hpp"
#include "update-kit/release/system_error.hpp"

namespace update_kit::release {
namespace {

// Streams the body into the temporary file, counting and hashing it.
class InstallerBody final : public BodySink {
public:
    InstallerBody(base_core::file::AtomicFile& file, const Download& record, DownloadProgress& progress,
                  const std::filesystem::path& folder)
        : file_(file), record_(record), progress_(progress), folder_(folder) {}

    std::optional<std::string> head(const ResponseHead& head) override {
        if (head.status != 200 || (head.content_length && *head.content_length != record_.size)) {
            return std::string(unexpected_response_message);
        }
        return std::nullopt;
    }

    std::optional<std::string> piece(std::span<const std::byte> bytes) override {
        if (bytes.size() > record_.size - received) return std::string(larger_than_record_message);
        received += bytes.size();
        if (auto written = file_.write(bytes); !written) return replace_error_text(written.error(), folder_);
        digest.update(bytes);
        const auto now = std::chrono::steady_clock::now();
        if (received == record_.size || now - progress_.last_report >= progress_interval) {
            if (progress_.report) progress_.report(received, record_.size);
            progress_.last_report = now;
        }
        return std::nullopt;
    }

    std::uint64_t received = 0;
    onnx_core::digest::Sha256 digest;

private:
    base_core::file::AtomicFile& file_;
    const Download& record_;
    DownloadProgress& progress_;
    const std::filesystem::path& folder_;
};

// Holds the release's signature file, a few dozen bytes.
class SignatureBody final : public BodySink {
public:
    std::optional<std::string> head(const ResponseHead& head) override {
        if (head.status == 404 || head.status == 410) return std::string(not_signed_message);
        if (head.status != 200 || (head.content_length && *head.content_length > signature_file_limit)) {
            return std::string(unexpected_response_message);
        }
        return std::nullopt;
    }
    std::optional<std::string> piece(std::span<const std::byte> bytes) override {
        if (bytes.size() > signature_file_limit - text.size()) return std::string(bad_signature_message);
        text.insert(text.end(), bytes.begin(), bytes.end());
        return std::nullopt;
    }
    std::vector<std::byte> text;
};

// The signature published beside the installer, from the same release.
std::expected<std::pair<Signature, std::vector<std::byte>>, std::string> fetch_signature(HttpsClient& client,
                                                                                        const Download& download,
                                                                                        std::stop_token stop) {
    SignatureBody body;
    if (auto answer = client.get(download.url + std::string(signature_suffix), std::nullopt, body, std::move(stop));
        !answer) {
        return std::unexpected(answer.error());
    }
    auto parsed = parse_signature_file(body.text);
    if (!parsed) return std::unexpected(std::string(bad_signature_message));
    return std::pair{*parsed, std::move(body.text)};
}

// The saved installer's signature file is there and well formed and, when this build has a
// release key, verifies for the record (whose digest the saved bytes were just checked against).
bool saved_signature_holds(const std::filesystem::path& installer, const Download& download,
                           const std::optional<PublicKey>& key) {
    const auto sig = read_signature_file(signature_path_of(installer));
    if (!sig) return false;
    return !key || release_signature_matches(*key, *sig, download.fileName, download.size, download.sha256);
}

}  // namespace

std::size_t remove_stale_downloads(const std::filesystem::path& folder) {
    static constexpr base_core::file::TemporaryNamePattern pattern{
        temporary_prefix, base_core::file::TemporaryNamePattern::Random::six_characters, ""};
    return base_core::file::remove_stale_temporaries(folder, std::span(&pattern, 1));
}

std::expected<std::filesystem::path, std::string> download_update(std::string_view product, const Download& download,
                                                                  DownloadProgress& progress,
                                                                  const base_core::file::UserFolders& folders,
                                                                  const ClientSettings& client_settings,
                                                                  const std::optional<PublicKey>& signing_key,
                                                                  std::stop_token stop) {
    using Fail = std::unexpected<std::string>;
    const auto folder = update_cache_dir(folders, product);
    if (!folder) return Fail(folder.error());
    auto client = build_update_client(client_settings);
    if (!client) return Fail(client.error());
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return Fail(os_error_text(ec.value()));
    auto lock = LockFile::open(*folder / "download.lock");
    if (!lock) return Fail(lock.error());
    if (!lock->try_lock()) return Fail(std::string(download_locked_message));

    // The feed's file name is checked against the product and version; a name that still
    // would leave the folder is refused.
    const std::filesystem::path name(download.fileName);
    if (download.fileName.empty() || name.has_parent_path() || download.fileName.front() == '.') {
        return Fail(std::string(unexpected_response_message));
    }
    const std::filesystem::path installer = *folder / name;
    // Only files of ours live under these names: a link there would have the download written
    // where it leads, outside the folder, so the link goes and the file it names stays.
    for (const std::filesystem::path& ours : {installer, signature_path_of(installer)}) {
        struct stat st {};
        if (::lstat(ours.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(ours.c_str());
    }
    // Holding the lock, no download of ours is under way here: what an earlier, killed one
    // left is swept (installers can be large).
    remove_stale_downloads(*folder);
    if (verify_saved_installer(installer, download) && saved_signature_holds(installer, download, signing_key)) return installer;

    // The signature first: an unsigned release, or one signed for another release, is refused
    // before its installer is fetched; the bytes are then bound to it by the digest.
    auto signature = fetch_signature(*client, download, stop);
    if (!signature) return Fail(signature.error());
    if (signing_key &&
        !release_signature_matches(*signing_key, signature->first, download.fileName, download.size, download.sha256)) {
        return Fail(std::string(bad_signature_message));
    }

    // Unnamed until it is complete, so a download killed mid-way leaves nothing behind.
    auto file = base_core::file::AtomicFile::create_unnamed(installer, temporary_prefix, "");
    if (!file) return Fail(replace_error_text(file.error(), *folder));
    InstallerBody body(*file, download, progress, *folder);
    if (auto answer = client->get(download.url, download_deadline(client_settings, download.size), body, std::move(stop));
        !answer) {
        return Fail(answer.error());
    }
    if (body.received != download.size) return Fail(std::string(digest_mismatch_message));
    if (onnx_core::digest::hex_lower(body.digest.finish()) != download.sha256) {
        return Fail(std::string(digest_mismatch_message));
    }
    // The signature goes beside the installer first: an installer without one is fetched again.
    if (auto saved = base_core::file::write_file_atomically(signature_path_of(installer), temporary_prefix,
                                                            std::span<const std::byte>(signature->second));
        !saved) {
        return Fail(replace_error_text(saved.error(), *folder));
    }
    if (auto committed = file->commit(); !committed) return Fail(replace_error_text(committed.error(), *folder));
    return installer;
}

}  // namespace update_kit::release
