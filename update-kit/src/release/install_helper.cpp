/*
 * Waits for the process that started it to end, then copies an installer into a fresh private
 * folder, checks that copy and runs it. run_install_helper drives the steps: input from the
 * environment and command line, the wait, the signature, the verified copy, the run and the
 * clean-up. What gets hashed and executed is the copy, not the path the caller named, so a later
 * change to the original does not alter what runs. Failures travel up as text in std::expected and
 * end as a line on stderr and an exit code.
 */
#include "update-kit/release/install_helper.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "base-core/atomic_file.hpp"
#include "base-core/unicode_text.hpp"
#include "onnx-core/sha256.hpp"
#include "update-kit/release/install_launch.hpp"
#include "update-kit/release/system_error.hpp"

extern char** environ;

namespace update_kit::release::helper {
namespace {

using Fail = std::unexpected<std::string>;

// Succeeds when digits fill the whole text: "12x" stops at the x and fails, and a number too large
// for T fails through ec. The sign test is needed because from_chars accepts a minus for a signed
// T. After a failure out may have changed, as "12x" leaves 12 in it.
template <typename T>
bool parse_decimal(std::string_view text, T& out) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// A zombie still answers signal 0, so the state letter in /proc has to be read as well.
bool is_zombie_or_gone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The process name stands in parentheses and may hold a ")" itself, so the search runs from
    // the end: in "7 (a) b) Z 1" the last ")" is followed by a space and then the state, at close
    // + 2.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership: fd_ becomes -1, so the destructor leaves the descriptor to the caller.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Hashes the very bytes it writes, so one pass both copies and checks. The size is counted again
// here because the file can change after the fstat in private_verified_copy.
std::expected<void, std::string> copy_and_check(int from, int to, const HelperInput& input) {
    onnx_core::digest::Sha256 digest;
    std::array<std::byte, 65536> block;
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail("cannot read the installer: " + os_error_text(errno));
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
        // Tested before the block is written, so the copy never grows past the expected size.
        if (copied > input.size) return Fail(std::string("the installer is larger than expected"));
        std::span<const std::byte> rest(block.data(), static_cast<std::size_t>(n));
        digest.update(rest);
        // write may take part of the block; rest then shrinks by that part until it is empty.
        while (!rest.empty()) {
            const ssize_t w = ::write(to, rest.data(), rest.size());
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return Fail("cannot write the private copy: " + os_error_text(errno));
            rest = rest.subspan(static_cast<std::size_t>(w));
        }
    }
    if (copied != input.size) return Fail(std::string("the installer is smaller than expected"));
    // helper_input accepts hex digits in either case, so the comparison must ignore case.
    if (!base_core::text::equal_ignoring_ascii_case(onnx_core::digest::hex_lower(digest.finish()), input.sha256)) {
        return Fail(std::string("the installer does not match its SHA-256"));
    }
    if (::fsync(to) != 0) return Fail("cannot sync the private copy: " + os_error_text(errno));
    return {};
}

}  // namespace

std::expected<HelperInput, std::string> helper_input(int argc, const char* const* argv, const EnvLookup& env) {
    HelperInput in;
    const char* parent = env("CORVANE_UPDATE_PARENT");
    const char* installer = env("CORVANE_UPDATE_INSTALLER");
    const char* sha = env("CORVANE_UPDATE_SHA");
    // Zero and negative ids are refused because kill reads them as process groups, not as one
    // process.
    if (parent == nullptr || !parse_decimal(std::string_view(parent), in.parent) || in.parent <= 0) {
        return Fail(std::string("CORVANE_UPDATE_PARENT is not a process id"));
    }
    if (installer == nullptr || installer[0] != '/') return Fail(std::string("CORVANE_UPDATE_INSTALLER is not an absolute path"));
    in.installer = installer;
    in.sha256 = sha == nullptr ? "" : sha;
    if (in.sha256.size() != 64 || in.sha256.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return Fail(std::string("CORVANE_UPDATE_SHA is not a SHA-256 digest"));
    }
    // The size is the one argument; the other three values come from the environment.
    if (argc != 2 || !parse_decimal(std::string_view(argv[1]), in.size) || in.size == 0) {
        return Fail(std::string("usage: murrel-quindle-update-helper SIZE"));
    }
    return in;
}

void wait_for_process_end(pid_t pid) {
    // A pidfd becomes readable when its process ends, so poll can sleep without a time limit. It
    // also stays tied to that process if the id is used again later.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        return;
    }
    // ESRCH means the process has already gone. After another error, such as a kernel without
    // pidfd_open, the loop below looks every 100 ms instead.
    if (errno == ESRCH) return;
    while (!is_zombie_or_gone(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::expected<std::filesystem::path, std::string> private_verified_copy(const HelperInput& input,
                                                                        const PublicKey& key,
                                                                        const Signature& signature) {
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
    // hanging on a FIFO, which the S_ISREG test then turns away. The checks and the copy share
    // this descriptor, so they concern the same file.
    Fd source(::open(input.installer.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (source.get() < 0) return Fail("cannot open the installer: " + os_error_text(errno));
    struct stat st {};
    if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(std::string("the installer is not a file"));
    if (static_cast<std::uint64_t>(st.st_size) != input.size) return Fail(std::string("the installer has the wrong size"));

    // mkdtemp replaces the six X in place and makes a folder that just this user can enter. The
    // prefix must match the pattern in remove_stale_install_copies, or leftovers would not be
    // found.
    std::string folder_template = (input.installer.parent_path() / ".install-XXXXXX").string();
    if (::mkdtemp(folder_template.data()) == nullptr) return Fail("cannot make a private folder: " + os_error_text(errno));
    const std::filesystem::path copy = std::filesystem::path(folder_template) / input.installer.filename();
    Fd target(::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) {
        // errno is saved first because the clean-up calls may overwrite it.
        const int err = errno;
        remove_private_copy(copy);
        return Fail("cannot create the private copy: " + os_error_text(err));
    }
    if (auto checked = copy_and_check(source.get(), target.get(), input); !checked) {
        remove_private_copy(copy);
        return Fail(checked.error());
    }
    // The copy's bytes hash to the digest (checked while copying); the statement binds that
    // digest to the installer's name, which holds the version, so what runs is what was signed
    // for this release.
    if (!release_signature_matches(key, signature, input.installer.filename().string(), input.size, input.sha256)) {
        remove_private_copy(copy);
        return Fail(std::string("the installer's signature is not valid for this program's release key"));
    }
    // The copy must be closed before it is run: Linux refuses to execute a file that is open for
    // writing. release() keeps the destructor from closing the descriptor a second time; if fchmod
    // fails, release() is not reached and the destructor does close it.
    if (::fchmod(target.get(), 0700) != 0 || ::close(target.release()) != 0) {
        const int err = errno;
        remove_private_copy(copy);
        return Fail("cannot finish the private copy: " + os_error_text(err));
    }
    return copy;
}

// Removes the parent folder too, so pass just a path laid out as in private_verified_copy. Errors
// are ignored, and rmdir leaves a folder that still holds something.
void remove_private_copy(const std::filesystem::path& copy) noexcept {
    ::unlink(copy.c_str());
    ::rmdir(copy.parent_path().c_str());
}

// Clears folders left by a helper that ended before its own clean-up, and returns how many went
// away.
std::size_t remove_stale_install_copies(const std::filesystem::path& folder, std::chrono::seconds min_age) {
    static constexpr base_core::file::TemporaryNamePattern pattern{
        ".install-", base_core::file::TemporaryNamePattern::Random::six_characters, ""};
    std::size_t removed = 0;
    base_core::file::for_each_own_entry(
        folder, std::span(&pattern, 1), [&](int dfd, const char* name, const struct stat& st, std::chrono::seconds age) {
            // Younger folders stay, since another helper may still be using one.
            if (!S_ISDIR(st.st_mode) || age < min_age) return;
            const int inner = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) return;
            // On success the stream owns inner, and closedir closes it; after a failure it must be
            // closed by hand.
            DIR* copies = ::fdopendir(inner);
            if (!copies) {
                ::close(inner);
                return;
            }
            // Only what a copy holds: files and links, never a folder inside.
            while (const dirent* file = ::readdir(copies)) {
                struct stat fst {};
                if (::fstatat(inner, file->d_name, &fst, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(fst.st_mode)) {
                    ::unlinkat(inner, file->d_name, 0);
                }
            }
            ::closedir(copies);
            // Fails on a folder that is not empty, so one with a folder inside stays and is not
            // counted.
            if (::unlinkat(dfd, name, AT_REMOVEDIR) == 0) ++removed;
        });
    return removed;
}

// Success means the installer was started and has ended; its exit status is not passed on. Waiting
// matters because the caller deletes the program file right afterwards.
std::expected<void, std::string> run_installer(const std::filesystem::path& program) {
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        // The installer gets the environment without the helper's own variables. The pointers
        // still refer to the strings in environ, so those must stay unchanged until the spawn.
        if (!std::string_view(*e).starts_with("CORVANE_UPDATE_")) env.push_back(*e);
    }
    env.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env.data());
    if (rc != 0) return Fail("cannot start the installer: " + os_error_text(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
}

namespace {

int refuse(int code, const std::string& why) {
    const std::string line = std::string(install_helper_name) + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
    return code;
}

}  // namespace

// Returns 2 for bad input, 1 when a later step refuses or fails, and 0 once the installer has run.
// The key is checked before the wait, so a build without one refuses at once.
int run_install_helper(int argc, const char* const* argv, const std::optional<PublicKey>& signing_key) {
    const auto input = helper_input(argc, argv, [](const char* name) { return std::getenv(name); });
    if (!input) return refuse(2, input.error());
    if (!signing_key) return refuse(1, "this build has no release signing key, so it runs no installer");
    remove_stale_install_copies(input->installer.parent_path());
    wait_for_process_end(input->parent);
    const std::filesystem::path signature_file = signature_path_of(input->installer);
    const auto signature = read_signature_file(signature_file);
    if (!signature) {
        return refuse(1, signature.error() == not_signed_message
                             ? "the installer is not signed: there is no " + signature_file.string()
                             : signature_file.string() + ": " + signature.error());
    }
    const auto copy = private_verified_copy(*input, *signing_key, *signature);
    if (!copy) return refuse(1, copy.error());
    const auto ran = run_installer(*copy);
    remove_private_copy(*copy);
    return ran ? 0 : refuse(1, ran.error());
}

}  // namespace update_kit::release::helper
