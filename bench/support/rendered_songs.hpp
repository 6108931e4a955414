#pragma once

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "service/rendered_song.hpp"
#include "mix_songs.hpp"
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

// The shared songs as mix songs, with their bass sound, keys and drums.
inline std::vector<MixSong> accuracy_mix_songs() {
    std::vector<MixSong> out;
    for (const rendered_song::SongSpec& spec : accuracy_songs()) out.push_back({spec});
    return out;
}

// More line styles, bass sounds, keys and drums: the songs the note clean-up's rules are
// worked out on, with the shared songs.
inline const std::vector<MixSong>& development_songs() {
    using L = Line;
    using K = Keys;
    static const std::vector<MixSong> songs = {
        {{"dev-a-eighths", 112.0f, 9, true, {{9, true}, {5, false}, {2, true}, {4, false}}, 8, 0.0f},
         L::RootEighths, 33, 0, K::HeldBar, 60, false, 11},
        {{"dev-e-fifths", 96.0f, 4, false, {{4, false}, {9, false}, {11, false}, {4, false}}, 8, 0.3f},
         L::RootFifth, 34, 4, K::HalfBarStrikes, 60, false, 12},
        {{"dev-g-sync", 104.0f, 7, false, {{7, false}, {0, false}, {2, false}, {7, false}}, 8, 0.0f},
         L::Syncopated, 33, 16, K::HeldBar, 60, true, 13},
        {{"dev-f-walk", 126.0f, 5, false, {{5, false}, {2, true}, {10, false}, {0, false}}, 10, 0.0f},
         L::Walking, 32, 0, K::HalfBarStrikes, 60, false, 14},
        {{"dev-d-long", 80.0f, 2, true, {{2, true}, {10, false}, {7, true}, {9, false}}, 16, 0.0f},
         L::LongRoots, 35, 48, K::HeldBar, 48, false, 15},
        {{"dev-c-synth", 122.0f, 0, true, {{0, true}, {8, false}, {3, false}, {7, false}}, 10, 0.0f},
         L::RootEighths, 38, 4, K::OffbeatStabs, 60, true, 16},
        {{"dev-bb-sync", 92.0f, 10, false, {{10, false}, {3, false}, {5, false}, {10, false}}, 8, 0.2f},
         L::Syncopated, 39, 0, K::HalfBarStrikes, 48, false, 17},
        {{"dev-fs-walk", 138.0f, 6, true, {{6, true}, {11, true}, {1, false}, {6, true}}, 12, 0.0f},
         L::Walking, 34, 16, K::HeldBar, 60, false, 18},
    };
    return songs;
}

// Held out: measured once the rules are settled, never tuned on.
inline const std::vector<MixSong>& fresh_songs() {
    using L = Line;
    using K = Keys;
    static const std::vector<MixSong> songs = {
        {{"fresh-eb-eighths", 100.0f, 3, false, {{3, false}, {8, false}, {10, false}, {3, false}}, 8, 0.0f},
         L::RootEighths, 34, 0, K::HalfBarStrikes, 48, false, 101},
        {{"fresh-cs-fifths", 88.0f, 1, true, {{1, true}, {6, true}, {8, false}, {1, true}}, 8, 0.0f},
         L::RootFifth, 33, 4, K::HeldBar, 60, false, 102},
        {{"fresh-a-sync", 116.0f, 9, false, {{9, false}, {2, false}, {4, false}, {9, false}}, 10, 0.0f},
         L::Syncopated, 38, 16, K::OffbeatStabs, 60, true, 103},
        {{"fresh-bb-walk", 132.0f, 10, true, {{10, true}, {3, true}, {5, false}, {10, true}}, 12, 0.0f},
         L::Walking, 35, 0, K::HalfBarStrikes, 60, false, 104},
        {{"fresh-g-long", 72.0f, 7, true, {{7, true}, {0, true}, {3, false}, {2, false}}, 14, 0.5f},
         L::LongRoots, 33, 48, K::HeldBar, 48, false, 105},
        {{"fresh-e-long", 108.0f, 4, false, {{4, false}, {1, true}, {9, false}, {11, false}}, 16, 0.0f},
         L::LongRoots, 39, 4, K::HalfBarStrikes, 60, false, 106},
        {{"fresh-d-sync", 144.0f, 2, true, {{2, true}, {7, true}, {9, false}, {2, true}}, 12, 0.0f},
         L::Syncopated, 34, 0, K::OffbeatStabs, 60, true, 107},
        {{"fresh-ab-walk", 120.0f, 8, false, {{8, false}, {5, true}, {1, false}, {3, false}}, 10, 0.4f},
         L::Walking, 32, 16, K::HeldBar, 60, false, 108},
    };
    return songs;
}

}  // namespace mq_bench
