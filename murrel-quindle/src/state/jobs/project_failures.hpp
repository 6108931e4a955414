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
std::optional<std::string> project_cause(std::string_view detail, const std::filesystem::path& file);

}  // namespace murrel_quindle::state
