/*
 * Shared helpers for the export tests: a scratch folder, whole-file reads, a shell runner and
 * short builders for chord regions and timed notes. Tests build a view with the builders, export
 * into the scratch folder, then inspect the bytes or hand the file to another program.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base-core/atomic_file.hpp"
#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle-engine/domain/session/export_view.hpp"

namespace export_test {

namespace fs = std::filesystem;

// A scratch folder removed with the fixture.
struct ScratchDir {
    // A random suffix keeps test processes running at the same time out of each other's folders.
    fs::path path = fs::temp_directory_path() / ("mq-export-" + base_core::file::random_name_suffix());
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() { fs::remove_all(path); }
    // Lists hidden files too, so a leftover temporary file shows up in a comparison; subfolders
    // are named but not entered.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.insert(e.path().filename().string());
        return names;
    }
};

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a command line built by the test from its own paths; returns output and exit status.
inline std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    // Error output joins standard output, so a script's traceback reaches the test's failure
    // message.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {"", -1};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // This is the wait status: 0 means success, but on Linux an exit code of 1 reads as 256.
    return {out, ::pclose(pipe)};
}

inline murrel_quindle_engine::domain::harmony::ChordRegion chord(const char* name, std::uint64_t start,
                                                                 std::uint64_t end, float confidence = 0.8f) {
    murrel_quindle_engine::domain::harmony::ChordRegion region;
    // A null name leaves the region without a chord; a name that does not parse throws here and
    // fails the test.
    if (name) region.chord = harmony_core::note::pitch::parse_chord_name(name).value();
    region.start_ms = start;
    region.end_ms = end;
    region.confidence = confidence;
    return region;
}

inline murrel_quindle_engine::domain::note::TimedNote timed(double start, double duration, std::uint8_t pitch,
                                                            std::uint8_t velocity = 100) {
    return {start, duration, pitch, velocity};
}

}  // namespace export_test
