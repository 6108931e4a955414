#include "project_failures.hpp"

#include <array>
#include <system_error>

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

}  // namespace

std::optional<std::string> project_cause(std::string_view detail, const std::filesystem::path& file) {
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
    if (detail.starts_with("'") && detail.ends_with("' is not a regular file.")) {
        std::error_code ec;
        return std::filesystem::is_directory(file, ec) ? "it is a folder" : "it is not a regular file";
    }
    return std::nullopt;
}

}  // namespace murrel_quindle::state
