/*
 * Gives the tests a scratch folder, small file and process helpers, and an HTTPS server run as a
 * Python child process. A TestServer makes its certificate with the openssl program, writes its
 * routes and an empty log into its own scratch folder, starts the child and learns the port from
 * the first line the child prints. Later requests() reads the log back from disk. The child is
 * stopped in the destructor body, before the members, and with them the folder holding its files,
 * are destroyed.
 */
#include "test_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "onnx-core/sha256.hpp"
#include "test-support/tied_child.hpp"

extern char** environ;

namespace update_kit::testing {

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and path_
    // can be set only after it has succeeded.
    std::string t = (std::filesystem::temp_directory_path() / "update-kit-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = t;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Owner rights come back first, because a folder that a test left without write permission
    // could not be emptied. The error_code overloads keep both calls from throwing out of a
    // destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

int run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings of `args`, which outlive the spawn; the list must end in a
    // null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1, as a failed spawn does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file when the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::string sha256_hex(const std::string& bytes) {
    return onnx_core::digest::hex_lower(onnx_core::digest::sha256(std::as_bytes(std::span(bytes.data(), bytes.size()))));
}

TestServer::TestServer(const nlohmann::json& routes)
    : cert_(dir_.path() / "cert.pem"), key_(dir_.path() / "key.pem"), log_(dir_.path() / "requests.log") {
    if (run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                     key_.string(), "-out", cert_.string()}) != 0) {
        throw std::runtime_error("openssl could not make the test certificate");
    }
    write_text(dir_.path() / "routes.json", routes.dump());
    write_text(log_, "");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Ends with the test, even when the test crashes.
    const pid_t pid = test_support::process::spawn_tied_child(
        {"/usr/bin/python3", UPDATE_TEST_SERVER, cert_.string(), key_.string(), (dir_.path() / "routes.json").string(),
         log_.string()},
        {}, out[1]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        throw std::runtime_error("the test server did not start");
    }
    pid_ = pid;
    // Our copy of the write end is closed by now; otherwise this read could never see end of file
    // if the server exited without printing a line.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    port_ = std::stoi(line);
}

TestServer::~TestServer() {
    test_support::process::stop_tied_child(pid_);
}

std::string TestServer::requests() const { return read_text(log_); }

}  // namespace update_kit::testing
