#pragma once

#include <filesystem>
#include <string>

#include "nlohmann/json.hpp"

namespace update_kit::testing {

// A scratch folder removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The HTTPS server of the tests on 127.0.0.1, with a certificate made for it; `ca_file` is
// the certificate clients must trust to reach it.
class TestServer {
public:
    explicit TestServer(const nlohmann::json& routes);
    ~TestServer();
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& ca_file() const { return cert_; }
    // The request paths served so far, one a line.
    std::string requests() const;

private:
    ScratchDir dir_;
    std::filesystem::path cert_, key_, log_;
    int pid_ = -1;
    int port_ = 0;
};

// Runs a program with an argument vector and returns its exit status (-1 when it did not run).
int run_program(const std::vector<std::string>& args);
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
std::string sha256_hex(const std::string& bytes);

}  // namespace update_kit::testing
