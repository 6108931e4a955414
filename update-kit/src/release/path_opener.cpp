/*
 * Opens a delivered file, or shows it in its folder, through the desktop's own programs.
 * open_delivered_path checks and resolves the path, path_opener_commands turns the request into a
 * list of commands, and desktop_path_opener runs that list on a detached thread. A promise carries
 * the outcome back, so the caller waits until a command counts as started, not until the opened
 * program ends.
 */
#include "update-kit/release/path_opener.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

extern char** environ;

namespace update_kit::release {
namespace {

// Needs at least the program name in args, which posix_spawnp looks up in PATH. Input and output
// go to /dev/null, while stderr is inherited. The error is the errno value that posix_spawnp
// returns.
std::expected<pid_t, int> spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

// Gives -1 when a signal ended the child or waiting failed, so just a normal exit can yield 0.
int wait_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tries the commands in order until one starts; a D-Bus call that finds no file manager
// counts as not started, so the next command gets its turn.
void run_opener(std::vector<std::vector<std::string>> commands, std::promise<std::optional<std::error_code>> started) {
    // This first value is reported when the list is empty; otherwise a failed start replaces it
    // before the end is reached.
    std::optional<std::error_code> last = std::make_error_code(std::errc::no_such_file_or_directory);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto pid = spawn(commands[i]);
        if (!pid) {
            last = std::error_code(pid.error(), std::generic_category());
            continue;
        }
        // A command with another one after it is judged by its exit code. The last has no
        // fallback, so starting it is enough.
        const bool is_call = i + 1 < commands.size();
        if (is_call) {
            if (wait_exit(*pid) == 0) {
                started.set_value(std::nullopt);
                return;
            }
            continue;
        }
        // The caller is released before the wait, which may last as long as the program runs. The
        // wait is still needed, or the child would remain a zombie.
        started.set_value(std::nullopt);
        wait_exit(*pid);
        return;
    }
    started.set_value(last);
}

}  // namespace

std::string_view path_open_mode_word(PathOpenMode mode) noexcept {
    return mode == PathOpenMode::reveal ? "reveal" : "open";
}

std::string file_uri(const std::filesystem::path& absolute) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char ch : absolute.string()) {
        // A plain char can be negative, and c >> 4 would then index before the start of hex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Reveal asks the file manager to select the file and falls back to opening its folder. The order
// matters, because run_opener waits for the exit code of all but the last command.
std::vector<std::vector<std::string>> path_opener_commands(const PathOpenRequest& request,
                                                           const PathOpenerPrograms& programs) {
    if (request.mode == PathOpenMode::open) return {{programs.xdg_open, request.path.string()}};
    return {{programs.dbus_send, "--session", "--print-reply", "--reply-timeout=5000",
             "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(request.path), "string:"},
            {programs.xdg_open, request.path.parent_path().string()}};
}

std::optional<std::error_code> desktop_path_opener(const PathOpenRequest& request, const PathOpenerPrograms& programs) {
    std::promise<std::optional<std::error_code>> started;
    auto outcome = started.get_future();
    try {
        // The thread takes the commands and the promise by move, so it does not refer to this
        // call's locals once detached.
        std::thread worker([commands = path_opener_commands(request, programs), p = std::move(started)]() mutable {
            ::pthread_setname_np(::pthread_self(), "desktop-path-op");
            run_opener(std::move(commands), std::move(p));
        });
        worker.detach();
    } catch (const std::system_error& e) {
        return e.code();
    }
    try {
        // For reveal this can block while dbus-send waits for its reply, which its own argument
        // limits to 5000 ms.
        return outcome.get();
    } catch (const std::future_error&) {
        return std::make_error_code(std::errc::io_error);  // the opener ended without a word
    }
}

std::string delivery_path_error(const DeliveryPathError& e) {
    using Kind = DeliveryPathError::Kind;
    const std::string path = e.path.string();
    switch (e.kind) {
        case Kind::does_not_exist: return "desktop delivery path does not exist: " + path;
        case Kind::not_a_file: return "desktop delivery path is not a file: " + path;
        case Kind::resolve: return "could not resolve desktop delivery path " + path + ": " + e.error.message();
        case Kind::open:
            return "could not " + std::string(path_open_mode_word(e.mode)) + " desktop delivery " + path + ": " +
                   e.error.message();
    }
    // Reached just for a kind outside the enumeration.
    return path;
}

std::expected<void, DeliveryPathError> open_delivered_path(PathOpenMode mode, const std::filesystem::path& path,
                                                           const PathOpenerPrograms& programs) {
    using Kind = DeliveryPathError::Kind;
    // One descriptor for the check and the resolved name, so both speak of the same file.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::unexpected(DeliveryPathError{Kind::does_not_exist, path, {}, mode});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(DeliveryPathError{Kind::not_a_file, path, {}, mode});
    }
    std::error_code ec;
    // The link in /proc names the file behind the descriptor, with links already resolved.
    const std::filesystem::path canonical = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    ::close(fd);
    if (ec) return std::unexpected(DeliveryPathError{Kind::resolve, path, ec, mode});
    if (auto failed = desktop_path_opener(PathOpenRequest{canonical, mode}, programs)) {
        return std::unexpected(DeliveryPathError{Kind::open, canonical, *failed, mode});
    }
    return {};
}

}  // namespace update_kit::release
