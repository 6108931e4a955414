#include "murrel-quindle-engine/service/export/file_writer.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "base-core/atomic_file.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"

namespace murrel_quindle_engine::service::exports {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempPrefix = ".murrel-export-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kNameAttempts = 65536;

using base_core::file::os_error_text;
using base_core::file::quoted_path;

// The final name's extension, when it has one that is valid UTF-8.
std::optional<std::string> current_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    for (const char32_t c : base_core::text::decode_utf8(ext)) {
        if (c == 0xFFFD) return std::nullopt;  // not valid UTF-8 (a literal U+FFFD is treated alike)
    }
    return ext;
}

bool ext_is(const std::string& ext, std::string_view a, std::string_view b) {
    return base_core::text::equal_ignoring_ascii_case(ext, a) || base_core::text::equal_ignoring_ascii_case(ext, b);
}

}  // namespace

fs::path with_export_extension(const fs::path& path, std::string_view extension) {
    if (const auto ext = current_extension(path)) {
        if (extension == "mid" || extension == "midi") {
            if (ext_is(*ext, "mid", "midi")) return path;
        } else if (extension == "xml" || extension == "musicxml") {
            if (ext_is(*ext, "xml", "musicxml")) return path;
        } else if (base_core::text::equal_ignoring_ascii_case(*ext, extension)) {
            return path;
        }
    }
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return path;
    fs::path out = path;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        out.replace_extension(std::string(extension));
    } else {
        out.replace_filename(name + "." + std::string(extension));
    }
    return out;
}

ExportResult write_export_file(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::unexpected("Export folder '" + folder.string() + "' does not exist.");
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
        return std::unexpected(ExportError("Export path must name a regular file."));
    }
    const fs::path absolute_folder = fs::absolute(folder, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    const fs::path target = absolute_folder / path.filename();

    auto file = base_core::file::AtomicFile::create(target, kTempPrefix, kTempSuffix, kNameAttempts);
    if (!file) {
        if (file.error().stage == base_core::file::FileStage::names_exhausted) {
            return std::unexpected("too many temporary files exist at path " + quoted_path(absolute_folder));
        }
        return std::unexpected(os_error_text(file.error().error_number) + " at path " + quoted_path(file.error().path));
    }
    if (auto written = file->write(bytes); !written) {
        return std::unexpected(os_error_text(written.error().error_number) + " at path " + quoted_path(written.error().path));
    }
    auto committed = file->commit();
    if (!committed) {
        using base_core::file::FileStage;
        switch (committed.error().stage) {
            case FileStage::replace:
                return std::unexpected("Cannot publish export: " + os_error_text(committed.error().error_number));
            case FileStage::sync_folder:
                break;  // the export is already in place; only the folder entry's flush failed
            default:
                return std::unexpected(os_error_text(committed.error().error_number));
        }
    }
    return {};
}

}  // namespace murrel_quindle_engine::service::exports
