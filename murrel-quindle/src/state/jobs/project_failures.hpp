#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrel_quindle::state {

// Why a project did not open, save or export, in plain words, from the engine's text: the
// step names ("Stage source WAV failed: ", "Cannot publish export: ") and the checksum and
// JSON wording give way to what the user can act on. None when the text is already plain.
// `file` is the user's file (a folder given as a project says so).
// `field` is the key path of a document field that did not read, named in the cause.
// A project saved by a newer release than this one.
inline constexpr std::string_view newer_release_cause =
    "it was saved by a newer release of Murrel Quindle: update Murrel Quindle to open it";

// A file that is no .murq bundle and larger than a project document may be.
inline constexpr std::string_view too_large_cause =
    "it is not a Murrel Quindle project: it is no .murq bundle, and larger than a project document can be (16 MiB)";
// A project document of the newer format on its own, outside the bundle it belongs in.
inline constexpr std::string_view outside_bundle_cause =
    "it is a project document taken out of its .murq bundle: open the .murq bundle instead";

// "the folder "<name>" does not exist", for the folder `file` was to be written in, or
// ""<name>" is a file, not a folder" when a file stands there.
std::string missing_folder_cause(const std::filesystem::path& file);
// "the folder "<name>" does not take new files": one that is there but makes none (/proc).
std::string refusing_folder_cause(const std::filesystem::path& file);

std::optional<std::string> project_cause(std::string_view detail, const std::filesystem::path& file,
                                         std::string_view field = {});

}  // namespace murrel_quindle::state
