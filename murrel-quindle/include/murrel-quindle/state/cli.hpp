#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle-engine/infra/acceptance_smoke.hpp"

namespace murrel_quindle::state::cli {

inline constexpr std::string_view app_version = murrel_quindle_engine::infra::acceptance::smoke_version;
inline constexpr std::string_view acceptance_usage = "Usage: murrel-quindle --acceptance-smoke --output-dir <directory>";

using murrel_quindle_engine::infra::acceptance::AcceptanceSmokeReport;

// What the command line hands over to: the headless run and the window.
struct CliHandlers {
    std::function<std::expected<AcceptanceSmokeReport, std::string>(const std::filesystem::path&)> acceptance_smoke;
    std::function<std::expected<void, std::string>(std::optional<std::string> start_path)> run_app;
};

// The engine's acceptance run and the window start of this build.
CliHandlers program_handlers();

// Arguments without the program name. Exit codes: 0 success, 1 failure, 2 usage error.
std::uint8_t run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                     const CliHandlers& handlers);

// The process's own arguments and streams.
std::uint8_t run_cli(int argc, char** argv);

}  // namespace murrel_quindle::state::cli
