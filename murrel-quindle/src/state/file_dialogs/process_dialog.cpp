/*
 * Shows a file dialog by running an outside program, zenity or kdialog, and turns what it prints
 * and how it exits into an Outcome. One of the two argument builders makes a command line from a
 * DialogRequest; process_dialog then starts it, reads its output through two pipes and waits for
 * it to end. The caller is blocked until the dialog closes. The kind unavailable means that there
 * is no display or no such program, while failed carries a text saying what went wrong.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "murrel-quindle/state/file_dialogs/backends.hpp"

extern char** environ;

namespace murrel_quindle::state::file_dialogs::backends {
namespace {

// Patterns in both cases: the dialogs match case-sensitively and songs come as .MP3 too.
std::vector<std::string> patterns(const FileFilter& filter) {
    // For the extensions "mid" and "midi" this gives "*.mid", "*.MID", "*.midi", "*.MIDI".
    std::vector<std::string> out;
    for (const std::string& ext : filter.extensions) {
        out.push_back("*." + ext);
        std::string upper = ext;
        // Only ASCII letters change, whatever the C locale is.
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        // An extension with no lower-case letter would otherwise be listed twice.
        if (upper != ext) out.push_back("*." + upper);
    }
    return out;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
    return out;
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no display.
        if (value && *value) return true;
    }
    return false;
}

// Owns both ends of a pipe, so that the early returns in process_dialog leak nothing. -1 marks an
// end that is not held: code that closes one by hand must set it to -1, or the destructor closes
// that number again.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

// Reads both pipes to their end so that a chatty dialog never blocks on a full pipe.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> into{&out, &err};
    // Counts the streams that have not ended yet; the loop runs until both have.
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // Also reached when poll reports only a hang-up: read then returns 0, which ends the
            // stream. Reading goes on past the size limit, with the bytes dropped, because the
            // dialog would block if nobody emptied the pipe.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                // A path is short; anything beyond a few pages is noise we need not keep.
                if (into[i]->size() < 65536) into[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips entries with a negative descriptor. The real one stays open here and
                // is closed by its Pipe.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::vector<std::string> zenity_arguments(const DialogRequest& request) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + request.title};
    if (request.kind == DialogKind::save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        if (request.suggested_name) args.push_back("--filename=" + *request.suggested_name);
    }
    // zenity wants the name first, as in "PDF Document | *.pdf *.PDF"; kdialog wants the patterns
    // first.
    args.push_back("--file-filter=" + request.filter.name + " | " + joined(patterns(request.filter)));
    return args;
}

std::vector<std::string> kdialog_arguments(const DialogRequest& request) {
    const bool save = request.kind == DialogKind::save;
    std::vector<std::string> args{"kdialog", "--title", request.title,
                                  save ? "--getsavefilename" : "--getopenfilename"};
    // The start argument is a file name for a save; ":label" lets the desktop remember the folder.
    // A name that begins with "-" would be read as an option: "./" keeps it the same file name.
    if (save && request.suggested_name)
        args.push_back(request.suggested_name->starts_with('-') ? "./" + *request.suggested_name : *request.suggested_name);
    else
        args.push_back(":murrel-quindle");
    args.push_back(joined(patterns(request.filter)) + "|" + request.filter.name);
    return args;
}

Outcome process_dialog(const std::vector<std::string>& arguments) {
    if (arguments.empty() || !has_display()) return {Outcome::Kind::unavailable, {}, {}};
    Pipe out, err;
    int fds[2];
    // Close-on-exec keeps these descriptors out of other child processes. A stray copy of a write
    // end would keep drain waiting after the dialog has gone.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {Outcome::Kind::failed, {}, std::strerror(errno)};
    // Handed to the Pipe at once, so that the first pair is closed if the second pipe2 fails.
    out.read = fds[0];
    out.write = fds[1];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {Outcome::Kind::failed, {}, std::strerror(errno)};
    err.read = fds[0];
    err.write = fds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made as 1 and 2 do not inherit close-on-exec, so they alone survive into the
    // dialog.
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    std::vector<char*> argv;
    // These pointers reach into arguments, which must stay unchanged until the spawn returns.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The window blocks its termination signals; the dialog gets the default mask back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // Searches PATH for the program and passes on our environment, where the display variables
    // are. The error comes back as the return value, not in errno.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A program that is not installed is reported as unavailable, not as a failure.
    if (rc == ENOENT) return {Outcome::Kind::unavailable, {}, {}};
    if (rc != 0) return {Outcome::Kind::failed, {}, arguments[0] + ": " + std::strerror(rc)};
    ::close(out.write);
    ::close(err.write);
    // Our write ends had to be closed before drain: while one is open the pipe never reports its
    // end. The -1 stops the destructor from closing them again.
    out.write = err.write = -1;

    std::string chosen, messages;
    // Must come before waitpid, since a dialog stuck on a full pipe would never exit.
    drain(out.read, err.read, chosen, messages);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {Outcome::Kind::failed, {}, std::strerror(errno)};
    }
    if (!WIFEXITED(status)) return {Outcome::Kind::failed, {}, arguments[0] + " was stopped by a signal"};
    const int code = WEXITSTATUS(status);
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    // Status 1 is the cancel button, and success without a path is treated the same. Status 0 with
    // "/a/b.mp3" and a line end gives the path "/a/b.mp3".
    if (code == 1 || (code == 0 && chosen.empty())) return {Outcome::Kind::cancelled, {}, {}};
    if (code != 0) return {Outcome::Kind::failed, {}, arguments[0] + " exited with status " + std::to_string(code)};
    return {Outcome::Kind::chosen, std::filesystem::path(chosen), {}};
}

}  // namespace murrel_quindle::state::file_dialogs::backends
