/*
 * Runs the built program as a child process and judges it from outside, by exit code, exact output
 * and the files it leaves. smoke launches the acceptance mode with a controlled environment, and
 * the tests remove one variable or spoil the output path to reach a given failure. Tests on the
 * AcceptanceRun fixture need the model and runtime library in the build and are skipped without
 * them; the ProgramEntry tests run regardless.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "program_run.hpp"

namespace {

using namespace mq_program_test;

const std::string program = MURREL_QUINDLE_PROGRAM;

// Test programs live in build/<component>/.
fs::path binary_dir() {
    // The variable overrides the derived path. Otherwise two levels are taken off the program's
    // path: build/app/program gives build.
    if (const char* dir = std::getenv("MQ_BINARY_DIR")) return dir;
    return fs::path(program).parent_path().parent_path();
}

// The synthetic stand-ins: the run only checks that model files are present.
std::map<std::string, std::string> stand_in_models() {
    return {{"MURREL_QUINDLE_BASS_MODEL", (binary_dir() / "test-models/htdemucs_ft_bass.onnx").string()},
            {"CORVANE_SOFTWARE_CREPE_ONNX", (binary_dir() / "test-models/crepe_full.onnx").string()}};
}

ProcessResult smoke(const fs::path& dir, const std::map<std::string, std::string>& env = stand_in_models()) {
    return run_program(program, {"--acceptance-smoke", "--output-dir", dir.string()}, clean_environment(env));
}

std::vector<std::string> report_keys(const std::string& json) {
    std::vector<std::string> keys;
    // Matches a line break and exactly two spaces before the quote, so only keys at the first
    // indent level count and nested ones are passed over. The keys come back in file order, which
    // lets the caller check the order too.
    const std::regex key("\n  \"([A-Za-z]+)\": ");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), key); it != std::sregex_iterator(); ++it) {
        keys.push_back((*it)[1]);
    }
    return keys;
}

// Reads n bytes, at most 4, as a little-endian number, starting from the highest: 44 AC 00 00
// gives 0xAC44 = 44100. The cast to unsigned char matters, as a byte such as AC could otherwise be
// sign-extended and set all the upper bits. The caller makes sure that the bytes exist.
std::uint32_t le(const std::string& bytes, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

class AcceptanceRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so an incomplete build doesn't show up
        // as a failure.
        if (!fs::exists(binary_dir() / "resources/models/basic-pitch-onnx/model.onnx") ||
            !fs::exists(binary_dir() / "resources/models/onnxruntime/libonnxruntime.so")) {
            GTEST_SKIP() << "the build has no runtime library or Basic Pitch model (run ./setup.sh)";
        }
    }
    TempDir dir;
};

TEST(ProgramEntry, VersionAndHelp) {
    const auto env = clean_environment({});
    const auto version = run_program(program, {"--version"}, env);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "murrel-quindle 0.1.14\n");
    const auto help = run_program(program, {"--help"}, env);
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(help.out.rfind("Murrel Quindle\n\nUsage: murrel-quindle [", 0), 0u);
}

TEST(ProgramEntry, UsageErrorsCreateNothing) {
    TempDir dir;
    const fs::path out = dir / "out";
    // In turn: the option without its value, the folder without the option, and one argument too
    // many. Each must be refused with exit code 2 before the output folder is made.
    const std::vector<std::string> cases[] = {{"--acceptance-smoke", "--output-dir"},
                                              {"--acceptance-smoke", out.string()},
                                              {"--acceptance-smoke", "--output-dir", out.string(), "x"}};
    for (const auto& args : cases) {
        const auto r = run_program(program, args, clean_environment(stand_in_models()));
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "Usage: murrel-quindle --acceptance-smoke --output-dir <directory>\n");
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(AcceptanceRun, WritesTheSixFilesAndPrintsTheReport) {
    // Two levels that don't exist yet, so the program has to create the parent folder as well.
    const fs::path out = dir / "fresh/run";
    const auto r = smoke(out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    const std::set<std::string> want = {"groove.mid",      "groove.pdf",  "groove-tab.txt",
                                        "groove-bass.wav", "groove.murq", "report.json"};
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
    // Comparing whole sets also catches an extra file left in the folder, not just a missing one.
    EXPECT_EQ(names, want);

    const std::string report = read_file(out / "report.json");
    EXPECT_EQ(r.out, report + "\n");
    EXPECT_EQ(report_keys(report),
              (std::vector<std::string>{"schema", "product", "version", "notesCount", "chordsCount", "midiBytes",
                                        "pdfBytes", "wavBytes", "bundleBytes", "textBytes", "bundleRoundtripVerified",
                                        "onnxRuntimeInitialized", "bassSeparatorReady", "basicPitchReady",
                                        "crepeReady"}));
    EXPECT_EQ(report.rfind("{\n  \"schema\": \"murrel-quindle.acceptance-smoke.v1\",\n", 0), 0u);
    EXPECT_NE(report.find("\"bundleRoundtripVerified\": true"), std::string::npos);
    EXPECT_NE(report.find("\"crepeReady\": true\n}"), std::string::npos);
    // The comma after the number ends the match; without it a size of 120 would also be found in
    // 1204.
    EXPECT_NE(report.find("\"wavBytes\": " + std::to_string(fs::file_size(out / "groove-bass.wav")) + ","),
              std::string::npos);

    // Tools independent of the program read the results: the PDF must pass qpdf, the MIDI file
    // must hold at least one note_on, and the bundle must be an intact zip with its entries in the
    // listed order.
    EXPECT_EQ(run_tool({"qpdf", "--check", (out / "groove.pdf").string()}), 0);
    EXPECT_EQ(run_tool({"/usr/bin/python3", "-c", "import mido, sys; f = mido.MidiFile(sys.argv[1]); "
                                                  "sys.exit(0 if sum(1 for m in f if m.type == 'note_on') else 1)",
                        (out / "groove.mid").string()}),
              0);
    EXPECT_EQ(run_tool({"unzip", "-tq", (out / "groove.murq").string()}), 0);
    EXPECT_EQ(run_program("/usr/bin/unzip", {"-Z1", (out / "groove.murq").string()}, clean_environment({})).out,
              "manifest.json\nproject.json\nassets/source.wav\nassets/stems/accompaniment.wav\nassets/stems/bass.wav\n");

    const std::string wav = read_file(out / "groove-bass.wav");
    // The fields read below lie in the first 44 bytes, so this guards the reads and also demands
    // data after the header.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(le(wav, 20, 2), 1u);      // PCM
    EXPECT_EQ(le(wav, 22, 2), 2u);      // stereo
    EXPECT_EQ(le(wav, 24, 4), 44100u);  // rate
    EXPECT_EQ(le(wav, 34, 2), 16u);     // bits

    // A second run into the same folder replaces every file.
    fs::resize_file(out / "groove.mid", 1);
    const auto again = smoke(out);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    // Equal output means the same report, byte counts included, although the folder already held
    // files and one had been cut to a single byte.
    EXPECT_EQ(again.out, r.out);
}

TEST_F(AcceptanceRun, MissingBassModelFailsBeforeWritingAnything) {
    auto env = stand_in_models();
    env.erase("MURREL_QUINDLE_BASS_MODEL");
    const fs::path out = dir / "out";
    const auto r = smoke(out, env);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Murrel Quindle acceptance smoke failed: HTDemucs FT Bass ONNX model missing from bundled resources.\n");
    EXPECT_TRUE(r.out.empty());
    // is_empty throws for a path that doesn't exist, so the test expects the folder to be there
    // with nothing in it: the program makes it before it looks for the model.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(AcceptanceRun, MissingCrepeModelFailsTheLookup) {
    auto env = stand_in_models();
    env.erase("CORVANE_SOFTWARE_CREPE_ONNX");
    const auto r = smoke(dir / "out", env);
    EXPECT_EQ(r.exit_code, 1);
    // Only the start of the message is compared; the text after the colon is left open.
    EXPECT_EQ(r.err.rfind("Murrel Quindle acceptance smoke failed: CREPE full ONNX model missing: ", 0), 0u) << r.err;
}

TEST_F(AcceptanceRun, FolderBelowARegularFileCannotBeCreated) {
    { std::ofstream(dir / "file") << "x"; }
    // The parent of the requested folder is a regular file, so creating it fails with the system's
    // "Not a directory" error, which the message must pass on.
    const auto r = smoke(dir / "file/out");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Murrel Quindle acceptance smoke failed: Cannot create smoke dir: Not a directory\n");
}

}  // namespace
