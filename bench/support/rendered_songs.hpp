#pragma once

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "service/rendered_song.hpp"
#include "test_support.hpp"

// What the transcription benchmarks share: the models of the build folder and the songs
// their accuracy figures are measured on.
namespace mq_bench {

// The build's Basic Pitch network and CREPE test model, and no separation model, unless
// the environment names others.
inline void point_at_models() {
    namespace fs = std::filesystem;
    const fs::path bin = onnx_core::testing::binary_dir();
    ::setenv("MURREL_QUINDLE_BASIC_PITCH_ONNX", (bin / "resources/models/basic-pitch-onnx/model.onnx").c_str(), 0);
    ::setenv("CORVANE_SOFTWARE_CREPE_ONNX", (onnx_core::testing::test_models() / "crepe_full.onnx").c_str(), 0);
    ::setenv("ORT_DYLIB_PATH", onnx_core::testing::runtime_library().c_str(), 0);
    ::unsetenv("MURREL_QUINDLE_BASS_MODEL");
}

// Eight songs in several keys and tempos, major and minor, some with a lead-in.
inline const std::vector<rendered_song::SongSpec>& accuracy_songs() {
    static const std::vector<rendered_song::SongSpec> songs = {
        {"c-major-112", 112.0f, 0, false, {{0, false}, {5, false}, {7, false}, {0, false}}, 12, 0.0f},
        {"g-major-96", 96.0f, 7, false, {{7, false}, {4, true}, {0, false}, {2, false}}, 10, 0.5f},
        {"d-major-128", 128.0f, 2, false, {{2, false}, {7, false}, {9, false}, {2, false}}, 14, 0.0f},
        {"f-major-84", 84.0f, 5, false, {{5, false}, {10, false}, {0, false}, {5, false}}, 8, 0.2f},
        {"a-minor-100", 100.0f, 9, true, {{9, true}, {2, true}, {4, false}, {9, true}}, 10, 0.0f},
        {"e-minor-140", 140.0f, 4, true, {{4, true}, {9, true}, {11, false}, {4, true}}, 16, 0.3f},
        {"d-minor-90", 90.0f, 2, true, {{2, true}, {10, false}, {9, false}, {2, true}}, 10, 0.0f},
        {"b-minor-120", 120.0f, 11, true, {{11, true}, {4, true}, {6, false}, {11, true}}, 12, 0.0f},
    };
    return songs;
}

}  // namespace mq_bench
