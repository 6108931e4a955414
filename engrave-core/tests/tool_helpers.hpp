/*
 * Small helpers that let tests run command-line tools and move whole files in and out of strings.
 * Paths go through quoted before they are joined into a command for run.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_tools {

// Runs a fixed command line (paths made by the test) and returns its standard output and exit status.
inline std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    // Standard error is merged in, so a tool's complaints reach the assertion messages.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {"", -1};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = ::pclose(pipe);
    // This is the raw wait status: exit code 3 reads as 768 on Linux, so compare it with 0 only.
    return {out, status};
}

// The path itself must hold no single quote, which would end the quoting early.
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::size_t count_of(const std::string& hay, const std::string& needle) {
    std::size_t count = 0;
    // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++count;
    return count;
}

}  // namespace test_tools
