/*
 * Turns sox note descriptions into sample vectors for the tests. A shell command writes raw floats
 * into a scratch directory, the floats are read back, and interleaved pairs are split into
 * half-sum and half-difference channels.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Test audio rendered at test time by the sox and fluidsynth command-line programs.
namespace tonality_test {

inline std::filesystem::path scratch_dir() {
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tonality-core-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Only a zero exit status counts as success; the program's own output is discarded.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<float> read_f32(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float v = 0.0f;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    return samples;
}

struct Stereo {
    std::vector<float> mono;
    std::vector<float> side;
    std::uint32_t rate = 44100;
    float duration() const { return static_cast<float>(mono.size()) / static_cast<float>(rate); }
};

inline Stereo split(const std::vector<float>& interleaved, std::uint32_t rate) {
    Stereo out;
    out.rate = rate;
    // A last sample without a partner is dropped: five values give two frames.
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        out.mono.push_back((interleaved[i] + interleaved[i + 1]) * 0.5f);
        out.side.push_back((interleaved[i] - interleaved[i + 1]) * 0.5f);
    }
    return out;
}

// One sox synth effect per note, e.g. "pluck C3 pluck E4 pluck G4", mixed to stereo.
inline std::string sox_chord(const std::filesystem::path& file, double seconds, const std::string& notes) {
    // Raw 32-bit float output has no header, which is the form read_f32 reads back. The remix
    // folds the notes' channels into the single one written.
    return "sox -n -r 44100 -c 1 -b 32 -e floating-point -t raw '" + file.string() + "' synth " +
           std::to_string(seconds) + " " + notes + " remix - gain -n -6";
}

}  // namespace tonality_test
