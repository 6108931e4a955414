/*
 * Words a failed file replacement for the user, choosing the text by the stage that failed.
 */
#include "update-kit/release/system_error.hpp"

namespace update_kit::release {

std::string replace_error_text(const base_core::file::FileError& error, const std::filesystem::path& folder) {
    using base_core::file::FileStage;
    switch (error.stage) {
        // This stage names the folder, since the trouble is with its contents and not with one
        // file.
        case FileStage::names_exhausted: return "too many temporary files exist at path " + quoted_path(folder);
        case FileStage::create:
        case FileStage::write: return os_error_text(error.error_number) + " at path " + quoted_path(error.path);
        case FileStage::replace: return "failed to persist temporary file: " + os_error_text(error.error_number);
        case FileStage::read_only: return "the file " + quoted_path(error.path) + " is read-only";
        // These stages report the system's error text alone, without a path.
        case FileStage::sync:
        case FileStage::close:
        case FileStage::sync_folder: break;
    }
    return os_error_text(error.error_number);
}

}  // namespace update_kit::release
