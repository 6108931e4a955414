#include "project_failures.hpp"

#include "audio_failures.hpp"
#include "document_faults.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <tuple>

#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"

namespace murrel_quindle::state {
namespace {

constexpr std::string_view damaged = "the project file is damaged: ";
constexpr std::string_view not_a_project = "it is not a Murrel Quindle project";

// The name between the first pair of single quotes after `prefix`.
std::optional<std::string_view> quoted_after(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = text.substr(prefix.size());
    const auto close = rest.find("' ");
    if (close == std::string_view::npos) return std::nullopt;
    return rest.substr(0, close);
}

// What follows "Invalid project JSON: " (the JSON reader's words).
std::string json_cause(std::string_view what) {
    if (what == "the text is empty") return "the file is empty";
    if (what.starts_with(not_a_project)) return std::string(what);
    // Not even its first character reads: it is no project document at all.
    if (what.starts_with("it holds binary data") || what.ends_with("at line 1, column 1")) return std::string(not_a_project);
    return "the project document is damaged (" + std::string(what) + ")";
}

// The step prefixes of a save or an export whose rest is the cause itself.
constexpr std::array<std::string_view, 4> step_prefixes = {"Invalid Murrel Quindle project bundle: ",
                                                           "Cannot publish export: ", "Failed to stage WAV export: ",
                                                           "Failed to encode WAV: "};

// The archive and manifest checks of an open, in plain words (after "the project file is
// damaged: "); the entry named is the archive's own name for it.
std::optional<std::string> archive_cause(std::string_view detail) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> whole{{
        {"Invalid project entry path in bundle manifest.", "its manifest does not name project.json as its document"},
        {"Project document size in bundle manifest is out of bounds.", "its manifest gives project.json an impossible size"},
        {"Source asset must reside under assets/source.", "its manifest puts the song outside assets/source"},
        {"Project bundle contains too many archive entries.", "it holds more entries than a project has"},
        {"Project bundle must not contain directory entries.", "it holds a folder entry"},
        {"Project bundle contains an entry name with control characters.", "an entry's name holds control characters"},
        // The reader says the same when project.json is absent, so the words cover both.
        {"Project bundle contains unreferenced entries.",
         "its entries are not the ones its manifest lists (project.json is missing, or an entry is not listed)"},
        {"Archive expanded size exceeds safe limit.", "it would expand to more than 3 GiB"},
        {"Project bundle total size exceeds safe limit.", "its manifest gives more than 3 GiB of assets"},
        {"Unsafe entry path in project bundle.", "its manifest names an entry outside the project"},
        {"Project asset SHA-256 digest is malformed.", "its manifest holds a malformed checksum"},
        {"A project asset has an unsafe original file name.", "its manifest gives an asset an unsafe file name"},
        {"Embedded project size does not match manifest.", "project.json is not the size its manifest gives"},
        {"Project schema version does not match bundle manifest.",
         "its manifest and its project document give different schema versions"},
    }};
    for (const auto& [text, plain] : whole)
        if (detail == text) return std::string(plain);
    struct Named {
        std::string_view prefix, suffix, plain;  // plain follows the entry's name
    };
    static constexpr std::array<Named, 11> named{{
        {"Unsupported stem '", "' in project bundle.", " is a stem its manifest lists that no project has"},
        {"Unexpected stem entry '", "' in project bundle.", " is not where a stem belongs"},
        {"Unsafe archive path '", "' in project bundle.", " points outside the project"},
        {"Archive entry '", "' exceeds size limit.", " would expand to more than 1 GiB"},
        {"Archive entry '", "' is encrypted; project bundles are never encrypted.", " is encrypted"},
        {"Bundle entry '", "' exceeds safe size limit.", " is larger than it may be"},
        {"Bundle entry '", "' expanded size mismatch.", " is not the size its archive gives"},
        {"Bundle asset '", "' size mismatch.", " is not the size its manifest gives"},
        {"Bundle asset '", "' exceeded declared size.", " is larger than its manifest gives"},
        {"Project asset '", "' has invalid size.", " has an impossible size in its manifest"},
        {"Duplicate archive entry '", "' in project bundle.", ""},
    }};
    for (const Named& n : named) {
        if (!detail.starts_with(n.prefix) || !detail.ends_with(n.suffix) ||
            detail.size() < n.prefix.size() + n.suffix.size())
            continue;
        const std::string_view entry = detail.substr(n.prefix.size(), detail.size() - n.prefix.size() - n.suffix.size());
        if (n.plain.empty()) return "duplicate entry " + std::string(entry);
        return std::string(entry) + std::string(n.plain);
    }
    if (detail.starts_with("Archive entry '") && detail.find("' uses unsupported compression method ") != std::string_view::npos) {
        const auto close = detail.find("' uses ");
        return std::string(detail.substr(15, close - 15)) + " is compressed in a way Murrel Quindle cannot read";
    }
    return std::nullopt;
}

// The format versions this release reads: a higher one was written by a newer release, which
// the user can act on; a lower one (0) only a damaged or foreign file holds.
constexpr std::uint64_t newest_bundle_version = 1, newest_schema_version = 2;

// "Unsupported project bundle version 2.", "Unsupported project schema version 7." (a bundle's
// manifest or a document) and the document check's "unsupported project schema version 7".
std::optional<std::string> version_cause(std::string_view detail) {
    const std::string lower = base_core::text::ascii_lower(detail);
    for (const auto& [prefix, newest, what] :
         {std::tuple<std::string_view, std::uint64_t, std::string_view>{"unsupported project bundle version ",
                                                                          newest_bundle_version, "bundle format"},
          {"unsupported project schema version ", newest_schema_version, "document format"}}) {
        if (!lower.starts_with(prefix)) continue;
        std::string_view number = detail.substr(prefix.size());
        if (number.ends_with('.')) number.remove_suffix(1);
        std::uint64_t version = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), version);
        if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
        if (version > newest) return std::string(newer_release_cause);
        return std::string(damaged) + "it gives an unknown " + std::string(what) + " (" + std::string(number) + ")";
    }
    return std::nullopt;
}

}  // namespace

namespace {

std::string folder_name(const std::filesystem::path& file) {
    std::string folder = file.parent_path().filename().native();
    if (folder.empty()) folder = file.parent_path().native();
    return base_core::file::printable_text(folder);
}

}  // namespace

std::string missing_folder_cause(const std::filesystem::path& file) {
    // A file where the folder should be is there: "does not exist" sent the user looking for it.
    std::error_code ec;
    const auto status = std::filesystem::status(file.parent_path(), ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return "\"" + folder_name(file) + "\" is a file, not a folder";
    return "the folder \"" + folder_name(file) + "\" does not exist";
}

std::string refusing_folder_cause(const std::filesystem::path& file) {
    return "the folder \"" + folder_name(file) + "\" does not take new files";
}

std::optional<std::string> project_cause(std::string_view detail, const std::filesystem::path& file,
                                         std::string_view field) {
    for (std::string_view prefix : step_prefixes)
        if (detail.starts_with(prefix)) return std::string(detail.substr(prefix.size()));
    // "Stage <label> WAV failed: <cause>", "Cannot publish <name>: <cause>", "Failed to publish WAV '<path>': <cause>";
    // a name may hold ": " itself, a system's cause does not.
    if (detail.starts_with("Stage ")) {
        if (const auto at = detail.find(" WAV failed: "); at != std::string_view::npos) return std::string(detail.substr(at + 13));
    }
    for (const auto& [start, end] : {std::pair<std::string_view, std::string_view>{"Cannot publish ", ": "},
                                     {"Failed to publish WAV '", "': "}}) {
        if (!detail.starts_with(start)) continue;
        if (const auto at = detail.rfind(end); at != std::string_view::npos && at >= start.size())
            return std::string(detail.substr(at + end.size()));
    }
    if (detail == "Embedded project failed SHA-256 verification.") return std::string(damaged) + "project.json fails its checksum";
    if (const auto entry = quoted_after(detail, "Bundle asset '")) {
        if (detail.ends_with("' failed SHA-256 verification.")) return std::string(damaged) + std::string(*entry) + " fails its checksum";
        if (detail.ends_with("' is missing.") || detail.find("' missing: ") != std::string_view::npos)
            return std::string(damaged) + std::string(*entry) + " is missing";
    }
    if (const auto entry = quoted_after(detail, "Bundle entry '"); entry && detail.find("' missing: ") != std::string_view::npos) {
        if (*entry == "manifest.json") return "it is a zip archive but not a Murrel Quindle project (it holds no manifest.json)";
        return std::string(damaged) + std::string(*entry) + " is missing";
    }
    if (detail.starts_with("Invalid project bundle manifest: ")) return std::string(damaged) + "its manifest does not read";
    if (detail.starts_with("Invalid project JSON: ")) return json_cause(detail.substr(22));
    if (detail.starts_with("Invalid project data: ")) {
        const std::string_view words = detail.substr(22);
        if (auto plain = document_fault_cause(words, field)) return "the project document is damaged: " + *plain;
        return "the project document is damaged (" + std::string(words) + ")";
    }
    if (auto plain = archive_cause(detail)) return std::string(damaged) + *plain;
    if (auto plain = version_cause(detail)) return plain;
    // Another program's document or bundle, or a JSON file that is no project at all.
    for (std::string_view prefix : {std::string_view("This project belongs to '"), std::string_view("This bundle belongs to '")})
        if (detail.starts_with(prefix) && detail.ends_with("', not Murrel Quindle."))
            return "it is a project of another program (\"" +
                   std::string(detail.substr(prefix.size(), detail.size() - prefix.size() - 22)) +
                   "\"), not of Murrel Quindle";
    if (detail == "Missing project product identifier.") return std::string(not_a_project);
    // A file that is no bundle and larger than any project document: the reader's "legacy
    // project JSON" meant nothing to the user.
    if (detail == "The legacy Murrel Quindle project JSON is too large.") return std::string(too_large_cause);
    // A bundle's project.json taken out of its bundle: it opens only there.
    if (detail == "Standalone JSON projects are only supported for legacy schema v1.")
        return std::string(outside_bundle_cause);
    if (detail == "Missing project schema version.") return "the project document is damaged: it gives no format version";
    // The audio a bundle carries: which one, and the decoder's words in plain ones.
    constexpr std::string_view embedded = "Failed to decode embedded audio: ";
    for (const auto& [prefix, what] : {std::pair<std::string_view, std::string_view>{"", "its song"},
                                       {"Embedded bass stem decode failed: ", "its bass stem"},
                                       {"Embedded accompaniment stem decode failed: ", "its backing stem"}}) {
        if (!detail.starts_with(prefix) || !detail.substr(prefix.size()).starts_with(embedded)) continue;
        const auto cause = decoder_cause(detail.substr(prefix.size() + embedded.size()));
        return std::string(what) + " does not open: " + cause.value_or("its audio data is damaged");
    }
    // The bundle a save copies the song from went away under the open session: named, not the target.
    if (constexpr std::string_view copied = "The song could not be copied from \"";
        detail.starts_with(copied) && detail.ends_with('.'))
        return "t" + std::string(detail.substr(1, detail.size() - 2));
    // The folder chosen was removed or renamed before the file was written; its name, in the
    // words of every other cause.
    if ((detail.starts_with("Export folder '") && detail.ends_with("' does not exist.")) ||
        detail == "The project folder does not exist.")
        return missing_folder_cause(file);
    if ((detail.starts_with("'") && detail.ends_with("' is not a regular file.")) ||
        detail == "Project output must name a regular file." || detail == "Export path must name a regular file.") {
        std::error_code ec;
        return std::filesystem::is_directory(file, ec) ? "it is a folder" : "it is not a regular file";
    }
    return std::nullopt;
}

}  // namespace murrel_quindle::state
