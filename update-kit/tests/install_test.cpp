/*
 * Tests the way from a saved installer to a running one with real processes and files, and then
 * the opening of delivered files on the desktop. The `Installer` fixture puts a signed shell
 * script in a scratch cache folder; tests change its bytes, its signature or its record and look
 * for the marker file the script writes when it runs. Small scripts also take the place of the
 * helper and the desktop programs, writing down what they were given. Tests either reap the
 * process first or poll for that output, since a started program may still be at work.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <thread>

#include "signing_fixture.hpp"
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

// Polls at 20 ms intervals and gives up with false once the limit has passed. An empty file does
// not count: a shell creates the target of `>` before the command has written to it, so existence
// alone could be seen too early.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The owner's execute bit is what lets the script be started directly by its path, through the
// `#!` line added here.
void write_script(const fs::path& path, const std::string& body) {
    testing::write_text(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

// Starts a program with extra environment entries (and `drop` left out); its standard error
// goes to `errors` when given.
pid_t spawn_with_env(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                     const fs::path& errors = {}, const std::string& drop = "") {
    // These arrays hold pointers into `args`, `extra_env` and `environ`, not copies, so the
    // strings must stay alive and unchanged until the spawn call returns. Both arrays have to end
    // with a null pointer.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) {
        // The "=" is part of the comparison so that a longer name with the same beginning
        // survives: dropping `KEY` removes `KEY=1` but keeps `KEY_FILE=1`.
        if (drop.empty() || !std::string_view(*e).starts_with(drop + "=")) envp.push_back(*e);
    }
    // Added after the inherited entries without replacing them. A variable that may already be in
    // the test's own environment has to be named in `drop` as well if it must be absent or
    // unambiguous.
    for (const auto& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is opened in the child, not in the test. O_TRUNC empties the file on each run,
    // so a test can compare its whole content with the message of the latest run.
    if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Programs without a slash, such as `sleep` and `true`, are looked up on PATH. The call
    // returns an error number instead of setting errno; here that becomes a pid of -1.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Blocks until the child has ended and reaps it. A child ended by a signal gives -1, which cannot
// be confused with an exit status, as those run from 0 to 255.
int exit_code(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string upper(std::string text) {
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An installer script in a cache folder, signed with a key made for the test; run, it notes
// where it ran from, the modes of itself and its folder, and a copy of itself.
struct Installer {
    // Must stay the first member: `marker` and `path` are initialised from it, and members are
    // initialised in the order they are declared.
    ScratchDir dir;
    // Kept outside the cache folder, so what the script writes does not mix with the private
    // copies looked for there.
    fs::path marker = dir.path() / "marker";
    fs::path path = dir.path() / "cache" / "murrel-quindle-0.1.15-linux-x64.AppImage";
    testing::TestSigningKey signer;
    std::string text;
    Download record;
    Installer() {
        fs::create_directories(path.parent_path());
        // The notes go to `marker.part` first and are moved to `marker` as the last step, after
        // the script's copy of itself has been written. Once `marker` exists, both files are
        // therefore complete.
        write_script(path, "{ echo \"$0\"; stat -c %a \"$0\" \"$(dirname \"$0\")\"; } > '" + marker.string() + ".part'; cat \"$0\" > '" +
                               marker.string() + ".copy'; mv '" + marker.string() + ".part' '" + marker.string() + "'");
        // Read back from disk because write_script adds the `#!` line and a final newline; size,
        // digest and signature have to cover the bytes as they are stored.
        text = testing::read_text(path);
        // The signature is made for the file name together with the bytes. That is what lets later
        // tests sign the same bytes under an older release's name and expect a refusal.
        testing::write_text(signature_path_of(path), signer.release_signature_file(path.filename().string(), text));
        // The address is left empty because nothing in these tests downloads this record.
        record = Download{"0.1.15", path.filename().string(), text.size(), testing::sha256_hex(text), "", "linux-x64",
                          "x86_64", "appimage"};
    }
    // The digest is a parameter so that tests can pass one in capitals or one that is malformed.
    // The trusted key must stay the last entry: the test without a key removes it with pop_back.
    std::vector<std::string> env(pid_t parent, const std::string& sha) const {
        return {"CORVANE_UPDATE_PARENT=" + std::to_string(parent), "CORVANE_UPDATE_INSTALLER=" + path.string(),
                "CORVANE_UPDATE_SHA=" + sha, "UPDATE_TEST_TRUSTED_KEY=" + signer.public_hex()};
    }
    // Lists the entries beside the installer whose names start with `.install-`, the folders in
    // which the helper puts its copies. An empty result means that none was left behind.
    std::vector<std::string> private_copies() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path.parent_path())) {
            if (e.path().filename().string().starts_with(".install-")) out.push_back(e.path().string());
        }
        return out;
    }
};

TEST(InstallHelper, WaitsForTheParentThenRunsItsVerifiedPrivateCopyAndRemovesIt) {
    Installer inst;
    // A long sleep plays the program that has to end before its installer may run; the test
    // decides when that happens.
    const pid_t parent = spawn_with_env({"sleep", "600"}, {});
    ASSERT_GT(parent, 0);
    // The helper compares digests without regard to letter case.
    const pid_t helper = spawn_with_env({UPDATE_TEST_HELPER_PROGRAM, std::to_string(inst.record.size)},
                                        inst.env(parent, upper(inst.record.sha256)));
    // Gives the helper time to run the installer too early, if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(inst.marker));  // still waiting for the parent
    ::kill(parent, SIGTERM);
    // The sleeper is a child of this test, so after the signal its pid still exists as a zombie
    // until it is reaped here. A helper that looks for the pid could otherwise go on seeing it.
    exit_code(parent);
    EXPECT_EQ(exit_code(helper), 0);  // it waits for its installer
    // No polling is needed, because the helper's exit came after the installer's.
    ASSERT_TRUE(fs::exists(inst.marker));
    std::istringstream ran(testing::read_text(inst.marker));
    std::string from, file_mode, folder_mode;
    // The marker holds three fields split by white space: the path the script ran from, its mode
    // and its folder's mode.
    ran >> from >> file_mode >> folder_mode;
    const fs::path copy(from);
    EXPECT_NE(copy, inst.path);
    EXPECT_EQ(copy.filename(), inst.path.filename());
    // The copy lies one level down, as `cache/.install-…/<same file name>`, so going up two levels
    // from it gives the installer's own folder.
    EXPECT_EQ(copy.parent_path().parent_path(), inst.path.parent_path());
    EXPECT_TRUE(copy.parent_path().filename().string().starts_with(".install-"));
    // Mode 700 on both the copy and its folder keeps other users from reading or replacing what is
    // about to run.
    EXPECT_EQ(file_mode, "700");
    EXPECT_EQ(folder_mode, "700");
    EXPECT_EQ(testing::read_text(inst.marker.string() + ".copy"), inst.text);
    // Once the installer has run, its private copy goes.
    EXPECT_FALSE(fs::exists(copy.parent_path()));
    EXPECT_TRUE(inst.private_copies().empty());
}

TEST(InstallHelper, RefusesATamperedMisplacedOrUnsignedInstallerAndSaysWhy) {
    Installer inst;
    // This process has ended and been reaped before the helper starts, so the cases below are not
    // held up waiting for a parent.
    const pid_t gone = spawn_with_env({"true"}, {});
    ASSERT_EQ(exit_code(gone), 0);
    const fs::path errors = inst.dir.path() / "errors";
    // Runs a helper program with its standard error in `errors` and returns its exit status. In
    // the cases below, 1 means that the installer was refused and 2 that the call itself was
    // wrong.
    const auto run = [&](const std::string& program, const std::vector<std::string>& env, const std::string& size,
                         const std::string& drop = "") {
        return exit_code(spawn_with_env({program, size}, env, errors, drop));
    };
    const std::string size = std::to_string(inst.record.size);
    const std::string helper_name = "murrel-quindle-update-helper: ";

    std::string tampered = inst.text;
    // Replaces the final newline by a space. The length stays the same, so the size cannot give
    // the change away and the digest has to.
    tampered.back() = ' ';
    testing::write_text(inst.path, tampered);
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, inst.record.sha256), size), 1);
    EXPECT_EQ(testing::read_text(errors), helper_name + "the installer does not match its SHA-256\n");
    testing::write_text(inst.path, inst.text);
    // The right bytes are back; now the size argument alone is wrong, by one byte.
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, inst.record.sha256), std::to_string(inst.record.size + 1)), 1);
    const fs::path link = inst.dir.path() / "link.AppImage";
    fs::create_symlink(inst.path, link);
    // The link gets a signature file beside it, so the refusal cannot be put down to a missing
    // one.
    fs::copy_file(signature_path_of(inst.path), signature_path_of(link));
    // Written out by hand because `env` names the fixture's own installer path, not the link.
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM,
                  {"CORVANE_UPDATE_PARENT=" + std::to_string(gone), "CORVANE_UPDATE_INSTALLER=" + link.string(),
                   "CORVANE_UPDATE_SHA=" + inst.record.sha256, "UPDATE_TEST_TRUSTED_KEY=" + inst.signer.public_hex()},
                  size),
              1);
    // Without the size argument the helper is called wrongly, which has its own exit status.
    EXPECT_EQ(exit_code(spawn_with_env({UPDATE_TEST_HELPER_PROGRAM}, inst.env(gone, inst.record.sha256))), 2);
    // The size does not match the file either, but the message below is about the digest: its form
    // is checked before the installer's size matters.
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, "xyz"), "5"), 2);
    EXPECT_EQ(testing::read_text(errors), helper_name + "CORVANE_UPDATE_SHA is not a SHA-256 digest\n");

    // The signature: missing, malformed, by another key, or no key to check it with.
    const fs::path sig = signature_path_of(inst.path);
    const std::string good = testing::read_text(sig);
    fs::remove(sig);
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, inst.record.sha256), size), 1);
    EXPECT_EQ(testing::read_text(errors), helper_name + "the installer is not signed: there is no " + sig.string() + "\n");
    // Forty characters are too few to carry 64 bytes, so this file is malformed as opposed to
    // holding a wrong signature.
    testing::write_text(sig, good.substr(0, 40));
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, inst.record.sha256), size), 1);
    EXPECT_EQ(testing::read_text(errors),
              helper_name + sig.string() + ": the signature file does not hold a 64-byte signature\n");
    const testing::TestSigningKey stranger;
    // Well formed and made for the right name and bytes; the key is all that differs from the good
    // signature.
    testing::write_text(sig, stranger.release_signature_file(inst.path.filename().string(), inst.text));
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, inst.record.sha256), size), 1);
    EXPECT_EQ(testing::read_text(errors),
              helper_name + "the installer's signature is not valid for this program's release key\n");
    // The release key's signature of an older release, beside these bytes under this release's name.
    testing::write_text(sig, inst.signer.release_signature_file("murrel-quindle-0.1.14-linux-x64.AppImage", inst.text));
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, inst.env(gone, inst.record.sha256), size), 1);
    EXPECT_EQ(testing::read_text(errors),
              helper_name + "the installer's signature is not valid for this program's release key\n");
    // With the good signature restored, the missing key is the one thing left that can cause a
    // refusal.
    testing::write_text(sig, good);
    std::vector<std::string> keyless = inst.env(gone, inst.record.sha256);
    // Takes out the trusted key, the last entry of `env`. The runs below also drop the variable
    // from the inherited environment, in case the tests themselves were started with it.
    keyless.pop_back();
    EXPECT_EQ(run(UPDATE_TEST_HELPER_PROGRAM, keyless, size, "UPDATE_TEST_TRUSTED_KEY"), 1);
    EXPECT_EQ(testing::read_text(errors), helper_name + "this build has no release signing key, so it runs no installer\n");
    // The program as built trusts only the release key (or none): a test key's signature does
    // not make it run anything.
    EXPECT_EQ(run(UPDATE_HELPER_PROGRAM, keyless, size, "UPDATE_TEST_TRUSTED_KEY"), 1);
    // Just the program name is compared, since the rest of the message depends on whether that
    // build carries a release key.
    EXPECT_TRUE(testing::read_text(errors).starts_with(helper_name)) << testing::read_text(errors);

    // An installer started by mistake would run on its own, so it gets a moment to write its
    // marker before the test looks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(inst.marker));
    EXPECT_TRUE(inst.private_copies().empty());  // refused copies are removed
}

// Each install leaves the private copy its installer runs from; the next helper removes those
// a day old, of this user and of that exact name, and nothing else.
TEST(InstallHelper, RemovesPrivateCopiesOfEarlierInstallsADayOld) {
    testing::ScratchDir dir;
    const auto make = [&](const std::string& name, int age_seconds) {
        fs::create_directories(dir.path() / name);
        testing::write_text(dir.path() / name / "murrel-quindle-0.1.14-linux-x64.AppImage", "old installer");
        // The folder's times are set back last, because creating a file in a folder updates the
        // folder's modification time.
        const timespec t[2] = {{::time(nullptr) - age_seconds, 0}, {::time(nullptr) - age_seconds, 0}};
        // A failed ASSERT leaves just the lambda, which therefore has to return void; the test
        // itself would carry on.
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / name).c_str(), t, 0), 0);
    };
    // The first two have six characters after `.install-` and are two and three days old, past the
    // limit of one day, so these are the ones to go.
    make(".install-Ab3dE9", 2 * 86400);
    make(".install-Zz9Yy8", 3 * 86400);
    make(".install-Fresh1", 600);          // its installer may still run
    make(".install-TooLong1", 2 * 86400);  // not a name of ours
    make("install-Ab3dE9", 2 * 86400);
    // Name and age both fit here, but the folder holds another folder where an install copy holds
    // a file. It is expected to stay.
    fs::create_directories(dir.path() / ".install-Nested" / "inner");
    const timespec t[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / ".install-Nested").c_str(), t, 0), 0);

    EXPECT_EQ(helper::remove_stale_install_copies(dir.path()), 2u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    // A set, because a directory is listed in no fixed order.
    EXPECT_EQ(left, (std::set<std::string>{".install-Fresh1", ".install-TooLong1", "install-Ab3dE9", ".install-Nested"}));
}

TEST(InstallLaunch, VerifiesThenStartsTheHelperWithItsEnvironment) {
    Installer inst;
    const fs::path seen = inst.dir.path() / "seen";
    const fs::path stub = inst.dir.path() / "helper";
    // The stub writes down the three variables, its first argument and, through `$#`, how many
    // arguments it got, so an extra argument would show as well.
    write_script(stub, "echo \"$CORVANE_UPDATE_PARENT|$CORVANE_UPDATE_INSTALLER|$CORVANE_UPDATE_SHA|$1|$#\" > '" +
                           seen.string() + "'");
    const std::optional<PublicKey> key = inst.signer.public_key();
    ASSERT_TRUE(launch_installer(stub, inst.path, inst.record, key));
    ASSERT_TRUE(wait_for_file(seen));
    // The parent is this test's own pid: the process that calls launch_installer is the one the
    // helper has to wait for. The single argument is the installer's size.
    EXPECT_EQ(testing::read_text(seen), std::to_string(::getpid()) + "|" + inst.path.string() + "|" +
                                            inst.record.sha256 + "|" + std::to_string(inst.record.size) + "|1\n");

    Download wrong = inst.record;
    // Changes the first digit to another hex digit, '0' to '1' and anything else to '0', so the
    // digest stays well formed and certainly differs.
    wrong.sha256[0] = wrong.sha256[0] == '0' ? '1' : '0';
    EXPECT_EQ(launch_installer(stub, inst.path, wrong, key).error(), installer_failed_verification_message);
    // The installer itself passes here, so the error comes from starting a helper that does not
    // exist.
    const auto missing = launch_installer(inst.dir.path() / "no-helper", inst.path, inst.record, key);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // Nor from a bare or relative name: the current folder, where anyone's file may lie, is not
    // where the helper is looked for.
    fs::remove(seen);
    const fs::path cwd = fs::current_path();
    // From this folder both `helper` and `./helper` do name the existing stub, so their refusal
    // cannot come from a missing file. The empty path is tried with them.
    fs::current_path(inst.dir.path());
    for (const fs::path& relative : {fs::path("helper"), fs::path("./helper"), fs::path()}) {
        const auto refused = launch_installer(relative, inst.path, inst.record, key);
        ASSERT_FALSE(refused) << relative;
        EXPECT_EQ(refused.error(), "No such file or directory (os error 2)") << relative;
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
    EXPECT_TRUE(default_install_helper().is_absolute());
    EXPECT_EQ(default_install_helper().filename(), install_helper_name);

    // Without a release key, without a signature, with another key's or another release's, no helper starts.
    EXPECT_EQ(launch_installer(stub, inst.path, inst.record, std::nullopt).error(), no_signing_key_message);
    const testing::TestSigningKey stranger;
    // The installer and its signature are untouched; they are merely checked against a key that
    // did not sign them.
    EXPECT_EQ(launch_installer(stub, inst.path, inst.record, stranger.public_key()).error(), bad_signature_message);
    testing::write_text(signature_path_of(inst.path),
                        inst.signer.release_signature_file("murrel-quindle-0.1.14-linux-x64.AppImage", inst.text));
    EXPECT_EQ(launch_installer(stub, inst.path, inst.record, key).error(), bad_signature_message);
    // A malformed signature gets the same message as a wrong one, while a missing file, tried
    // next, has a message of its own.
    testing::write_text(signature_path_of(inst.path), "garbage");
    EXPECT_EQ(launch_installer(stub, inst.path, inst.record, key).error(), bad_signature_message);
    fs::remove(signature_path_of(inst.path));
    EXPECT_EQ(launch_installer(stub, inst.path, inst.record, key).error(), not_signed_message);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(seen));
}

TEST(SavedInstaller, OnlyTheRecordsRegularFileIsAccepted) {
    Installer inst;
    EXPECT_TRUE(verify_saved_installer(inst.path, inst.record));
    Download d = inst.record;
    // One byte more than the file holds; `d` is then reset so that each case differs from the true
    // record in one field.
    d.size += 1;
    EXPECT_FALSE(verify_saved_installer(inst.path, d));
    d = inst.record;
    // Here the digest has to match in letter case too, unlike in the helper, which takes the same
    // digest in capitals.
    d.sha256 = upper(d.sha256);
    // Capitals change nothing in a digest made of digits alone; this makes sure that the case
    // really tests something.
    ASSERT_NE(d.sha256, inst.record.sha256);
    EXPECT_FALSE(verify_saved_installer(inst.path, d));
    const fs::path link = inst.dir.path() / "link";
    fs::create_symlink(inst.path, link);
    // The link leads to the right bytes and is still refused.
    EXPECT_FALSE(verify_saved_installer(link, inst.record));
    const fs::path fifo = inst.dir.path() / "fifo";
    // An ordinary open of a pipe for reading waits until someone opens it for writing. Nobody does
    // here, so the check has to turn it down without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(verify_saved_installer(fifo, inst.record));
    EXPECT_FALSE(verify_saved_installer(inst.dir.path(), inst.record));

    // Just the cache folder is set; the cache path below needs nothing else.
    const base_core::file::UserFolders folders{std::nullopt, inst.dir.path() / "c"};
    const fs::path dir = *update_cache_dir(folders, "murrel-quindle");
    EXPECT_EQ(dir, inst.dir.path() / "c" / "corvane-software" / "murrel-quindle" / "updates");
    fs::create_directories(dir);
    testing::write_text(dir / "murrel-quindle-0.1.15-linux-x64.AppImage", "x");
    testing::write_text(dir / "murrel-quindle-0.1.15-linux-x64.AppImage.sig", "x");
    // The version names the installer to remove. For 0.1.16 there is no file, and the one for
    // 0.1.15 must stay.
    remove_saved_installer(folders, "murrel-quindle", *parse_semver("0.1.16"), 0);  // never downloaded: nothing
    EXPECT_TRUE(fs::exists(dir / "murrel-quindle-0.1.15-linux-x64.AppImage"));
    // With the matching version, the installer and the signature beside it both go.
    remove_saved_installer(folders, "murrel-quindle", *parse_semver("0.1.15"), 0);
    EXPECT_FALSE(fs::exists(dir / "murrel-quindle-0.1.15-linux-x64.AppImage"));
    EXPECT_FALSE(fs::exists(dir / "murrel-quindle-0.1.15-linux-x64.AppImage.sig"));
    // The last argument selects the platform: 1 gives the windows-x64 name here, while 0 stood for
    // linux-x64 in the removals above.
    EXPECT_EQ(installer_file_name("murrel-quindle", "0.1.15", 1), "murrel-quindle-0.1.15-windows-x64-setup.exe");
    EXPECT_EQ(update_cache_dir({}, "murrel-quindle").error(), "No user cache directory");
}

TEST(PathOpener, CommandsAreArgumentVectors) {
    const PathOpenerPrograms programs;
    // A space, a comma and a quote in one path, each of which needs care in one of the two
    // commands.
    const auto reveal = path_opener_commands({"/home/a b/x,y\"z.AppImage", PathOpenMode::reveal}, programs);
    ASSERT_EQ(reveal.size(), 2U);
    EXPECT_EQ(reveal[0].front(), "dbus-send");
    // The path is sent as a file URI. The comma has to be written as %2C because dbus-send splits
    // an array argument at commas, and would otherwise pass two strings.
    EXPECT_EQ(reveal[0][8], "array:string:file:///home/a%20b/x%2Cy%22z.AppImage");
    // The second command is the fallback and opens the folder that holds the file. Its path stays
    // unencoded, as it is one plain argument and goes through no shell.
    EXPECT_EQ(reveal[1], (std::vector<std::string>{"xdg-open", "/home/a b"}));
    EXPECT_EQ(path_opener_commands({"/tmp/a b", PathOpenMode::open}, programs),
              (std::vector<std::vector<std::string>>{{"xdg-open", "/tmp/a b"}}));
}

TEST(PathOpener, RevealChecksThePathAndFallsBackToTheFolder) {
    ScratchDir dir;
    const fs::path seen = dir.path() / "seen";
    // Exits with a failure, so revealing has to go on to the second program.
    write_script(dir.path() / "no-file-manager", "exit 1");
    write_script(dir.path() / "opener", "echo \"$@\" > '" + seen.string() + "'");
    const PathOpenerPrograms programs{(dir.path() / "no-file-manager").string(), (dir.path() / "opener").string()};
    fs::create_directories(dir.path() / "d");
    testing::write_text(dir.path() / "d" / "file", "x");
    // The link and its target lie in different folders, which shows below whose folder is opened.
    fs::create_symlink(dir.path() / "d" / "file", dir.path() / "link");

    ASSERT_TRUE(open_delivered_path(PathOpenMode::reveal, dir.path() / "link", programs));
    ASSERT_TRUE(wait_for_file(seen));
    // The folder is `d`, where the target lies, and not the scratch folder with the link: the path
    // is resolved before its parent is taken.
    EXPECT_EQ(testing::read_text(seen), (dir.path() / "d").string() + "\n");

    const auto missing = open_delivered_path(PathOpenMode::reveal, dir.path() / "none", programs);
    EXPECT_EQ(delivery_path_error(missing.error()), "desktop delivery path does not exist: " + (dir.path() / "none").string());
    // An existing folder is refused as well, with a text that tells it apart from a missing path.
    const auto folder = open_delivered_path(PathOpenMode::reveal, dir.path() / "d", programs);
    EXPECT_EQ(delivery_path_error(folder.error()), "desktop delivery path is not a file: " + (dir.path() / "d").string());
    // With neither program present, the error text names the resolved file, not the link that was
    // passed in.
    const PathOpenerPrograms absent{"/nonexistent/dbus-send", "/nonexistent/xdg-open"};
    const auto failed = open_delivered_path(PathOpenMode::reveal, dir.path() / "link", absent);
    EXPECT_EQ(delivery_path_error(failed.error()),
              "could not reveal desktop delivery " + (dir.path() / "d" / "file").string() + ": No such file or directory");
}

// Names that a shell or an option parser would take apart reach the opener as one argument,
// an absolute path, even when given relative to the current folder.
TEST(PathOpener, OddFileNamesArriveWholeAndAbsolute) {
    ScratchDir dir;
    const fs::path seen = dir.path() / "seen";
    // The opener writes its argument count and then each argument, ending each with a NUL. A NUL
    // cannot occur in a path, so even a name with a line break can be read back without doubt.
    write_script(dir.path() / "opener", "printf '%s\\0' \"$#\" \"$@\" > '" + seen.string() + ".part'; mv '" +
                                           seen.string() + ".part' '" + seen.string() + "'");
    const PathOpenerPrograms programs{"/nonexistent/dbus-send", (dir.path() / "opener").string()};
    const fs::path files = dir.path() / "files";
    fs::create_directories(files);
    const fs::path cwd = fs::current_path();
    // The names are passed bare, relative to this folder, so the absolute paths expected below
    // have to be made by the code under test.
    fs::current_path(files);
    for (const std::string name : {"-n", "--help", "a b", "line\nbreak", "it's \"quoted\" $(x) `y`;z", "*"}) {
        testing::write_text(files / name, "x");
        // Without this, the wait below would be satisfied by the output for the previous name.
        fs::remove(seen);
        ASSERT_TRUE(open_delivered_path(PathOpenMode::open, name, programs)) << name;
        ASSERT_TRUE(wait_for_file(seen)) << name;
        // For `a b` this is "1", NUL, the full path, NUL: one argument, neither split nor
        // expanded. The NULs are added as characters because a string literal would end at them.
        EXPECT_EQ(testing::read_text(seen), std::string("1") + '\0' + (files / name).string() + '\0') << name;
    }
    fs::current_path(cwd);
}

}  // namespace
}  // namespace update_kit::release
