/*
 * Tests for export kinds, file name extensions and the writer that puts finished bytes on disk.
 * The writer tests work on real files: each failure must return a message, keep the earlier target
 * and leave no temporary file behind. Folder listings before the scratch folder goes away prove
 * the last point. Two tests change process-wide state, the working directory or the file size
 * limit, and put it back before their first assertion.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include "export_test_support.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"
#include "murrel-quindle-engine/service/export/kind.hpp"

namespace {

using namespace murrel_quindle_engine::service::exports;
using export_test::ScratchDir;
namespace fs = std::filesystem;

TEST(ExportKinds, ExtensionsAndLabels) {
    // Codes 3 and 4 share the extension "wav", so the kind cannot be recovered from a file name;
    // only the label tells them apart.
    const std::vector<std::tuple<std::uint8_t, const char*, const char*>> cases = {
        {0, "mid", "MIDI"}, {1, "pdf", "PDF Bass Tab"}, {2, "txt", "Plain Text"},
        {3, "wav", "Bass Stem WAV"}, {4, "wav", "No-Bass Backing WAV"}};
    for (const auto& [code, ext, label] : cases) {
        const auto kind = export_kind_from_code(code);
        ASSERT_TRUE(kind);
        EXPECT_EQ(export_extension(*kind), ext);
        EXPECT_EQ(export_label(*kind), label);
    }
    // 5 is the first code past the last kind and must give no kind, not a default.
    EXPECT_FALSE(export_kind_from_code(5));
}

TEST(WithExportExtension, Rules) {
    // A fitting extension is kept as typed, in either case, and mid/midi and xml/musicxml count as
    // equals. Another extension is replaced, so "my.song" becomes "my.mid". Only a dot in the last
    // component counts, and a leading dot is part of the name: ".hidden" gains ".txt". Paths
    // without a file name, "dir/" and "..", stay unchanged.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"song", "mid", "song.mid"},
        {"song.MIDI", "mid", "song.MIDI"},
        {"song.Mid", "mid", "song.Mid"},
        {"song.mid", "midi", "song.mid"},
        {"song.mid.txt", "txt", "song.mid.txt"},
        {"song.txt", "mid", "song.mid"},
        {"take.mp3", "mid", "take.mid"},
        {"my.song", "mid", "my.mid"},
        {"dir/tab.PDF", "pdf", "dir/tab.PDF"},
        {"dir.v2/tab", "pdf", "dir.v2/tab.pdf"},
        {".hidden", "txt", ".hidden.txt"},
        {"score.musicxml", "xml", "score.musicxml"},
        {"score.XML", "musicxml", "score.XML"},
        {"name.", "wav", "name.wav"},
        {"bad.\xFF", "txt", "bad.txt"},
        {"dir/", "txt", "dir/"},
        {"..", "txt", ".."},
    };
    for (const auto& [in, ext, out] : cases) EXPECT_EQ(with_export_extension(in, ext), fs::path(out)) << in;
}

TEST(WriteExportFile, ReplacesTargetAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const fs::path target = dir.path / "song.mid";
    // The unnamed stream closes at the end of the statement, so the old content is on disk before
    // the export starts.
    std::ofstream(target) << "old";
    ASSERT_TRUE(write_export_file(target, "new bytes").has_value());
    EXPECT_EQ(export_test::read_bytes(target), "new bytes");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"song.mid"}));
}

TEST(WriteExportFile, BareFileNameGoesToWorkingDirectory) {
    ScratchDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    const auto result = write_export_file("bare.txt", "hello");
    // Restored before the assertion, because a failed ASSERT returns at once and would leave later
    // tests in a folder that has been removed.
    fs::current_path(before);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(export_test::read_bytes(dir.path / "bare.txt"), "hello");
}

TEST(WriteExportFile, FolderAsTargetFails) {
    ScratchDir dir;
    fs::create_directory(dir.path / "taken");
    const auto result = write_export_file(dir.path / "taken", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Export path must name a regular file.");
    // The refusal must come without side effects: the folder is still there and nothing was
    // created beside it.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"taken"}));
}

TEST(WriteExportFile, MissingFolderFails) {
    ScratchDir dir;
    const fs::path folder = dir.path / "missing";
    const auto result = write_export_file(folder / "song.mid", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Export folder '" + folder.string() + "' does not exist.");
    // The writer reports the missing folder and does not create it.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(WriteExportFile, CreationFailureSaysWhyWithoutATemporaryName) {
    // /proc/self is a folder in which no file can be created.
    const auto result = write_export_file("/proc/self/song.mid", "x");
    ASSERT_FALSE(result.has_value());
    // The cause in plain words; the hidden temporary file is never named.
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(result.error().find(".murrel-"), std::string::npos) << result.error();
}

TEST(WriteExportFile, WriteFailureKeepsTargetAndRemovesTemporaryFile) {
    ScratchDir dir;
    const fs::path target = dir.path / "tab.txt";
    std::ofstream(target) << "old";
    // A file size limit makes the write fail part way (EFBIG instead of the signal).
    struct sigaction ignore {}, previous {};
    // The default action of SIGXFSZ ends the process; ignored, it lets the write return an error
    // that the writer can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    rlimit small = old_limit;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // 4096 bytes against a limit of 16. The limit holds for the whole process, so it is lifted
    // right after this call, before the test framework has anything to write.
    const auto result = write_export_file(target, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "the file is too large for this disk");
    EXPECT_EQ(export_test::read_bytes(target), "old");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"tab.txt"}));
}

// An export onto a symbolic link replaces the file the link leads to, beside that file, and
// keeps the link; a read-only target is refused and kept.
TEST(WriteExportFile, SymbolicLinkIsWrittenThroughAndReadOnlyFileRefused) {
    ScratchDir dir;
    fs::create_directory(dir.path / "real");
    std::ofstream(dir.path / "real" / "song.mid") << "old";
    // A relative link target is resolved from the link's own folder, here the scratch folder, and
    // not from the working directory.
    fs::create_symlink("real/song.mid", dir.path / "song.mid");
    ASSERT_TRUE(write_export_file(dir.path / "song.mid", "new bytes").has_value());
    EXPECT_TRUE(fs::is_symlink(dir.path / "song.mid"));
    EXPECT_EQ(export_test::read_bytes(dir.path / "real" / "song.mid"), "new bytes");

    // Replacing a file by rename needs write permission on its folder, not on the file, so these
    // mode bits alone would not stop the export; the writer has to refuse by itself.
    fs::permissions(dir.path / "real" / "song.mid", fs::perms::owner_read | fs::perms::group_read);
    const auto refused = write_export_file(dir.path / "song.mid", "lost");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "the file is read-only");
    EXPECT_EQ(export_test::read_bytes(dir.path / "real" / "song.mid"), "new bytes");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"real", "song.mid"}));
}

// A killed export can leave its file under the temporary name it has for the moment before its
// rename; the next export into the folder removes it once no writer holds it.
TEST(WriteExportFile, TemporariesOfKilledExportsAreSwept) {
    ScratchDir dir;
    const fs::path left = dir.path / ".murrel-export-AbC123.tmp";
    std::ofstream(left) << "partial";
    const auto old = fs::file_time_type::clock::now() - std::chrono::seconds(30);
    // Set after the write above, which would otherwise stamp the file with the current time; the
    // leftover is then 30 seconds old when the export runs.
    fs::last_write_time(left, old);
    std::ofstream(dir.path / ".murrel-export-keep.tmp") << "not ours";  // not the pattern
    ASSERT_TRUE(write_export_file(dir.path / "tab.txt", "tab").has_value());
    // The leftover is gone, while the similar name with "keep" in place of the six characters
    // stays: the sweep goes by the full name pattern, not by the prefix.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{".murrel-export-keep.tmp", "tab.txt"}));
}

}  // namespace
