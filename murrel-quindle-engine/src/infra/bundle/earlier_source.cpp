/*
 * Tells whether the bundle a song was opened from still holds that same song, and if not, gives a
 * short reason. The checks run from the cheap stat to the full digest read.
 */
#include <sys/stat.h>

#include <cerrno>

#include "base-core/os_error_text.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"

namespace murrel_quindle_engine::infra::bundle {

std::optional<std::string> earlier_source_fault(const FromBundleSource& source) {
    struct stat st {};
    if (::stat(source.bundle_path.c_str(), &st) != 0) {
        // Both codes mean that nothing stands at the path; other errors keep the system's own
        // text.
        if (errno == ENOENT || errno == ENOTDIR) return std::string("it is gone");
        return base_core::file::plain_os_error(errno);
    }
    if (!S_ISREG(st.st_mode)) return std::string("it is gone");
    auto archive = open_bundle_archive(source.bundle_path);
    if (!archive) return std::string("it is no longer a project bundle");
    // The check below uses the entry, size and digest, so the media type can stay empty.
    BundleAsset asset;
    asset.entry = source.entry;
    asset.original_name = source.original_name;
    asset.sha256 = source.sha256;
    asset.size_bytes = source.size_bytes;
    if (!verify_bundle_asset(*archive, asset)) return std::string("it no longer holds the song it was opened with");
    return std::nullopt;
}

}  // namespace murrel_quindle_engine::infra::bundle
