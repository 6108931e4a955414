/*
 * Builds the per-product folder for saved installers, checks a saved installer against its feed
 * record, and deletes one together with its signature file. Removal derives its folder from the
 * same function that callers use to locate it, while verification takes a full path and reports
 * only true or false.
 */
#include "update-kit/release/cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "onnx-core/sha256.hpp"
#include "update-kit/release/signature.hpp"

namespace update_kit::release {

std::expected<std::filesystem::path, std::string> update_cache_dir(const base_core::file::UserFolders& folders,
                                                                   std::string_view product) {
    if (!folders.cache) return std::unexpected(std::string(no_cache_dir_message));
    return *folders.cache / base_core::file::vendor_folder / std::string(product) / "updates";
}

bool verify_saved_installer(const std::filesystem::path& path, const Download& download) {
    // Non-blocking so that a FIFO under the name cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Asks the open descriptor, not the path, so the file measured is the one hashed below; a
    // wrong size fails without reading any content.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == download.size;
    if (ok) {
        onnx_core::digest::Sha256 digest;
        std::array<std::byte, 65536> block;
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), block.size());
            // A read interrupted by a signal has consumed nothing, so it is simply repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            digest.update(std::span(block.data(), static_cast<std::size_t>(n)));
        }
        // Exact text comparison: the record's digest must be lowercase hex, or matching bytes
        // still fail.
        if (ok) ok = onnx_core::digest::hex_lower(digest.finish()) == download.sha256;
    }
    ::close(fd);
    return ok;
}

void remove_saved_installer(const base_core::file::UserFolders& folders, std::string_view product,
                            const SemVer& version, std::uint8_t row) {
    const auto dir = update_cache_dir(folders, product);
    // Valid rows are 0 to 2; a row of 3 returns before any name is built.
    if (!dir || row >= platform_rows.size()) return;
    std::error_code ignored;
    const std::filesystem::path installer = *dir / installer_file_name(product, version.canonical(), row);
    // Errors are dropped, so the signature file is still removed when the installer is missing or
    // cannot be deleted.
    std::filesystem::remove(installer, ignored);
    std::filesystem::remove(signature_path_of(installer), ignored);
}

}  // namespace update_kit::release
