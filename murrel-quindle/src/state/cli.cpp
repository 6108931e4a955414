/*
 * Turns the command line into one action and an exit code: 0 for success, 1 when the action
 * failed, 2 for wrong usage. The main run_cli gets its streams and handlers as arguments, so it
 * can run without a real window, while the argc overload plugs in the standard streams and the
 * real program.
 */
#include "murrel-quindle/state/cli.hpp"

#include <iostream>
#include <vector>

#include "murrel-quindle/state/window.hpp"

namespace murrel_quindle::state::cli {

CliHandlers program_handlers() {
    return {[](const std::filesystem::path& dir) { return murrel_quindle_engine::infra::acceptance::run_acceptance_smoke(dir); },
            &window::run_app};
}

namespace {

std::uint8_t acceptance(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                        const CliHandlers& handlers) {
    // The count includes the option itself, so exactly "--acceptance-smoke --output-dir <dir>" is
    // accepted.
    if (args.size() != 3 || args[1] != "--output-dir") {
        err << acceptance_usage << '\n';
        return 2;
    }
    auto report = handlers.acceptance_smoke(args[2]);
    if (!report) {
        err << "Murrel Quindle acceptance smoke failed: " << report.error() << '\n';
        return 1;
    }
    auto json = murrel_quindle_engine::infra::acceptance::smoke_report_json(*report);
    // The run has already passed here; if its report cannot be written as JSON, "ok" is printed
    // and the code stays 0.
    out << (json ? *json : std::string("ok")) << '\n';
    return 0;
}

std::uint8_t start_window(std::optional<std::string> start_path, std::ostream& err, const CliHandlers& handlers) {
    if (auto started = handlers.run_app(std::move(start_path)); !started) {
        err << "Murrel Quindle could not start: " << started.error() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

std::uint8_t run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                     const CliHandlers& handlers) {
    if (args.empty()) return start_window(std::nullopt, err, handlers);
    const std::string& first = args[0];
    // Followed by more arguments, --version and --help fall through to the rule for other options
    // and open the window.
    if (first == "--version" && args.size() == 1) {
        out << "murrel-quindle " << app_version << '\n';
        return 0;
    }
    if (first == "--help" && args.size() == 1) {
        out << "Murrel Quindle\n\n"
               "Usage: murrel-quindle [<audio-or-murq-file> | --acceptance-smoke --output-dir <dir> | --version | "
               "--help]\n";
        return 0;
    }
    if (first == "--acceptance-smoke") return acceptance(args, out, err, handlers);
    // Other options are ignored; only the first argument is ever looked at.
    if (first.starts_with('-')) return start_window(std::nullopt, err, handlers);
    return start_window(first, err, handlers);
}

std::uint8_t run_cli(int argc, char** argv) {
    // Skips the program name. With argc 0 both ends are argv, which gives an empty list and so a
    // plain start.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::uint8_t code = run_cli(args, std::cout, std::cerr, program_handlers());
    std::cout.flush();
    return code;
}

}  // namespace murrel_quindle::state::cli
