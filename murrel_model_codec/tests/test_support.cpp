/*
 * Gives the codec tests their surroundings and data: a temporary folder per test, repeatable
 * weight-like bytes, file access, reference digests and streams, and a way to run a program and
 * capture its output. The reference values come from the codec's own digest and shuffle functions.
 * Several helpers report trouble through gtest checks, so they must run inside a test.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "murrel_model_codec/packed_stream.hpp"
#include "murrel_model_codec/sha256.hpp"

extern char** environ;

namespace codec_test {

void TempDirTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterized tests contain '/', which would turn the folder name into nested
    // folders.
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps test processes running at the same time apart; a leftover folder of the
    // same name is cleared before use.
    dir_ = fs::temp_directory_path() / ("mq-model-codec-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void TempDirTest::TearDown() { fs::remove_all(dir_); }

std::set<std::string> TempDirTest::entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
}

Bytes model_like_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> weight(0.0f, 0.05f);
    Bytes out(n);
    // The last float is cut when n is not a multiple of 4: for n = 6 the second one gives only its
    // first two bytes.
    for (std::size_t i = 0; i < n; i += 4) {
        const float w = weight(rng);
        std::byte b[4];
        std::memcpy(b, &w, 4);
        for (std::size_t k = 0; k < 4 && i + k < n; ++k) out[i + k] = b[k];
    }
    return out;
}

void write_file(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE leaves only this function, so the calling test goes on after a failed write.
    ASSERT_TRUE(out.good()) << p;
}

// A file that cannot be opened reads as empty, without a test failure.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes out(chars.size());
    std::memcpy(out.data(), chars.data(), chars.size());
    return out;
}

murrel_model_codec::restore::ExpectedContent content_of(const Bytes& bytes) {
    auto sha = murrel_model_codec::digest::sha256_begin();
    EXPECT_TRUE(sha);
    EXPECT_TRUE(sha->update(bytes));
    auto d = sha->finish();
    EXPECT_TRUE(d);
    return {bytes.size(), *d};
}

std::string hex(const murrel_model_codec::digest::Sha256Digest& d) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : d) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

Bytes wide_window_frame(const Bytes& plain) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 24);
    // The loop below never enlarges the output, so the buffer must have room for the worst case
    // from the start.
    Bytes out(ZSTD_compressBound(plain.size()) + 64);
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer i{plain.data(), plain.size(), 0};
    // Continue before end: ending on the first call would record the size and shrink the window.
    ZSTD_compressStream2(cctx, &o, &i, ZSTD_e_continue);
    ZSTD_inBuffer none{nullptr, 0, 0};
    while (ZSTD_compressStream2(cctx, &o, &none, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(cctx);
    out.resize(o.pos);
    return out;
}

Bytes shuffled_blocks(const Bytes& plain) {
    using murrel_model_codec::stream::PackedModelStream;
    Bytes out(plain.size());
    for (std::size_t at = 0; at < plain.size(); at += PackedModelStream::block_size) {
        // The last block may be shorter, and its planes are laid out for its own length n, not for
        // block_size.
        const std::size_t n = std::min(PackedModelStream::block_size, plain.size() - at);
        murrel_model_codec::stream::shuffle_stride4(std::span(plain).subspan(at, n), std::span(out).subspan(at, n));
    }
    return out;
}

namespace {

// Takes over the descriptor and closes it. The child's writes moved the shared file offset to the
// end, so reading must first go back to the start.
std::string drain(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

}  // namespace

ProcessResult run_program(const std::vector<std::string>& argv) {
    // Memory files do not block a writer as a full pipe does, so the child can be waited for first
    // and its output read afterwards.
    const int out_fd = ::memfd_create("stdout", 0);
    const int err_fd = ::memfd_create("stderr", 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    ProcessResult result;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit code is -1 for a child ended by a signal, and stays at its default of -1 when
        // the spawn call fails.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = drain(out_fd);
    result.err = drain(err_fd);
    return result;
}

}  // namespace codec_test
