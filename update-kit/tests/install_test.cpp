#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "test_server.hpp"
#include "update-kit/release/cache.hpp"
#include "update-kit/release/install_helper.hpp"
#include "update-kit/release/install_launch.hpp"
#include "update-kit/release/path_opener.hpp"

extern char** environ;

namespace update_kit::release {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void write_script(const fs::path& path, const std::string& body) {
    testing::write_text(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

pid_t spawn_with_env(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

int exit_code(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct Installer {
    ScratchDir dir;
    fs::path marker = dir.path() / "marker";
    fs::path path = dir.path() / "cache" / "murrel-quindle-0.1.15-linux-x64.AppImage";
    std::string text;
    Download record;
    Installer() {
        fs::create_directories(path.parent_path());
        write_script(path, "echo \"$0\" > '" + marker.string() + "'");
        text = testing::read_text(path);
        record = Download{"0.1.15", path.filename().string(), text.size(), testing::sha256_hex(text), "", "linux-x64",
                          "x86_64", "appimage"};
    }
    std::vector<std::string> env(pid_t parent, const std::string& sha) const {
        return {"CORVANE_UPDATE_PARENT=" + std::to_string(parent), "CORVANE_UPDATE_INSTALLER=" + path.string(),
                "CORVANE_UPDATE_SHA=" + sha};
    }
};

TEST(InstallHelper, WaitsForTheParentThenRunsItsPrivateCopy) {
    Installer inst;
    const pid_t parent = spawn_with_env({"sleep", "2"}, {});
    ASSERT_GT(parent, 0);
    const auto start = std::chrono::steady_clock::now();
    // The helper compares digests without regard to letter case.
    const pid_t helper = spawn_with_env({UPDATE_HELPER_PROGRAM, std::to_string(inst.record.size)},
                                        inst.env(parent, upper(inst.record.sha256)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(fs::exists(inst.marker));  // still waiting for the parent
    EXPECT_EQ(exit_code(parent), 0);
    EXPECT_EQ(exit_code(helper), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
    ASSERT_TRUE(wait_for_file(inst.marker));
    std::string ran = testing::read_text(inst.marker);
    ran.pop_back();
    const fs::path copy(ran);
    EXPECT_NE(copy, inst.path);
    EXPECT_EQ(copy.filename(), inst.path.filename());
    EXPECT_TRUE(copy.parent_path().filename().string().starts_with(".install-"));
    EXPECT_EQ(fs::status(copy.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(testing::read_text(copy), inst.text);
}

TEST(InstallHelper, RefusesATamperedOrMisplacedInstaller) {
    Installer inst;
    const pid_t gone = spawn_with_env({"true"}, {});
    ASSERT_EQ(exit_code(gone), 0);

    std::string tampered = inst.text;
    tampered.back() = ' ';
    testing::write_text(inst.path, tampered);
    EXPECT_EQ(exit_code(spawn_with_env({UPDATE_HELPER_PROGRAM, std::to_string(inst.record.size)},
                                       inst.env(gone, inst.record.sha256))),
              1);
    testing::write_text(inst.path, inst.text);
    EXPECT_EQ(exit_code(spawn_with_env({UPDATE_HELPER_PROGRAM, std::to_string(inst.record.size + 1)},
                                       inst.env(gone, inst.record.sha256))),
              1);
    const fs::path link = inst.dir.path() / "link.AppImage";
    fs::create_symlink(inst.path, link);
    EXPECT_EQ(exit_code(spawn_with_env({UPDATE_HELPER_PROGRAM, std::to_string(inst.record.size)},
                                       {"CORVANE_UPDATE_PARENT=" + std::to_string(gone),
                                        "CORVANE_UPDATE_INSTALLER=" + link.string(),
                                        "CORVANE_UPDATE_SHA=" + inst.record.sha256})),
              1);
    EXPECT_EQ(exit_code(spawn_with_env({UPDATE_HELPER_PROGRAM}, inst.env(gone, inst.record.sha256))), 2);
    EXPECT_EQ(exit_code(spawn_with_env({UPDATE_HELPER_PROGRAM, "5"}, inst.env(gone, "xyz"))), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(inst.marker));
    for (const auto& e : fs::directory_iterator(inst.path.parent_path())) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".install-")) << e.path();  // copies are removed
    }
}

// Each install leaves the private copy its installer runs from; the next helper removes those
// a day old, of this user and of that exact name, and nothing else.
TEST(InstallHelper, RemovesPrivateCopiesOfEarlierInstallsADayOld) {
    testing::ScratchDir dir;
    const auto make = [&](const std::string& name, int age_seconds) {
        fs::create_directories(dir.path() / name);
        testing::write_text(dir.path() / name / "murrel-quindle-0.1.14-linux-x64.AppImage", "old installer");
        const timespec t[2] = {{::time(nullptr) - age_seconds, 0}, {::time(nullptr) - age_seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / name).c_str(), t, 0), 0);
    };
    make(".install-Ab3dE9", 2 * 86400);
    make(".install-Zz9Yy8", 3 * 86400);
    make(".install-Fresh1", 600);          // its installer may still run
    make(".install-TooLong1", 2 * 86400);  // not a name of ours
    make("install-Ab3dE9", 2 * 86400);
    fs::create_directories(dir.path() / ".install-Nested" / "inner");
    const timespec t[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / ".install-Nested").c_str(), t, 0), 0);

    EXPECT_EQ(helper::remove_stale_install_copies(dir.path()), 2u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".install-Fresh1", ".install-TooLong1", "install-Ab3dE9", ".install-Nested"}));
}

TEST(InstallLaunch, VerifiesThenStartsTheHelperWithItsEnvironment) {
    Installer inst;
    const fs::path seen = inst.dir.path() / "seen";
    const fs::path stub = inst.dir.path() / "helper";
    write_script(stub, "echo \"$CORVANE_UPDATE_PARENT|$CORVANE_UPDATE_INSTALLER|$CORVANE_UPDATE_SHA|$1|$#\" > '" +
                           seen.string() + "'");
    ASSERT_TRUE(launch_installer(stub, inst.path, inst.record));
    ASSERT_TRUE(wait_for_file(seen));
    EXPECT_EQ(testing::read_text(seen), std::to_string(::getpid()) + "|" + inst.path.string() + "|" +
                                            inst.record.sha256 + "|" + std::to_string(inst.record.size) + "|1\n");

    Download wrong = inst.record;
    wrong.sha256[0] = wrong.sha256[0] == '0' ? '1' : '0';
    EXPECT_EQ(launch_installer(stub, inst.path, wrong).error(), installer_failed_verification_message);
    const auto missing = launch_installer(inst.dir.path() / "no-helper", inst.path, inst.record);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(SavedInstaller, OnlyTheRecordsRegularFileIsAccepted) {
    Installer inst;
    EXPECT_TRUE(verify_saved_installer(inst.path, inst.record));
    Download d = inst.record;
    d.size += 1;
    EXPECT_FALSE(verify_saved_installer(inst.path, d));
    d = inst.record;
    d.sha256 = upper(d.sha256);
    ASSERT_NE(d.sha256, inst.record.sha256);
    EXPECT_FALSE(verify_saved_installer(inst.path, d));
    const fs::path link = inst.dir.path() / "link";
    fs::create_symlink(inst.path, link);
    EXPECT_FALSE(verify_saved_installer(link, inst.record));
    const fs::path fifo = inst.dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(verify_saved_installer(fifo, inst.record));
    EXPECT_FALSE(verify_saved_installer(inst.dir.path(), inst.record));

    const base_core::file::UserFolders folders{std::nullopt, inst.dir.path() / "c"};
    const fs::path dir = *update_cache_dir(folders, "murrel-quindle");
    EXPECT_EQ(dir, inst.dir.path() / "c" / "corvane-software" / "murrel-quindle" / "updates");
    fs::create_directories(dir);
    testing::write_text(dir / "murrel-quindle-0.1.15-linux-x64.AppImage", "x");
    remove_saved_installer(folders, "murrel-quindle", *parse_semver("0.1.16"), 0);  // never downloaded: nothing
    EXPECT_TRUE(fs::exists(dir / "murrel-quindle-0.1.15-linux-x64.AppImage"));
    remove_saved_installer(folders, "murrel-quindle", *parse_semver("0.1.15"), 0);
    EXPECT_FALSE(fs::exists(dir / "murrel-quindle-0.1.15-linux-x64.AppImage"));
    EXPECT_EQ(installer_file_name("murrel-quindle", "0.1.15", 1), "murrel-quindle-0.1.15-windows-x64-setup.exe");
    EXPECT_EQ(update_cache_dir({}, "murrel-quindle").error(), "No user cache directory");
}

TEST(PathOpener, CommandsAreArgumentVectors) {
    const PathOpenerPrograms programs;
    const auto reveal = path_opener_commands({"/home/a b/x,y\"z.AppImage", PathOpenMode::reveal}, programs);
    ASSERT_EQ(reveal.size(), 2U);
    EXPECT_EQ(reveal[0].front(), "dbus-send");
    EXPECT_EQ(reveal[0][8], "array:string:file:///home/a%20b/x%2Cy%22z.AppImage");
    EXPECT_EQ(reveal[1], (std::vector<std::string>{"xdg-open", "/home/a b"}));
    EXPECT_EQ(path_opener_commands({"/tmp/a b", PathOpenMode::open}, programs),
              (std::vector<std::vector<std::string>>{{"xdg-open", "/tmp/a b"}}));
}

TEST(PathOpener, RevealChecksThePathAndFallsBackToTheFolder) {
    ScratchDir dir;
    const fs::path seen = dir.path() / "seen";
    write_script(dir.path() / "no-file-manager", "exit 1");
    write_script(dir.path() / "opener", "echo \"$@\" > '" + seen.string() + "'");
    const PathOpenerPrograms programs{(dir.path() / "no-file-manager").string(), (dir.path() / "opener").string()};
    fs::create_directories(dir.path() / "d");
    testing::write_text(dir.path() / "d" / "file", "x");
    fs::create_symlink(dir.path() / "d" / "file", dir.path() / "link");

    ASSERT_TRUE(open_delivered_path(PathOpenMode::reveal, dir.path() / "link", programs));
    ASSERT_TRUE(wait_for_file(seen));
    EXPECT_EQ(testing::read_text(seen), (dir.path() / "d").string() + "\n");

    const auto missing = open_delivered_path(PathOpenMode::reveal, dir.path() / "none", programs);
    EXPECT_EQ(delivery_path_error(missing.error()), "desktop delivery path does not exist: " + (dir.path() / "none").string());
    const auto folder = open_delivered_path(PathOpenMode::reveal, dir.path() / "d", programs);
    EXPECT_EQ(delivery_path_error(folder.error()), "desktop delivery path is not a file: " + (dir.path() / "d").string());
    const PathOpenerPrograms absent{"/nonexistent/dbus-send", "/nonexistent/xdg-open"};
    const auto failed = open_delivered_path(PathOpenMode::reveal, dir.path() / "link", absent);
    EXPECT_EQ(delivery_path_error(failed.error()),
              "could not reveal desktop delivery " + (dir.path() / "d" / "file").string() + ": No such file or directory");
}

}  // namespace
}  // namespace update_kit::release
