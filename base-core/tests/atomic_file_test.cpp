/*
 * Exercises atomic file writing on real files, then the wording of system errors and the quoting
 * of paths. Each AtomicFileTest case works in a fresh folder, and many compare the full list of
 * names in it, so a leftover temporary fails the test. Writing is tested by two routes:
 * write_file_atomically does it in one call, while an AtomicFile is created, written and committed
 * step by step. Until commit the target must stay as it was.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include "base-core/atomic_file.hpp"
#include "base-core/os_error_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace base_core::file;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("mq-atomic-" + random_name_suffix());
        fs::create_directories(dir_);
    }
    // Runs after a failed ASSERT in the test body too, so a failing case also removes its folder.
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Lists the top level only, hidden names included, so a temporary beside the target shows up.
    // A set makes the comparison independent of the order in which the folder is read.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTargetAndLeavesNoTemporaryFile) {
    const fs::path target = dir_ / "out.txt";
    // The unnamed stream is destroyed at the end of this statement, so the old contents are
    // flushed and the file is closed before it is replaced.
    std::ofstream(target) << "old";
    ASSERT_TRUE(write_file_atomically(target, ".mq-test-", std::string_view("new contents")));
    EXPECT_EQ(read(target), "new contents");
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

// A kill at any moment of a write onto a new target can leave nothing but the target: the
// folder sees no name other than the target's appear. Replacing a file needs a temporary name.
TEST_F(AtomicFileTest, AnUnnamedFileOntoANewTargetNeverHasAnotherName) {
    // Without IN_NONBLOCK the read loop below would wait forever once the queue is empty; with it,
    // read returns -1 and the loop ends.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to exist before the first file is made. IN_CREATE reports a new or newly
    // linked name, IN_MOVED_TO a name that a rename put there.
    ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    // Reading takes the events off the queue, so each call returns only the names that appeared
    // since the call before.
    const auto names_that_appeared = [&] {
        std::set<std::string> names;
        // The bytes are read in place as inotify_event records, which need that type's alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->len > 0) names.insert(e->name);
                // Records vary in size: a fixed header, then len bytes of name including its zero
                // padding. Stepping by the header alone would land inside the name.
                at += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    };
    // The first round finds no new.txt and creates it; the second finds the one the first left,
    // and so takes the replacing path.
    for (int round = 0; round < 2; ++round) {
        auto file = AtomicFile::create_unnamed(dir_ / "new.txt", ".mq-test-", ".tmp");
        ASSERT_TRUE(file && file->write(std::string_view(round == 0 ? "first" : "second")) && file->commit());
        const std::set<std::string> appeared = names_that_appeared();
        EXPECT_EQ(read(dir_ / "new.txt"), round == 0 ? "first" : "second");
        if (round == 0) {
            EXPECT_EQ(appeared, std::set<std::string>{"new.txt"});
        } else {
            EXPECT_EQ(appeared.size(), 2u) << "a replace goes through a temporary name";
        }
    }
    EXPECT_EQ(entries(), std::set<std::string>{"new.txt"});
    ::close(watch);
}

TEST_F(AtomicFileTest, TemporaryNameIsBesideTargetWithPrefixAndSixRandomCharacters) {
    auto file = AtomicFile::create(dir_ / "a.bin", ".murrel-settings-");
    ASSERT_TRUE(file);
    const fs::path temp = file->temporary_path();
    EXPECT_EQ(temp.parent_path(), dir_);
    const std::string name = temp.filename().string();
    // The prefix has 17 characters, so the whole name has 23; no suffix was passed, which puts the
    // random part at the very end.
    ASSERT_EQ(name.size(), std::string(".murrel-settings-").size() + 6);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(name.rfind(".murrel-settings-", 0), 0u);
    // The cast matters because isalnum is undefined for a negative char.
    for (char c : name.substr(name.size() - 6)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(dir_ / "a.bin"));
}

TEST_F(AtomicFileTest, AbandonedFileLeavesTargetUntouched) {
    const fs::path target = dir_ / "keep.txt";
    std::ofstream(target) << "precious";
    {
        auto file = AtomicFile::create(target, ".tmp-");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string_view("half written")));
    }  // destroyed without commit
    EXPECT_EQ(read(target), "precious");
    EXPECT_EQ(entries(), std::set<std::string>{"keep.txt"});
}

TEST_F(AtomicFileTest, FailedReplaceRemovesTemporaryAndKeepsTarget) {
    const fs::path target = dir_ / "a-folder";
    fs::create_directories(target / "child");  // a non-empty folder cannot be renamed over
    auto result = write_file_atomically(target, ".tmp-", std::string_view("x"));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("cannot replace"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target / "child"));
    EXPECT_EQ(entries(), std::set<std::string>{"a-folder"});
}

TEST_F(AtomicFileTest, MissingFolderIsAnError) {
    // Missing parent folders are not created for the caller, and the system's error number arrives
    // unchanged in the result.
    auto result = write_file_atomically(dir_ / "no" / "such" / "file", ".tmp-", std::string_view("x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error_number, ENOENT);
}

TEST_F(AtomicFileTest, PermissionsFollowTheUmask) {
    // The umask belongs to the whole process, so the old value is kept and put back after the two
    // writes.
    const mode_t old = ::umask(022);
    ASSERT_TRUE(write_file_atomically(dir_ / "p", ".tmp-", std::string_view("x")));
    ::umask(027);
    ASSERT_TRUE(write_file_atomically(dir_ / "q", ".tmp-", std::string_view("x")));
    ::umask(old);
    // Neither file existed before, so the mode comes from 0666 with the umask's bits cleared: 022
    // leaves 0644 and 027 leaves 0640.
    EXPECT_EQ(fs::status(dir_ / "p").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(dir_ / "q").permissions(), fs::perms(0640));
}

TEST(RandomNameSuffix, UsesOnlyLettersAndDigitsAndVaries) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string s = random_name_suffix();
        ASSERT_EQ(s.size(), 6u);
        for (char c : s) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
        seen.insert(s);
    }
    // Up to nine repeats in 200 draws are tolerated, so a chance repeat does not fail the test,
    // while a generator stuck on a few values does.
    EXPECT_GT(seen.size(), 190u);
}

}  // namespace

namespace {

using base_core::file::printable_path;
using base_core::file::quoted_path;

// Sets both access and modification time back by the given seconds, so the sweep can be tested
// without waiting. A failed ASSERT here leaves only this helper; the calling test carries on.
void age(const fs::path& p, int seconds) {
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// A save over a file keeps its mode: a private bundle stays private, a script stays runnable.
TEST_F(AtomicFileTest, ReplacedTargetKeepsItsMode) {
    for (const mode_t mode : {0600u, 0640u, 0755u}) {
        // The number is written in decimal, so mode 0600 gives the file name m384.
        const fs::path target = dir_ / ("m" + std::to_string(mode));
        std::ofstream(target) << "old";
        // Creation through a stream is subject to the umask; chmod sets exactly the mode under
        // test.
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomically(target, ".mq-test-", std::string_view("new")));
        // The same target is replaced a second time by the other route, so the mode has to survive
        // both.
        auto unnamed = AtomicFile::create_unnamed(target, ".mq-test-", ".tmp");
        ASSERT_TRUE(unnamed && unnamed->write(std::string_view("newer")) && unnamed->commit());
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type but keeps the set-user, set-group and sticky bits along
        // with the permissions, so gaining one of those would fail too.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(read(target), "newer");
    }
}

// A save onto a symbolic link writes through it, as an editor does: the linked file gets the
// new bytes (replaced beside itself) and the link stays a link. Relative, absolute, chained and
// dangling links alike; a loop is refused.
TEST_F(AtomicFileTest, SymbolicLinkTargetsAreWrittenThrough) {
    fs::create_directories(dir_ / "real");
    std::ofstream(dir_ / "real" / "song.txt") << "old";
    // A relative link is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("real/song.txt", dir_ / "relative.txt");
    fs::create_symlink(dir_ / "real" / "song.txt", dir_ / "absolute.txt");
    fs::create_symlink("relative.txt", dir_ / "chained.txt");
    // The folder real exists but new.txt does not, so writing through this link has to create the
    // file.
    fs::create_symlink("real/new.txt", dir_ / "dangling.txt");
    for (const std::string link : {"relative.txt", "absolute.txt", "chained.txt"}) {
        // The joined string is a temporary that lives until the end of the full expression, so the
        // view stays valid during the call.
        ASSERT_TRUE(write_file_atomically(dir_ / link, ".mq-test-", std::string_view("via " + link))) << link;
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
        EXPECT_EQ(read(dir_ / "real" / "song.txt"), "via " + link);
    }
    auto unnamed = AtomicFile::create_unnamed(dir_ / "dangling.txt", ".mq-test-", ".tmp");
    ASSERT_TRUE(unnamed && unnamed->write(std::string_view("made")) && unnamed->commit());
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.txt"));
    EXPECT_EQ(read(dir_ / "real" / "new.txt"), "made");
    EXPECT_EQ(entries(), (std::set<std::string>{"real", "relative.txt", "absolute.txt", "chained.txt", "dangling.txt"}));

    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    auto looped = write_file_atomically(dir_ / "loop-a", ".mq-test-", std::string_view("x"));
    ASSERT_FALSE(looped);
    EXPECT_EQ(plain_cause(looped.error()), "too many symbolic links");
}

// A file the user made read-only is refused as a direct write would refuse it (root included,
// as editors do), and stays as it was; through a link too.
TEST_F(AtomicFileTest, ReadOnlyTargetIsRefused) {
    const fs::path target = dir_ / "locked.txt";
    std::ofstream(target) << "keep";
    // A rename checks the folder's permissions, not the target's mode, so replacing this file
    // would succeed unless the mode were looked at first.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    fs::create_symlink("locked.txt", dir_ / "link.txt");
    for (const fs::path& path : {target, dir_ / "link.txt"}) {
        auto named = write_file_atomically(path, ".mq-test-", std::string_view("lost"));
        ASSERT_FALSE(named);
        EXPECT_EQ(named.error().stage, FileStage::read_only);
        EXPECT_EQ(plain_cause(named.error()), "the file is read-only");
        auto unnamed = AtomicFile::create_unnamed(path, ".mq-test-", ".tmp");
        // The refusal comes at creation, before the caller has written any bytes.
        ASSERT_FALSE(unnamed);
        EXPECT_EQ(plain_cause(unnamed.error()), "the file is read-only");
    }
    EXPECT_EQ(read(target), "keep");
    EXPECT_EQ(entries(), (std::set<std::string>{"locked.txt", "link.txt"}));
}

// The texts are compared exactly, so a change of wording has to be made here too. Different codes
// may share one text, as EACCES and EPERM do.
TEST(PlainOsError, CausesReadAsPlainWords) {
    EXPECT_EQ(plain_os_error(ENOSPC), "the disk is full");
    EXPECT_EQ(plain_os_error(EROFS), "the folder is read-only");
    EXPECT_EQ(plain_os_error(EACCES), "permission denied");
    EXPECT_EQ(plain_os_error(EPERM), "permission denied");
    EXPECT_EQ(plain_os_error(ENOENT), "the file or folder does not exist");
    // The faults of removable and network disks, in words of their own.
    for (const auto& [error_number, words] : {std::pair{EINVAL, "the disk does not accept this name"},
                                              {EBUSY, "the file is in use"},
                                              {ENODEV, "the disk is no longer connected"},
                                              {ENXIO, "the disk is no longer connected"},
                                              {ENOTCONN, "the network folder cannot be reached"},
                                              {ESTALE, "the network folder cannot be reached"},
                                              {ETIMEDOUT, "the network folder cannot be reached"},
                                              {EHOSTDOWN, "the network folder cannot be reached"}})
        EXPECT_EQ(plain_os_error(error_number), words) << error_number;
    EXPECT_EQ(plain_os_error(EBADF), "bad file descriptor");  // the system's words, lowered
}

// Temporaries of killed writers go at the next sweep; one whose writer still holds its lock
// stays until the hour is up, and the moment between creating and locking is spared.
TEST_F(AtomicFileTest, SweepRemovesUnlockedTemporariesAtOnceAndLockedOnesAfterTheHour) {
    // Both hand-made names below fit this pattern: six characters, Killed or JustMd, stand between
    // prefix and suffix. A name that did not fit would not test the sweep.
    const TemporaryNamePattern pattern{".mq-save-", TemporaryNamePattern::Random::six_characters, ".tmp"};
    const fs::path killed = dir_ / ".mq-save-Killed.tmp";
    const fs::path just_made = dir_ / ".mq-save-JustMd.tmp";
    std::ofstream(killed) << "x";
    std::ofstream(just_made) << "x";
    age(killed, 20);
    // The open AtomicFile holds the lock on its temporary, whose name fits the pattern as well;
    // only that lock sets it apart from the killed one, as both are made 20 seconds old.
    auto writing = AtomicFile::create(dir_ / "out.txt", ".mq-save-", ".tmp", 10);
    ASSERT_TRUE(writing);
    const fs::path live = writing->temporary_path();
    age(live, 20);

    // Of three matching files only one goes: the second is too young and the third is locked.
    EXPECT_EQ(remove_stale_temporaries(dir_, std::span(&pattern, 1)), 1u);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(just_made));
    EXPECT_TRUE(fs::exists(live));
    // Committing after the sweep shows that the spared temporary is still usable by its writer.
    ASSERT_TRUE(writing->write(std::string_view("done")) && writing->commit());
    EXPECT_EQ(read(dir_ / "out.txt"), "done");

    auto stuck = AtomicFile::create(dir_ / "other.txt", ".mq-save-", ".tmp", 10);
    ASSERT_TRUE(stuck);
    // Two hours is past the limit, so the lock no longer protects the file. The count below is
    // again 1 because the just-made file is still young.
    age(stuck->temporary_path(), 7200);
    EXPECT_EQ(remove_stale_temporaries(dir_, std::span(&pattern, 1)), 1u);
    EXPECT_FALSE(fs::exists(stuck->temporary_path()));
}

TEST(QuotedPath, ErrorTextsStayOneLineOfValidText) {
    // Controls, line separators and direction marks become visible escapes, and a backslash is
    // doubled so that it cannot be taken for the start of one. Each invalid byte becomes one
    // U+FFFD, so ff fe gives two. Accented and Japanese letters pass unchanged.
    const struct {
        std::string path, printable;
    } cases[] = {
        {"/home/ann/song.murq", "/home/ann/song.murq"},
        {"/a\nb", "/a\\nb"},
        {"/a\tb\r", "/a\\tb\\r"},
        {"/esc\x1b[31m", "/esc\\u{1b}[31m"},
        {"/bad\xff\xfe.wav", "/bad\xEF\xBF\xBD\xEF\xBF\xBD.wav"},
        {"C:\\x", "C:\\\\x"},
        {"/line\xE2\x80\xA8sep", "/line\\u{2028}sep"},
        {"/gnp.\u202Eexe", "/gnp.\\u{202e}exe"},
        {"/a\u2066b\u200Fc", "/a\\u{2066}b\\u{200f}c"},
        {"/caf\xC3\xA9 \xE6\x97\xA5", "/caf\xC3\xA9 \xE6\x97\xA5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_path(c.path), c.printable) << c.path;
        EXPECT_EQ(quoted_path(c.path), "\"" + c.printable + "\"") << c.path;
    }
    // A double quote inside the path is escaped, as it would otherwise seem to end the quoted
    // text.
    EXPECT_EQ(quoted_path("/say \"hi\""), "\"/say \\\"hi\\\"\"");
}

}  // namespace
