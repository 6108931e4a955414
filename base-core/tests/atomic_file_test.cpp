#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base-core/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace base_core::file;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mq-atomic-" + random_name_suffix());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTargetAndLeavesNoTemporaryFile) {
    const fs::path target = dir_ / "out.txt";
    std::ofstream(target) << "old";
    ASSERT_TRUE(write_file_atomically(target, ".mq-test-", std::string_view("new contents")));
    EXPECT_EQ(read(target), "new contents");
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFileTest, TemporaryNameIsBesideTargetWithPrefixAndSixRandomCharacters) {
    auto file = AtomicFile::create(dir_ / "a.bin", ".murrel-settings-");
    ASSERT_TRUE(file);
    const fs::path temp = file->temporary_path();
    EXPECT_EQ(temp.parent_path(), dir_);
    const std::string name = temp.filename().string();
    ASSERT_EQ(name.size(), std::string(".murrel-settings-").size() + 6);
    EXPECT_EQ(name.rfind(".murrel-settings-", 0), 0u);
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
    auto result = write_file_atomically(dir_ / "no" / "such" / "file", ".tmp-", std::string_view("x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error_number, ENOENT);
}

TEST_F(AtomicFileTest, PermissionsFollowTheUmask) {
    const mode_t old = ::umask(022);
    ASSERT_TRUE(write_file_atomically(dir_ / "p", ".tmp-", std::string_view("x")));
    ::umask(027);
    ASSERT_TRUE(write_file_atomically(dir_ / "q", ".tmp-", std::string_view("x")));
    ::umask(old);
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
    EXPECT_GT(seen.size(), 190u);
}

}  // namespace
