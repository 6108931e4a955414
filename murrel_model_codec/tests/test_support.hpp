#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "murrel_model_codec/restore.hpp"

namespace codec_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    fs::path path(const std::string& name) const { return dir_ / name; }
    std::string str(const std::string& name) const { return (dir_ / name).string(); }
    std::set<std::string> entries() const;

    fs::path dir_;
};

// Bytes that look like float weights: similar exponents, noisy mantissas.
Bytes model_like_bytes(std::size_t n, std::uint32_t seed = 1);
void write_file(const fs::path& p, const Bytes& bytes);
Bytes read_file(const fs::path& p);
murrel_model_codec::restore::ExpectedContent content_of(const Bytes& bytes);
std::string hex(const murrel_model_codec::digest::Sha256Digest& d);
// One zstd frame of `plain` with a 16 MiB window and no recorded content size.
Bytes wide_window_frame(const Bytes& plain);
// The decoded content a packed stream must have: each 1 MiB block shuffled on its own.
Bytes shuffled_blocks(const Bytes& plain);

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};
// Runs a program found on PATH (or by path) with these arguments, capturing both streams.
ProcessResult run_program(const std::vector<std::string>& argv);

}  // namespace codec_test
