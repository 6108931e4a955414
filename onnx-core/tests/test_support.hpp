#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Inside a child body: report the text and stop when the condition fails.
#define CHECK_OR_REPORT(cond, text) \
    if (!(cond)) return std::string(text)

namespace onnx_core::testing {

namespace fs = std::filesystem;

inline fs::path binary_dir() {
    if (const char* dir = std::getenv("MQ_BINARY_DIR")) return dir;
    // Test programs live in build/<component>/.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The runtime library: ORT_DYLIB_PATH when set, else the copy in the build's resources.
inline fs::path runtime_library() {
    if (const char* p = std::getenv("ORT_DYLIB_PATH")) return p;
    return binary_dir() / "resources/models/onnxruntime/libonnxruntime.so";
}

inline fs::path test_models() { return binary_dir() / "test-models"; }

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("mq-onnx-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildResult {
    int exit_code = -1;
    std::string failure;  // what the body reported; empty on success
    std::string stdout_text;
    std::string stderr_text;
};

// Runs the body in a forked child, so the process-wide runtime latch starts fresh each
// time. The body returns an empty text on success or what went wrong.
inline ChildResult run_in_child(const std::function<std::string()>& body) {
    TempDir dir;
    const fs::path out = dir / "stdout", err = dir / "stderr", report = dir / "report";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::string failure;
        try {
            failure = body();
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        }
        write_file(report, failure);
        std::fflush(nullptr);
        ::_exit(failure.empty() ? 0 : 1);
    }
    ChildResult r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.failure = read_file(report);
    r.stdout_text = read_file(out);
    r.stderr_text = read_file(err);
    return r;
}

}  // namespace onnx_core::testing
