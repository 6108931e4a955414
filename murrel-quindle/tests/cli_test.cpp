/*
 * Runs the command line entry point with its two handlers replaced by recorders, so no window
 * opens and no acceptance run starts. Each test sends arguments through run, then checks the exit
 * code, both output streams and which handler was reached with what. The exit codes told apart are
 * 0 for success, 1 for a handler that failed and 2 for a malformed acceptance command.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "murrel-quindle/state/cli.hpp"

namespace {

using namespace murrel_quindle::state::cli;

// Adds up over several calls to run, so a test that shares one Calls sees the handler calls of all
// its commands.
struct Calls {
    std::vector<std::string> smoke_dirs;
    std::vector<std::optional<std::string>> windows;
};

struct Outcome {
    // Starts at a value that no test expects.
    int code = -1;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& args, Calls& calls,
            std::expected<AcceptanceSmokeReport, std::string> smoke = AcceptanceSmokeReport{},
            std::expected<void, std::string> window = {}) {
    // The lambdas hold references to the parameters of run, which is sound because run_cli is
    // called before run returns.
    CliHandlers handlers{[&](const std::filesystem::path& dir) {
                             calls.smoke_dirs.push_back(dir.string());
                             return smoke;
                         },
                         [&](std::optional<std::string> start) {
                             calls.windows.push_back(std::move(start));
                             return window;
                         }};
    std::ostringstream out, err;
    const int code = run_cli(args, out, err, handlers);
    return {code, out.str(), err.str()};
}

TEST(CommandLine, VersionAndHelp) {
    Calls calls;
    EXPECT_EQ(run({"--version"}, calls).out, "murrel-quindle 0.1.14\n");
    const auto help = run({"--help"}, calls);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out,
              "Murrel Quindle\n\nUsage: murrel-quindle [<audio-or-murq-file> | --acceptance-smoke --output-dir <dir> | "
              "--version | --help]\n");
    EXPECT_TRUE(help.err.empty());
    EXPECT_TRUE(calls.windows.empty());
}

TEST(CommandLine, OnlyTheFirstArgumentDecidesWhatTheWindowOpens) {
    // An argument starting with a dash opens an empty window here when it is unknown or has
    // something after it, even "--version". A path comes through unchanged, whether or not the
    // file exists, and later options are ignored.
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{}, std::nullopt},
        {{"--version", "x"}, std::nullopt},
        {{"--help", "--help"}, std::nullopt},
        {{"-v"}, std::nullopt},
        {{"--output-dir", "x"}, std::nullopt},
        {{"-"}, std::nullopt},
        {{"song.mp3", "--help"}, "song.mp3"},
        {{"/no/such/file.murq"}, "/no/such/file.murq"},
        {{"my song.wav", "--acceptance-smoke"}, "my song.wav"},
    };
    for (const auto& [args, want] : cases) {
        Calls calls;
        const auto r = run(args, calls);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.empty());
        ASSERT_EQ(calls.windows.size(), 1u);
        EXPECT_EQ(calls.windows[0], want);
        EXPECT_TRUE(calls.smoke_dirs.empty());
    }
}

TEST(CommandLine, WindowThatCannotStartExitsOne) {
    Calls calls;
    const auto r = run({}, calls, AcceptanceSmokeReport{}, std::unexpected(std::string("no display")));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Murrel Quindle could not start: no display\n");
}

TEST(CommandLine, MalformedAcceptanceCommandIsAUsageError) {
    // Only the exact three-part form is accepted: a missing, misspelt or additional argument ends
    // in the usage text before either handler is called.
    const std::vector<std::string> cases[] = {{"--acceptance-smoke"},
                                              {"--acceptance-smoke", "--output-dir"},
                                              {"--acceptance-smoke", "out"},
                                              {"--acceptance-smoke", "--output", "out"},
                                              {"--acceptance-smoke", "--output-dir", "out", "more"}};
    for (const auto& args : cases) {
        Calls calls;
        const auto r = run(args, calls);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.err, "Usage: murrel-quindle --acceptance-smoke --output-dir <directory>\n");
        EXPECT_TRUE(calls.smoke_dirs.empty());
        EXPECT_TRUE(calls.windows.empty());
    }
}

TEST(CommandLine, AcceptanceRunPrintsTheReportOrTheFailure) {
    Calls calls;
    AcceptanceSmokeReport report;
    report.notes_count = 3;
    const auto ok = run({"--acceptance-smoke", "--output-dir", "out dir"}, calls, report);
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, *murrel_quindle_engine::infra::acceptance::smoke_report_json(report) + "\n");
    // The directory with a space arrives as one path. This is checked before the next command,
    // which adds its own entry to the same calls.
    EXPECT_EQ(calls.smoke_dirs, (std::vector<std::string>{"out dir"}));

    const auto failed = run({"--acceptance-smoke", "--output-dir", "out"}, calls, std::unexpected(std::string("boom")));
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.out.empty());
    EXPECT_EQ(failed.err, "Murrel Quindle acceptance smoke failed: boom\n");
}

}  // namespace
