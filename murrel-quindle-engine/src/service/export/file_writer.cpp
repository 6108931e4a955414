/*
 * Puts finished export bytes on disk under the chosen name, and settles what extension that name
 * carries. with_export_extension works on the path alone and touches no file. write_export_file
 * checks the folder and target, sweeps old temporaries, writes a temporary in the same folder and
 * commits it over the target, so a failed write leaves an earlier export as it was. Failures come
 * back as text in the result, with the operating system's cause turned into plain words.
 */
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

// The prefix and suffix serve both the sweep pattern and create_unnamed. If the two uses drift
// apart, leftovers of killed exports no longer match the sweep and pile up in the user's folder.
constexpr std::string_view kTempPrefix = ".murrel-export-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr base_core::file::TemporaryNamePattern export_temporaries[] = {
    {kTempPrefix, base_core::file::TemporaryNamePattern::Random::six_characters, kTempSuffix},
};

using base_core::file::plain_cause;
using base_core::file::plain_os_error;

// The final name's extension, when it has one that is valid UTF-8.
std::optional<std::string> current_extension(const fs::path& path) {
    // A leading dot marks a hidden file, not an extension, so ".take" has none, while "song." has
    // an empty one that matches no format.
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

// An extension that already fits is kept as typed, so "song.MIDI" stays when "mid" is asked for.
// Another one is replaced ("song.wav" becomes "song.mid"), and a name without one gets it appended
// (".take" becomes ".take.mid").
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
    // A bare file name has no parent path, so it means the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::unexpected("Export folder '" + folder.string() + "' does not exist.");
    const fs::file_status status = fs::status(path, ec);
    // A target that does not exist yet passes, as does one whose status cannot be read; an
    // existing folder or device is refused before anything is written.
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
        return std::unexpected(ExportError("Export path must name a regular file."));
    }
    const fs::path absolute_folder = fs::absolute(folder, ec);
    if (ec) return std::unexpected(plain_os_error(ec.value()));
    const fs::path target = absolute_folder / path.filename();

    base_core::file::remove_stale_temporaries(absolute_folder, export_temporaries);
    // Unnamed while it is written, so a killed export leaves nothing; it is named only for the
    // moment before its rename, and a kill then leaves a locked name the sweep above removes.
    auto file = base_core::file::AtomicFile::create_unnamed(target, kTempPrefix, kTempSuffix);
    if (!file) return std::unexpected(plain_cause(file.error()));
    if (auto written = file->write(bytes); !written) return std::unexpected(plain_cause(written.error()));
    auto committed = file->commit();
    if (!committed) {
        using base_core::file::FileStage;
        // Only a flush failure of the folder entry counts as success, because the new file already
        // stands under its name by then.
        switch (committed.error().stage) {
            case FileStage::replace:
            case FileStage::names_exhausted:
                return std::unexpected("Cannot publish export: " + plain_cause(committed.error()));
            case FileStage::sync_folder:
                break;  // the export is already in place; only the folder entry's flush failed
            default:
                return std::unexpected(plain_cause(committed.error()));
        }
    }
    return {};
}

}  // namespace murrel_quindle_engine::service::exports
