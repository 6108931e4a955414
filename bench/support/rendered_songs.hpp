#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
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

namespace detail {

// A chord a bar from scale degrees of the key: the same shapes in every key.
// An index into a table of n from a sum that is negative for the acoustic bass (k = -1).
inline int index_of(int sum, int n) { return ((sum % n) + n) % n; }

inline std::vector<rendered_song::Chord> progression_of(int tonic, bool minor, std::initializer_list<int> steps) {
    static const int major_steps[] = {0, 2, 4, 5, 7, 9, 11};
    static const int minor_steps[] = {0, 2, 3, 5, 7, 8, 10};
    static const bool major_minor[] = {false, true, true, false, false, true, true};
    static const bool minor_minor[] = {true, true, false, true, false, false, false};
    std::vector<rendered_song::Chord> out;
    for (int d : steps)
        out.push_back({(tonic + (minor ? minor_steps : major_steps)[d]) % 12, (minor ? minor_minor : major_minor)[d]});
    return out;
}

// Every GM bass sound, 32 to 39, under the four fonts, `takes` times over: the song of each made
// by `make(take, program - 33, font index, font name)`, one take's songs after another's.
template <typename Make>
std::vector<MixSong> songs_per_take_program_and_font(int takes, Make make) {
    std::vector<MixSong> out;
    for (int take = 0; take < takes; ++take) {
        auto part = songs_per_program_and_font(
            [&](int from_33, int f, const std::string& font) { return make(take, from_33, f, font); }, 32, 4);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The same with a second take of half of them: every other sound under every other font (the
// other half of the pairs with `other_half`).
template <typename Make>
std::vector<MixSong> songs_per_program_and_font_and_a_half(Make make, bool other_half = false) {
    std::vector<MixSong> out = songs_per_take_program_and_font(1, make);
    const std::vector<MixSong> second = songs_per_take_program_and_font(
        1, [&](int, int from_33, int f, const std::string& font) { return make(1, from_33, f, font); });
    for (std::size_t i = 0; i < second.size(); ++i)
        if ((i / 4 + i % 4) % 2 == (other_half ? 1u : 0u)) out.push_back(second[i]);
    return out;
}

}  // namespace detail

// Every General MIDI bass sound (acoustic to synth 2, 0-based 32 to 39) in two lines each,
// played alone or in a mix: the set the per-sound onset and clean-up rules are worked out on.
inline const std::vector<MixSong>& program_songs() {
    static const std::vector<MixSong> songs = [] {
        static const Line lines[] = {Line::RootEighths, Line::Syncopated, Line::Walking, Line::RootFifthOctave,
                                     Line::RootFifth,   Line::LongRoots};
        std::vector<MixSong> out;
        for (int k = 0; k < 8; ++k) {
            const int program = 32 + k;
            for (int v = 0; v < 2; ++v) {
                const int tonic = (k * 5 + v * 7) % 12;
                const bool minor = (k + v) % 2 == 1;
                const float bpm = v == 0 ? 92.0f + 6.0f * static_cast<float>(k) : 118.0f + 5.0f * static_cast<float>(k);
                MixSong s;
                s.song = {"gm" + std::to_string(program) + (v == 0 ? "-a" : "-b"), bpm, tonic, minor,
                          detail::progression_of(tonic, minor, {0, 5, 3, 4}), 8, 0.0f};
                s.line = lines[(k + 3 * v) % 6];
                s.bass_program = program;
                s.keys_program = v == 0 ? 0 : 4;
                s.keys = v == 0 ? Keys::HalfBarStrikes : Keys::OffbeatStabs;
                s.sixteenth_hats = v == 1;
                s.seed = static_cast<std::uint32_t>(300 + 2 * k + v);
                out.push_back(s);
            }
        }
        return out;
    }();
    return songs;
}

namespace detail {

// Each bass sound of 33 to 39 under FluidR3_GM, TimGM6mb and MuseScore_General, the song of
// each made by `make(program - 33, font index, font name)`. Songs whose sound font is missing
// are skipped.
template <typename Make>
std::vector<MixSong> songs_per_program_and_font(Make make, int first_program = 33, int fonts_used = 3) {
    static const char* const fonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                        "/usr/share/sounds/sf3/MuseScore_General.sf3",
                                        "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"};
    static const char* const font_names[] = {"fluid", "timgm", "muse", "opl3"};
    std::vector<MixSong> out;
    for (int program = first_program; program <= 39; ++program) {
        for (int f = 0; f < fonts_used; ++f) {
            if (!std::filesystem::exists(fonts[f])) continue;
            MixSong s = make(program - 33, f, std::string(font_names[f]));
            s.bass_program = program;
            s.sound_font = fonts[f];
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace detail

// Held out from every rule (the re-attack check was since tuned on it): each bass sound of 33
// to 39 under three sound fonts, in lines, keys, tempi and seeds no other set uses.
inline const std::vector<MixSong>& fresh_program_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_program_and_font([](int k, int f, const std::string& font) {
        static const Line lines[] = {Line::Syncopated, Line::RootFifth, Line::RootEighths, Line::Walking,
                                     Line::LongRoots,  Line::RootFifthOctave, Line::Syncopated};
        const int tonic = (k * 7 + f * 4 + 3) % 12;
        const bool minor = (k + f) % 2 == 0;
        const float bpm = 78.0f + 11.0f * static_cast<float>((k * 3 + f * 5) % 9);
        MixSong s;
        s.song = {"fr" + std::to_string(33 + k) + "-" + font, bpm, tonic, minor,
                  detail::progression_of(tonic, minor, f == 1 ? std::initializer_list<int>{0, 3, 4, 0}
                                                               : std::initializer_list<int>{0, 2, 5, 4}),
                  8, f == 2 ? 0.4f : 0.0f};
        s.line = lines[(k + 2 * f) % 7];
        s.keys_program = (k + f) % 3 == 0 ? 16 : (k + f) % 3 == 1 ? 48 : 0;
        s.keys = static_cast<Keys>((k + f) % 3);
        s.keys_root = f == 1 ? 48 : 60;
        s.sixteenth_hats = (k + f) % 2 == 1;
        s.seed = static_cast<std::uint32_t>(900 + 10 * (33 + k) + f);
        return s;
    });
    return songs;
}

// A second held-out set of 33 to 39 under the three sound fonts, made after the re-attack
// check was tuned on the one above: its own lines, keys, tempi (slow ones among them), key
// centres and seeds.
inline const std::vector<MixSong>& second_fresh_program_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_program_and_font([](int k, int f, const std::string& font) {
        static const Line lines[] = {Line::RootEighths, Line::Walking,  Line::RootFifthOctave, Line::Syncopated,
                                     Line::RootFifth,   Line::LongRoots, Line::RootEighths,    Line::RootFifth};
        const int tonic = (k * 5 + f * 3 + 8) % 12;
        const bool minor = (k + f) % 2 == 1;
        const float bpm = 70.0f + 9.0f * static_cast<float>((k * 4 + f * 7) % 11);
        MixSong s;
        s.song = {"nx" + std::to_string(33 + k) + "-" + font, bpm, tonic, minor,
                  detail::progression_of(tonic, minor, f == 0 ? std::initializer_list<int>{0, 4, 5, 3}
                                                               : std::initializer_list<int>{5, 3, 0, 4}),
                  8, f == 1 ? 0.3f : 0.0f};
        s.line = lines[(k * 3 + f) % 8];
        s.keys_program = (k + 2 * f) % 4 == 0 ? 4 : (k + 2 * f) % 4 == 1 ? 0 : (k + 2 * f) % 4 == 2 ? 48 : 16;
        s.keys = static_cast<Keys>((k + 2 * f + 1) % 3);
        s.keys_root = f == 2 ? 48 : 60;
        s.sixteenth_hats = (k + f) % 2 == 0;
        s.seed = static_cast<std::uint32_t>(1700 + 13 * (33 + k) + 5 * f);
        return s;
    });
    return songs;
}

// Made after the split of held repeats and the octave check were tuned on the two sets above,
// and run once: each bass sound of 33 to 39 twice under each sound font that holds bass
// sounds (FluidR3_GS holds only sound effects), in tempi from 62 to 176, key centres, lines,
// keys, hats, lengths and seeds no other set uses.
inline const std::vector<MixSong>& third_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font([v](int k, int f, const std::string& font) {
                static const Line lines[] = {Line::Walking,     Line::Syncopated,   Line::RootFifth,
                                             Line::LongRoots,   Line::RootEighths,  Line::RootFifthOctave};
                const int tonic = (k * 7 + f * 5 + v * 3 + 1) % 12;
                const bool minor = (k + f + v) % 2 == 0;
                const float bpm = v == 0 ? 62.0f + 7.0f * static_cast<float>((k * 5 + f * 3) % 13)
                                         : 96.0f + 8.0f * static_cast<float>((k * 3 + f * 7) % 11);
                MixSong s;
                s.song = {std::string("s6") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm, tonic,
                          minor,
                          detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 1, 4}
                                                                      : std::initializer_list<int>{0, 3, 6, 4}),
                          v == 0 ? 8 : 12, (k + f + v) % 3 == 0 ? 0.25f : 0.0f};
                s.line = lines[(k + 2 * f + 3 * v) % 6];
                static const int keys_programs[] = {0, 4, 16, 48};
                s.keys_program = keys_programs[(k + f + v) % 4];
                s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
                s.keys_root = (k + v) % 3 == 0 ? 48 : 60;
                s.sixteenth_hats = (k + f + v) % 2 == 1;
                s.seed = static_cast<std::uint32_t>(2600 + 37 * k + 7 * f + 3 * v);
                return s;
            });
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the re-attack join was tuned on the three sets above, and run once: each bass
// sound of 33 to 39 twice under each sound font that holds bass sounds, in tempi from 66 to
// 170, key centres, progressions, lines, keys, hats, lead-ins, lengths and seeds no other set
// uses.
inline const std::vector<MixSong>& fourth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font([v](int k, int f, const std::string& font) {
                static const Line lines[] = {Line::LongRoots,  Line::RootFifthOctave, Line::Walking,
                                             Line::RootFifth,  Line::Syncopated,      Line::RootEighths};
                const int tonic = (k * 11 + f * 2 + v * 5 + 6) % 12;
                const bool minor = (k + 2 * f + v) % 2 == 1;
                const float bpm = v == 0 ? 66.0f + 6.0f * static_cast<float>((k * 2 + f * 5) % 11)
                                         : 104.0f + 6.0f * static_cast<float>((k * 4 + f * 3) % 12);
                MixSong s;
                s.song = {std::string("s8") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm, tonic,
                          minor,
                          detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 5, 4}
                                                                      : std::initializer_list<int>{5, 4, 0, 1}),
                          v == 0 ? 10 : 8, (k + 2 * f + v) % 4 == 1 ? 0.35f : 0.0f};
                s.line = lines[(2 * k + f + 4 * v) % 6];
                static const int keys_programs[] = {48, 0, 16, 4};
                s.keys_program = keys_programs[(k + 2 * f + v) % 4];
                s.keys = static_cast<Keys>((2 * k + f + v) % 3);
                s.keys_root = (k + f) % 3 == 1 ? 48 : 60;
                s.sixteenth_hats = (k + f + v) % 2 == 0;
                s.seed = static_cast<std::uint32_t>(4100 + 41 * k + 11 * f + 5 * v);
                return s;
            });
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the reading of the bass alone was tuned on the program sets above, and run once:
// each bass sound of 33 to 39 twice under each sound font that holds bass sounds, in tempi
// from 66 to 168, key centres, progressions, lines, keys, hats, lead-ins, lengths and seeds
// no other set uses.
inline const std::vector<MixSong>& bass_alone_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font([v](int k, int f, const std::string& font) {
                static const Line lines[] = {Line::RootFifthOctave, Line::LongRoots,  Line::Walking,
                                             Line::RootEighths,     Line::Syncopated, Line::RootFifth};
                const int tonic = (k * 5 + f * 7 + v * 2 + 4) % 12;
                const bool minor = (k + f + v) % 2 == 1;
                const float bpm = v == 0 ? 66.0f + 9.0f * static_cast<float>((k * 4 + f * 5) % 12)
                                         : 84.0f + 7.0f * static_cast<float>((k * 5 + f * 3) % 13);
                MixSong s;
                s.song = {std::string("s7") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm, tonic,
                          minor,
                          detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 4, 1, 5}
                                                                      : std::initializer_list<int>{0, 5, 2, 4}),
                          v == 0 ? 10 : 8, (k + f + v) % 4 == 1 ? 0.35f : 0.0f};
                s.line = lines[(k + 4 * f + v) % 6];
                static const int keys_programs[] = {48, 0, 16, 4};
                s.keys_program = keys_programs[(k + 2 * f + v) % 4];
                s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
                s.keys_root = (k + f) % 3 == 1 ? 48 : 60;
                s.sixteenth_hats = (k + v) % 2 == 0;
                s.seed = static_cast<std::uint32_t>(5300 + 29 * k + 13 * f + 7 * v);
                return s;
            });
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the octave moves were tuned on sets 4 to 7 above, and run once: each bass sound
// of 33 to 39 twice under each sound font that holds bass sounds, in tempi from 64 to 172, key
// centres, progressions, lines, keys, hats, lead-ins, lengths and seeds no other set uses.
inline const std::vector<MixSong>& fifth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font([v](int k, int f, const std::string& font) {
                static const Line lines[] = {Line::Syncopated, Line::RootEighths, Line::LongRoots,
                                             Line::Walking,    Line::RootFifth,   Line::RootFifthOctave};
                const int tonic = (k * 7 + f * 11 + v * 4 + 2) % 12;
                const bool minor = (2 * k + f + v) % 2 == 0;
                const float bpm = v == 0 ? 64.0f + 5.0f * static_cast<float>((k * 3 + f * 4) % 10)
                                         : 112.0f + 6.0f * static_cast<float>((k * 5 + f * 2) % 11);
                MixSong s;
                s.song = {std::string("s9") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm, tonic,
                          minor,
                          detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 2, 3, 4}
                                                                      : std::initializer_list<int>{4, 5, 0, 3}),
                          v == 0 ? 9 : 11, (k + f + 2 * v) % 3 == 2 ? 0.3f : 0.0f};
                s.line = lines[(k + 3 * f + 2 * v) % 6];
                static const int keys_programs[] = {4, 48, 0, 16};
                s.keys_program = keys_programs[(2 * k + f + v) % 4];
                s.keys = static_cast<Keys>((k + 2 * f + 2 * v) % 3);
                s.keys_root = (k + 2 * f + v) % 3 == 0 ? 48 : 60;
                s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                s.seed = static_cast<std::uint32_t>(6700 + 31 * k + 17 * f + 3 * v);
                return s;
            });
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the bass alone's early pieces before a slapped attack were tuned on sets 4 to 9
// above, and run once: each bass sound of 33 to 39 twice under each sound font that holds bass
// sounds, in tempi from 68 to 174, key centres, progressions, lines, keys, hats, lead-ins,
// lengths and seeds no other set uses.
inline const std::vector<MixSong>& sixth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font([v](int k, int f, const std::string& font) {
                static const Line lines[] = {Line::RootFifth,  Line::Walking,         Line::Syncopated,
                                             Line::LongRoots,  Line::RootFifthOctave, Line::RootEighths};
                const int tonic = (k * 5 + f * 7 + v * 9 + 3) % 12;
                const bool minor = (k + 2 * f + 3 * v) % 2 == 0;
                const float bpm = v == 0 ? 68.0f + 4.0f * static_cast<float>((k * 3 + f * 5) % 9)
                                         : 118.0f + 7.0f * static_cast<float>((k * 2 + f * 5) % 9);
                MixSong s;
                s.song = {std::string("s10") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm,
                          tonic, minor,
                          detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 3, 4}
                                                                      : std::initializer_list<int>{3, 4, 0, 5}),
                          v == 0 ? 9 : 10, (k + f + v) % 3 == 1 ? 0.3f : 0.0f};
                s.line = lines[(k + 2 * f + v) % 6];
                static const int keys_programs[] = {16, 4, 48, 0};
                s.keys_program = keys_programs[(k + f + 2 * v) % 4];
                s.keys = static_cast<Keys>((2 * k + f + v) % 3);
                s.keys_root = (k + f + 2 * v) % 3 == 2 ? 48 : 60;
                s.sixteenth_hats = (k + f + v) % 2 == 0;
                s.seed = static_cast<std::uint32_t>(7900 + 23 * k + 19 * f + 7 * v);
                return s;
            });
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the octave and slapped-repeat work tuned on sets 4 to 10, and run once: every GM
// bass sound, 32 (acoustic) to 39, twice under four sound fonts (an FM one among them), in
// tempi from 62 to 178, key centres, progressions, line and keys orders, lead-ins and seeds no
// other set uses.
inline const std::vector<MixSong>& seventh_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::Walking,   Line::RootEighths, Line::LongRoots,
                                                 Line::Syncopated, Line::RootFifth,  Line::RootFifthOctave};
                    const int tonic = (k * 7 + f * 5 + v * 4 + 8) % 12;
                    const bool minor = (k + f + v) % 2 == 1;
                    const float bpm = v == 0 ? 62.0f + 3.0f * static_cast<float>((k * 5 + f * 3) % 11)
                                             : 104.0f + 8.0f * static_cast<float>((k * 3 + f * 7) % 10);
                    MixSong s;
                    s.song = {std::string("s11") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 4, 0}
                                                                          : std::initializer_list<int>{5, 3, 0, 4}),
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 1 ? 0.4f : 0.0f};
                    s.line = lines[(k + f + 3 * v) % 6];
                    static const int keys_programs[] = {5, 24, 89, 2};
                    s.keys_program = keys_programs[(k + 3 * f + v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
                    s.keys_root = (k + 2 * f + v) % 3 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                    s.seed = static_cast<std::uint32_t>(9100 + 29 * k + 13 * f + 5 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the FM synth, slapped-octave and first-frame work tuned on sets 4 to 11, and run
// once: every GM bass sound, 32 to 39, twice under the four sound fonts, in tempi from 58 to
// 180, key centres, progressions, line and keys orders, keys sounds, lead-ins and seeds no
// other set uses.
inline const std::vector<MixSong>& eighth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootFifth,  Line::Syncopated,      Line::RootEighths,
                                                 Line::LongRoots,  Line::RootFifthOctave, Line::Walking};
                    const int tonic = (k * 5 + f * 11 + v * 7 + 10) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 0;
                    const float bpm = v == 0 ? 58.0f + 4.0f * static_cast<float>((k * 7 + f * 3) % 9)
                                             : 120.0f + 6.0f * static_cast<float>((k * 3 + f * 5) % 11);
                    MixSong s;
                    s.song = {std::string("s12") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{1, 4, 0, 3}
                                                                          : std::initializer_list<int>{0, 6, 5, 4}),
                              v == 0 ? 9 : 8, (k + f + 2 * v) % 4 == 2 ? 0.45f : 0.0f};
                    s.line = lines[(k + 2 * f + 5 * v) % 6];
                    static const int keys_programs[] = {1, 26, 50, 11};
                    s.keys_program = keys_programs[(k + f + 3 * v) % 4];
                    s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
                    s.keys_root = (k + f + v) % 3 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
                    s.seed = static_cast<std::uint32_t>(11300 + 31 * k + 17 * f + 7 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the re-attack check learnt to tell a chord struck in another voice from the string
// struck again (tuned on sets 4 to 12), and run once: every GM bass sound, 32 to 39, twice
// under the four sound fonts, in tempi from 60 to 173, key centres, progressions, line and
// keys orders, keys sounds (honky-tonk, harpsichord, church organ, brass), lead-ins and seeds
// no other set uses.
inline const std::vector<MixSong>& ninth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::Walking,     Line::RootFifthOctave, Line::Syncopated,
                                                 Line::RootEighths, Line::LongRoots,       Line::RootFifth};
                    const int tonic = (k * 11 + f * 5 + v * 3 + 7) % 12;
                    const bool minor = (k + f + v) % 2 == 0;
                    const float bpm = v == 0 ? 60.0f + 5.0f * static_cast<float>((k * 3 + f * 7) % 10)
                                             : 110.0f + 7.0f * static_cast<float>((k * 5 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s13") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 6, 3, 4}
                                                                          : std::initializer_list<int>{2, 5, 1, 4}),
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 3 ? 0.35f : 0.0f};
                    s.line = lines[(k + 3 * f + 2 * v) % 6];
                    static const int keys_programs[] = {3, 6, 19, 61};
                    s.keys_program = keys_programs[(k + 2 * f + v) % 4];
                    s.keys = static_cast<Keys>((2 * k + f + v) % 3);
                    s.keys_root = (k + 2 * f + v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 1;
                    s.seed = static_cast<std::uint32_t>(12700 + 37 * k + 19 * f + 11 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the start of a note moved down an octave was looked for again (tuned on sets 4 to
// 12, set 13 looked at), and run once: every GM bass sound, 32 to 39, twice under the four
// sound fonts, in tempi from 63 to 175, key centres, progressions, line and keys orders,
// lead-ins and seeds no other set uses; the keys on electric piano 2, clavinet, nylon guitar or
// strings.
inline const std::vector<MixSong>& tenth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootFifthOctave, Line::LongRoots, Line::RootEighths,
                                                 Line::Walking,         Line::Syncopated, Line::RootFifth};
                    const int tonic = (k * 7 + f * 3 + v * 5 + 11) % 12;
                    const bool minor = (2 * k + f + v) % 2 == 1;
                    const float bpm = v == 0 ? 63.0f + 4.0f * static_cast<float>((k * 5 + f * 7) % 11)
                                             : 115.0f + 6.0f * static_cast<float>((k * 7 + f * 3) % 11);
                    MixSong s;
                    s.song = {std::string("s14") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 2, 4, 5}
                                                                          : std::initializer_list<int>{3, 0, 5, 4}),
                              v == 0 ? 9 : 10, (k + f + 3 * v) % 4 == 2 ? 0.3f : 0.0f};
                    s.line = lines[(k + 5 * f + v) % 6];
                    static const int keys_programs[] = {5, 7, 24, 48};
                    s.keys_program = keys_programs[(k + f + 2 * v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + 2 * v) % 3);
                    s.keys_root = (2 * k + f + v) % 3 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
                    s.seed = static_cast<std::uint32_t>(14300 + 43 * k + 23 * f + 13 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after a low synth note heard an octave up was read at its own pitch on the bass alone
// (its fundamental building up late, or the louder from the attack; tuned on sets 4 to 14), and
// run once: every GM bass sound, 32 to 39, twice under the four sound fonts, in tempi from 61
// to 174, key centres, progressions, line and keys orders, lead-ins and seeds no other set
// uses; the keys on accordion, clean electric guitar, choir or a polysynth pad.
inline const std::vector<MixSong>& eleventh_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::Syncopated,  Line::Walking,     Line::LongRoots,
                                                 Line::RootFifth,   Line::RootEighths, Line::RootFifthOctave};
                    const int tonic = (k * 5 + f * 7 + v * 11 + 2) % 12;
                    const bool minor = (k + 3 * f + v) % 2 == 1;
                    const float bpm = v == 0 ? 61.0f + 3.0f * static_cast<float>((k * 7 + f * 5) % 12)
                                             : 119.0f + 5.0f * static_cast<float>((k * 3 + f * 7) % 12);
                    MixSong s;
                    s.song = {std::string("s15") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{5, 3, 0, 4}
                                                                          : std::initializer_list<int>{0, 4, 5, 3}),
                              v == 0 ? 8 : 10, (k + 3 * f + v) % 4 == 1 ? 0.4f : 0.0f};
                    s.line = lines[(k + 4 * f + 3 * v) % 6];
                    static const int keys_programs[] = {21, 27, 52, 90};
                    s.keys_program = keys_programs[(k + 3 * f + v) % 4];
                    s.keys = static_cast<Keys>((k + f + v) % 3);
                    s.keys_root = (k + f + 2 * v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                    s.seed = static_cast<std::uint32_t>(16100 + 47 * k + 29 * f + 17 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after a low synth note heard as its third harmonic moved down a twelfth on the bass alone
// and a kick under keys striking a held note's octave stopped counting as a re-attack in the mix
// (tuned on sets 4 to 15), and run once: every GM bass sound, 32 to 39, twice under the four
// sound fonts, in tempi from 64 to 171, key centres, progressions, line and keys orders,
// lead-ins and seeds no other set uses; the keys on percussive organ, harp, synth brass or a
// new-age pad.
inline const std::vector<MixSong>& twelfth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::LongRoots,  Line::RootEighths,     Line::Walking,
                                                 Line::Syncopated, Line::RootFifthOctave, Line::RootFifth};
                    const int tonic = (k * 7 + f * 11 + v * 5 + 4) % 12;
                    const bool minor = (k + f + 2 * v) % 2 == 0;
                    const float bpm = v == 0 ? 64.0f + 3.0f * static_cast<float>((k * 5 + f * 7) % 11)
                                             : 117.0f + 6.0f * static_cast<float>((k * 7 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s16") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 1, 4}
                                                                          : std::initializer_list<int>{3, 6, 2, 4}),
                              v == 0 ? 9 : 8, (k + 2 * f + 3 * v) % 4 == 3 ? 0.25f : 0.0f};
                    s.line = lines[(k + 5 * f + 4 * v) % 6];
                    static const int keys_programs[] = {17, 46, 63, 88};
                    s.keys_program = keys_programs[(k + 2 * f + 3 * v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + 2 * v) % 3);
                    s.keys_root = (k + f + v) % 3 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    s.seed = static_cast<std::uint32_t>(18100 + 53 * k + 31 * f + 19 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after this round's work on slapped repeats and re-attacks in the mix (tuned on sets 4 to
// 16), and run once: every GM bass sound, 32 to 39, twice under the four sound fonts, in tempi
// from 60 to 175; slapped root eighths with octave pops and ghost notes, held roots under a
// busy kick (kicks on every off-beat and sixteenths), key centres, progressions, lead-ins and
// seeds no other set uses; the keys on celesta, marimba, distorted guitar or a sweep pad.
inline const std::vector<MixSong>& thirteenth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::SlapEighths, Line::LongRoots,       Line::Syncopated,
                                                 Line::SlapEighths, Line::RootFifthOctave, Line::LongRoots,
                                                 Line::Walking,     Line::RootEighths};
                    const int tonic = (k * 5 + f * 3 + v * 7 + 9) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 1;
                    const float bpm = v == 0 ? 60.0f + 3.0f * static_cast<float>((k * 7 + f * 5) % 12)
                                             : 112.0f + 7.0f * static_cast<float>((k * 5 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s17") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 4, 5, 3}
                                                                          : std::initializer_list<int>{5, 1, 4, 0}),
                              v == 0 ? 8 : 10, (k + f + 2 * v) % 4 == 0 ? 0.3f : 0.0f};
                    s.line = lines[(k + 3 * f + 5 * v) % 8];
                    static const int keys_programs[] = {8, 12, 30, 95};
                    s.keys_program = keys_programs[(k + f + v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
                    s.keys_root = (k + 2 * f + v) % 3 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + 3 * f + v) % 2 == 0;
                    s.busy_kick = s.line == Line::LongRoots || (k + f + v) % 3 == 0;
                    s.seed = static_cast<std::uint32_t>(19700 + 59 * k + 37 * f + 23 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the keys' chord tones in the bass's range stopped winning over the bass (an organ's
// sub-octave, a harp's stabs) and an octave heard over a held note joined it in the mix (tuned on
// sets 4 to 16), and run once: every GM bass sound, 32 to 39, twice under the four sound fonts,
// in tempi from 60 to 175, half the slow songs on roots held a bar or half a bar, the synth
// basses low (roots from E1), a held string pad under the keys in a quarter of the songs; the
// keys on electric piano, drawbar organ, distorted guitar or a saw lead; key centres,
// progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& fourteenth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line slow_lines[] = {Line::LongRoots, Line::RootFifth, Line::LongRoots,
                                                      Line::Walking,   Line::LongRoots, Line::Syncopated};
                    static const Line fast_lines[] = {Line::RootEighths, Line::Syncopated, Line::RootFifthOctave,
                                                      Line::LongRoots,   Line::Walking,    Line::RootFifth};
                    const bool synth = k >= 6;
                    const int tonic = synth ? 4 + (k + f + v) % 5 : (k * 5 + f * 7 + v * 11 + 9) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 1;
                    const float bpm = v == 0 ? 60.0f + 3.0f * static_cast<float>((k * 7 + f * 5) % 11)
                                             : 95.0f + 8.0f * static_cast<float>((k * 3 + f * 7) % 11);
                    MixSong s;
                    s.song = {std::string("s18") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 4, 1, 5}
                                                                          : std::initializer_list<int>{5, 1, 3, 0}),
                              v == 0 ? 8 : 10, (k + 3 * f + v) % 4 == 2 ? 0.3f : 0.0f};
                    s.line = v == 0 ? slow_lines[(k + 2 * f) % 6] : fast_lines[(k + 5 * f + 1) % 6];
                    static const int keys_programs[] = {4, 16, 30, 81};
                    s.keys_program = keys_programs[(k + 3 * f + 2 * v) % 4];
                    s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
                    s.keys_root = (k + 2 * f + v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 1;
                    if ((k + f + v) % 4 == 0) s.pad_program = 49;
                    s.seed = static_cast<std::uint32_t>(20100 + 59 * k + 37 * f + 23 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after ghost notes played right after a release were split off on the bass alone (tuned
// on sets 16 to 18), and run once: every GM bass sound, 32 to 39, twice under the four sound
// fonts, in tempi from 62 to 158, in lines no other set plays: slapped sixteenths with octave
// pops and ghost notes, legato chord tones slid into from a semitone under, arpeggios through
// root, fifth, octave and tenth, and root eighths with ghost notes on the sixteenths between;
// the keys on electric grand, vibraphone, church organ or a warm pad, a synth string pad under
// them in some songs; key centres, progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& fifteenth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::SlapSixteenths, Line::FretlessSlides, Line::SynthArpeggio,
                                                 Line::GhostedEighths};
                    const int tonic = (k * 7 + f * 5 + v * 3 + 2) % 12;
                    const bool minor = (k + f + v) % 2 == 0;
                    MixSong s;
                    s.line = lines[(k + 3 * f + 2 * v) % 4];
                    const float spread = static_cast<float>((k * 3 + f * 5 + v) % 9);
                    const float bpm = v == 0 ? 62.0f + 4.0f * spread : 104.0f + 6.0f * spread;
                    s.song = {std::string("s19") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                              s.line == Line::SlapSixteenths ? std::min(bpm, 124.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 4, 0}
                                                                          : std::initializer_list<int>{0, 6, 3, 4}),
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 1 ? 0.35f : 0.0f};
                    static const int keys_programs[] = {2, 11, 19, 89};
                    s.keys_program = keys_programs[(k + 2 * f + 3 * v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + v + 1) % 3);
                    s.keys_root = (k + f + 2 * v) % 3 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 0;
                    s.busy_kick = (k + f + v) % 5 == 0;
                    if ((k + 3 * f + v) % 4 == 1) s.pad_program = 50;
                    s.seed = static_cast<std::uint32_t>(22300 + 61 * k + 41 * f + 29 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the octave decisions of the mix were tuned on sets 16 to 18 (a note moved down onto
// a held root, an octave heard on a kick over a held root, an octave popped between roots), and
// run once: every GM bass sound, 32 to 39, twice under the four sound fonts, in tempi from 62 to
// 172; lines with octave jumps (root-fifth-octave, slapped eighths with octave pops, syncopated
// figures with octaves), held roots under a busy kick in half the songs, the keys on organs
// (drawbar, percussive, rock, church) or pads (warm, bowed), voiced in the bass's range in half
// the songs, a held string pad under them in a quarter; key centres, progressions, lead-ins and
// seeds no other set uses.
inline const std::vector<MixSong>& sixteenth_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootFifthOctave, Line::LongRoots,  Line::SlapEighths,
                                                 Line::Syncopated,      Line::LongRoots,  Line::RootFifthOctave,
                                                 Line::Walking,         Line::SlapEighths};
                    const int tonic = (k * 7 + f * 5 + v * 3 + 1) % 12;
                    const bool minor = (k + f + v) % 2 == 0;
                    const float bpm = v == 0 ? 62.0f + 3.0f * static_cast<float>((k * 5 + f * 3) % 11)
                                             : 118.0f + 6.0f * static_cast<float>((k * 3 + f * 7) % 10);
                    MixSong s;
                    s.song = {std::string("s20") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 5, 4}
                                                                          : std::initializer_list<int>{4, 0, 2, 5}),
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 3 ? 0.35f : 0.0f};
                    s.line = lines[(k + 3 * f + 2 * v) % 8];
                    static const int keys_programs[] = {16, 17, 18, 19, 89, 92};
                    s.keys_program = keys_programs[(k + 2 * f + 3 * v) % 6];
                    s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
                    s.keys_root = (k + f + v) % 2 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 1;
                    s.busy_kick = s.line == Line::LongRoots || (k + 3 * f + v) % 2 == 0;
                    if ((k + 3 * f + v) % 4 == 1) s.pad_program = 48;
                    s.seed = static_cast<std::uint32_t>(21700 + 61 * k + 41 * f + 29 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after a drum lifting a held note's fundamental stopped counting as a re-attack in the mix
// (tuned on sets 16 to 18), and run once: every GM bass sound, 32 to 39, twice under the four
// sound fonts, in tempi from 62 to 173; roots held a bar or half a bar and repeated root eighths
// under a busy kick (every off-beat) or busy floor toms, the keys' stabs on the off-beats above
// the held roots in a third of the songs; the keys on a second electric piano, vibraphone, clean
// guitar or a brass section; key centres, progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& held_roots_under_drums_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::LongRoots,   Line::RootEighths, Line::LongRoots,
                                                 Line::RootFifthOctave, Line::LongRoots, Line::RootEighths};
                    const int tonic = (k * 7 + f * 5 + v * 3 + 2) % 12;
                    const bool minor = (k + f + v) % 2 == 0;
                    const float bpm = v == 0 ? 62.0f + 4.0f * static_cast<float>((k * 5 + f * 3) % 10)
                                             : 118.0f + 5.0f * static_cast<float>((k * 3 + f * 7) % 12);
                    MixSong s;
                    s.song = {std::string("s21") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 5, 4}
                                                                          : std::initializer_list<int>{0, 5, 2, 4}),
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 1 ? 0.35f : 0.0f};
                    s.line = lines[(k + 3 * f + 2 * v) % 6];
                    static const int keys_programs[] = {5, 11, 27, 61};
                    s.keys_program = keys_programs[(k + 2 * f + v) % 4];
                    s.keys = (k + f + v) % 3 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + 2 * f) % 2);
                    s.keys_root = (k + f + 2 * v) % 3 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                    s.busy_kick = (k + f + v) % 2 == 0;
                    s.busy_toms = !s.busy_kick || (k + f) % 4 == 1;
                    s.seed = static_cast<std::uint32_t>(23300 + 61 * k + 41 * f + 29 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// The two slapped sounds (36, 37) under the four sound fonts in the styles a slapped line is
// played in: quarter-note roots and octaves, walking, syncopated sixteenths, root eighths,
// slapped eighths and sixteenths with ghost notes, in the low register and an octave up, soft
// and hard; with the finger bass (33) beside them as a reference. Tuned on for the slapped
// attacks.
inline const std::vector<MixSong>& slap_development_songs() {
    static const std::vector<MixSong> songs = [] {
        static const char* const fonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                            "/usr/share/sounds/sf3/MuseScore_General.sf3",
                                            "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"};
        static const char* const font_names[] = {"fluid", "timgm", "muse", "opl3"};
        static const Line lines[] = {Line::RootFifthOctave, Line::Walking,     Line::Syncopated,
                                     Line::RootEighths,     Line::SlapEighths, Line::SlapSixteenths};
        std::vector<MixSong> out;
        for (int program : {36, 37, 33})
            for (int f = 0; f < 4; ++f)
                for (int v = 0; v < (program == 33 ? 2 : 6); ++v) {
                    if (!std::filesystem::exists(fonts[f])) continue;
                    const int k = program - 33;
                    const int tonic = (k * 5 + f * 7 + v * 3 + 1) % 12;
                    const bool minor = (k + f + v) % 2 == 1;
                    MixSong s;
                    s.line = lines[(v + f) % 6];
                    const float bpm = 72.0f + 8.0f * static_cast<float>((k * 3 + f * 5 + v * 7) % 11);
                    s.song = {std::string("s22") + static_cast<char>('a' + v) + std::to_string(program) + "-" +
                                  font_names[f],
                              s.line == Line::SlapSixteenths ? std::min(bpm, 112.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, {0, 5, 3, 4}), 8, v % 3 == 1 ? 0.3f : 0.0f};
                    s.keys_program = (v + f) % 2 == 0 ? 4 : 29;
                    s.keys = static_cast<Keys>((v + 2 * f) % 3);
                    s.sixteenth_hats = (v + f) % 2 == 1;
                    s.bass_octave = (v + 2 * f) % 3 == 2 ? 12 : 0;
                    s.bass_velocity = v % 3 == 0 ? 0 : v % 3 == 1 ? 80 : 122;
                    s.seed = static_cast<std::uint32_t>(24100 + 61 * k + 41 * f + 29 * v);
                    out.push_back(s);
                }
        return out;
    }();
    return songs;
}

// Held out from the split at released strikes (made after it): every GM bass sound 33-39
// twice under the four sound fonts, 66-150 BPM, slapped eighths and sixteenths with octave pops
// and ghost notes, root eighths with ghosts between, syncopated sixteenths and quarter-note
// lines, soft and hard, in the low register or a fourth up.
inline const std::vector<MixSong>& slap_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::SlapSixteenths, Line::GhostedEighths, Line::SlapEighths,
                                                 Line::Syncopated,     Line::RootFifthOctave, Line::RootEighths};
                    const int tonic = (k * 5 + f * 7 + v * 4 + 3) % 12;
                    const bool minor = (k + f + v) % 2 == 1;
                    MixSong s;
                    s.line = lines[(k + 2 * f + 3 * v) % 6];
                    const float spread = static_cast<float>((k * 7 + f * 3 + v * 5) % 11);
                    const float bpm = v == 0 ? 66.0f + 3.0f * spread : 104.0f + 4.6f * spread;
                    s.song = {std::string("s23") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font,
                              s.line == Line::SlapSixteenths ? std::min(bpm, 118.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 4, 5, 3}
                                                                          : std::initializer_list<int>{0, 2, 3, 4}),
                              v == 0 ? 8 : 10, (k + f + v) % 4 == 2 ? 0.4f : 0.0f};
                    static const int keys_programs[] = {0, 4, 17, 26};
                    s.keys_program = keys_programs[(k + 3 * f + v) % 4];
                    s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
                    s.keys_root = (k + 2 * f + v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    s.busy_kick = (k + 2 * f + v) % 4 == 3;
                    s.bass_octave = (k + f + 2 * v) % 3 == 1 ? 5 : 0;
                    s.bass_velocity = (k + 3 * f + v) % 3 == 0 ? 84 : (k + 3 * f + v) % 3 == 1 ? 0 : 118;
                    s.seed = static_cast<std::uint32_t>(25300 + 61 * k + 41 * f + 29 * v);
                    return s;
                },
                33, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Held out from the short strikes and the quiet repeats after a release (made after them):
// every GM bass sound 33-39 twice under the four sound fonts, sixteenth ghosts between slapped
// and plucked roots, fast lines (eighths up to 176 BPM, sixteenths up to 132), syncopated
// sixteenths and walking quarters, soft and hard, low or a fifth up, the keys now and then in
// the bass's range and a busy kick under a quarter of the songs.
inline const std::vector<MixSong>& short_notes_fresh_program_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::GhostedEighths, Line::SlapSixteenths, Line::RootEighths,
                                                 Line::SlapEighths,    Line::Syncopated,     Line::Walking};
                    const int tonic = (k * 7 + f * 5 + v * 3 + 2) % 12;
                    const bool minor = (k + f + v) % 2 == 0;
                    MixSong s;
                    s.line = lines[(2 * k + f + 5 * v) % 6];
                    const float spread = static_cast<float>((k * 5 + f * 7 + v * 3) % 13);
                    const float bpm = v == 0 ? 70.0f + 3.5f * spread : 120.0f + 4.7f * spread;
                    const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                            s.line == Line::Syncopated;
                    s.song = {std::string("s28") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font,
                              sixteenths ? std::min(bpm, 132.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 4, 0}
                                                                          : std::initializer_list<int>{0, 5, 3, 4}),
                              v == 0 ? 8 : 12, (k + 2 * f + v) % 4 == 1 ? 0.35f : 0.0f};
                    static const int keys_programs[] = {4, 0, 26, 17};
                    s.keys_program = keys_programs[(2 * k + f + v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
                    s.keys_root = (k + f + 2 * v) % 4 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 1;
                    s.busy_kick = (2 * k + f + v) % 4 == 2;
                    s.bass_octave = (k + 2 * f + v) % 3 == 2 ? 7 : 0;
                    s.bass_velocity = (k + f + 3 * v) % 3 == 0 ? 90 : (k + f + 3 * v) % 3 == 1 ? 0 : 120;
                    s.seed = static_cast<std::uint32_t>(28700 + 59 * k + 43 * f + 31 * v);
                    return s;
                },
                33, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Low lines for the octave decisions of the mix, every GM bass sound, 32 to 39, twice under the
// four sound fonts: chords whose roots lie from E to A, so the line plays E1 to A1 (root
// eighths in half the songs, else slapped eighths with octave pops, syncopated figures with
// octaves or held roots), in tempi from 64 to 166, the keys on organs or pads voiced in the
// bass's range in most songs, a string pad under them in some, a busy kick in a third.
inline const std::vector<MixSong>& low_line_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootEighths, Line::SlapEighths, Line::RootEighths,
                                                 Line::Syncopated,  Line::RootEighths, Line::LongRoots,
                                                 Line::RootEighths, Line::RootFifthOctave};
                    // Roots E, F, F#, G, G# and A only: the lowest fifth of the four-string bass.
                    const int first = 4 + (k + 2 * f + v) % 6;
                    const int second = 4 + (k + 3 * f + 2 * v + 3) % 6, third = 4 + (k * 5 + f + v + 1) % 6;
                    const bool minor = (k + f + v) % 2 == 1;
                    const float bpm = v == 0 ? 64.0f + 4.0f * static_cast<float>((k * 5 + f * 3) % 9)
                                             : 112.0f + 6.0f * static_cast<float>((k * 3 + f * 7) % 10);
                    MixSong s;
                    s.song = {std::string("s24") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              first, minor,
                              {{first, minor}, {second, !minor}, {third, false}, {first, minor}},
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 2 ? 0.3f : 0.0f};
                    s.line = lines[(k + 3 * f + 2 * v) % 8];
                    static const int keys_programs[] = {16, 19, 88, 17, 89, 18, 0, 94};
                    s.keys_program = keys_programs[(k + 2 * f + 3 * v) % 8];
                    s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
                    s.keys_root = (k + f + v) % 4 == 3 ? 60 : 48;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 0;
                    s.busy_kick = (k + f + 2 * v) % 3 == 0;
                    if ((k + 3 * f + v) % 3 == 1) s.pad_program = (k + f) % 2 == 0 ? 48 : 89;
                    s.seed = static_cast<std::uint32_t>(24100 + 61 * k + 41 * f + 29 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the mix's octave check of a clearly heard note over a faded lower fundamental
// (tuned on sets 16 to 21 and 24), and run once: every GM bass sound, 32 to 39, twice under the
// four sound fonts, low lines on E1 to A1 (root eighths in most songs, syncopated figures with
// octaves, slapped eighths, walking lines), in tempi from 66 to 170, the keys on organs or pads
// (drawbar, percussive, rock, church and reed organs; new age, warm, halo and sweep pads) voiced
// in the bass's range in most songs, a string or choir pad under them in some; progressions,
// lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& fresh_low_line_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootEighths, Line::Syncopated,  Line::RootEighths,
                                                 Line::SlapEighths, Line::RootEighths, Line::Walking,
                                                 Line::RootEighths, Line::RootFifthOctave};
                    // Roots E, F, F#, G, G# and A only.
                    const int first = 4 + (2 * k + f + 3 * v + 1) % 6;
                    const int second = 4 + (k + 4 * f + v + 2) % 6, third = 4 + (3 * k + 2 * f + 2 * v + 5) % 6;
                    const bool minor = (k + 2 * f + v) % 2 == 0;
                    const float bpm = v == 0 ? 66.0f + 3.0f * static_cast<float>((k * 7 + f * 5) % 8)
                                             : 116.0f + 6.0f * static_cast<float>((k * 5 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s25") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              first, minor,
                              {{first, minor}, {third, false}, {second, !minor}, {third, minor}},
                              v == 0 ? 8 : 10, (k + f + 3 * v) % 4 == 1 ? 0.25f : 0.0f};
                    s.line = lines[(k + 5 * f + 3 * v) % 8];
                    static const int keys_programs[] = {16, 17, 18, 19, 20, 88, 89, 94, 95};
                    s.keys_program = keys_programs[(k + 3 * f + 5 * v) % 9];
                    s.keys = static_cast<Keys>((k + 2 * f + v + 1) % 3);
                    s.keys_root = (k + 2 * f + v) % 4 == 1 ? 60 : 48;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    s.busy_kick = (k + 2 * f + v) % 3 == 1;
                    if ((k + f + 2 * v) % 3 == 2) s.pad_program = (k + v) % 2 == 0 ? 49 : 52;
                    s.seed = static_cast<std::uint32_t>(25300 + 67 * k + 43 * f + 31 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the move two octaves down was used on the bass alone too (set 25 had shown an FM
// synth bass read two octaves up there), and run once: every GM bass sound, 32 to 39, twice under
// the four sound fonts, low lines on E1 to A1 (root eighths, slapped eighths, syncopated figures)
// beside lines that climb (root-fifth-octave, arpeggios to the tenth), in tempi from 70 to 172,
// the keys on organs or pads voiced in the bass's range in most songs; progressions, lead-ins and
// seeds no other set uses.
inline const std::vector<MixSong>& second_fresh_low_line_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootEighths,     Line::SynthArpeggio, Line::SlapEighths,
                                                 Line::RootEighths,     Line::Syncopated,    Line::RootFifthOctave,
                                                 Line::RootEighths,     Line::LongRoots};
                    // Roots E, F, F#, G, G# and A only.
                    const int first = 4 + (3 * k + 2 * f + v + 2) % 6;
                    const int second = 4 + (k + 5 * f + 3 * v + 1) % 6, third = 4 + (2 * k + f + 4 * v + 3) % 6;
                    const bool minor = (2 * k + f + v) % 2 == 1;
                    const float bpm = v == 0 ? 70.0f + 3.0f * static_cast<float>((k * 3 + f * 5) % 9)
                                             : 122.0f + 5.0f * static_cast<float>((k * 7 + f * 3) % 11);
                    MixSong s;
                    s.song = {std::string("s26") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              first, minor,
                              {{first, minor}, {second, false}, {first, minor}, {third, !minor}},
                              v == 0 ? 8 : 10, (2 * k + f + v) % 4 == 3 ? 0.4f : 0.0f};
                    s.line = lines[(k + 3 * f + 5 * v) % 8];
                    static const int keys_programs[] = {19, 88, 16, 90, 17, 92, 18, 95, 20};
                    s.keys_program = keys_programs[(2 * k + f + 4 * v) % 9];
                    s.keys = static_cast<Keys>((k + f + v + 2) % 3);
                    s.keys_root = (k + 3 * f + v) % 4 == 2 ? 60 : 48;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 1;
                    s.busy_kick = (k + f + v) % 3 == 2;
                    if ((2 * k + f + v) % 3 == 0) s.pad_program = (k + f) % 2 == 0 ? 50 : 91;
                    s.seed = static_cast<std::uint32_t>(26700 + 71 * k + 47 * f + 37 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the mix's re-attack rules on held notes were tuned on sets 16 to 21 (drums ringing
// on a held root, a held note going on under another voice, the joining after the octave
// decisions), and run once: every GM bass sound, 32 to 39, twice under the four sound fonts, in
// tempi from 60 to 166; roots held a bar or half a bar, root eighths, ghosted eighths and slapped
// eighths (repeated notes), under a busy kick, busy floor toms or both; the keys on a bright
// piano, a clavinet, a nylon guitar or a trumpet, their stabs on the off-beats in a third of the
// songs, voiced in the bass's range in a third; key centres, progressions, lead-ins and seeds no
// other set uses.
inline const std::vector<MixSong>& held_roots_and_repeats_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::LongRoots,      Line::RootEighths, Line::LongRoots,
                                                 Line::GhostedEighths, Line::RootEighths, Line::SlapEighths};
                    const int tonic = (k * 5 + f * 7 + v * 4 + 3) % 12;
                    const bool minor = (k + f + v) % 2 == 1;
                    const float bpm = v == 0 ? 60.0f + 3.0f * static_cast<float>((k * 7 + f * 3) % 11)
                                             : 112.0f + 6.0f * static_cast<float>((k * 5 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s29") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 4, 5, 3}
                                                                          : std::initializer_list<int>{0, 3, 1, 4}),
                              v == 0 ? 8 : 10, (k + 3 * f + v) % 4 == 2 ? 0.25f : 0.0f};
                    s.line = lines[(k + 2 * f + 3 * v) % 6];
                    static const int keys_programs[] = {1, 7, 24, 56};
                    s.keys_program = keys_programs[(k + 3 * f + v) % 4];
                    s.keys = (k + 2 * f + v) % 3 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + f + v) % 2);
                    s.keys_root = (k + 2 * f + 2 * v) % 3 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
                    const int drums = (k + f + v) % 3;  // 0 busy kick, 1 busy toms, 2 both
                    s.busy_kick = drums != 1;
                    s.busy_toms = drums != 0;
                    s.seed = static_cast<std::uint32_t>(24500 + 67 * k + 43 * f + 31 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the re-attack rules on held notes were settled (the first held-out set, 26, ran on
// a version later withdrawn), and run once: every GM bass sound, 32 to 39, twice under the four
// sound fonts, in tempi from 61 to 170; roots held a bar or half a bar, root eighths, slapped
// eighths and root-fifth-octave lines, under a busy kick, busy floor toms or both; the keys on a
// harpsichord, a marimba, a steel guitar or strings, stabbing the off-beats in a third of the
// songs, in the bass's range in a third; key centres, progressions, lead-ins and seeds no other
// set uses.
inline const std::vector<MixSong>& held_roots_settled_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootEighths, Line::LongRoots,   Line::SlapEighths,
                                                 Line::LongRoots,   Line::RootFifthOctave, Line::RootEighths};
                    const int tonic = (k * 11 + f * 5 + v * 7 + 6) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 0;
                    const float bpm = v == 0 ? 61.0f + 3.0f * static_cast<float>((k * 3 + f * 5) % 10)
                                             : 116.0f + 6.0f * static_cast<float>((k * 7 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s27") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 2, 3, 4}
                                                                          : std::initializer_list<int>{0, 4, 3, 5}),
                              v == 0 ? 8 : 10, (k + f + 3 * v) % 4 == 1 ? 0.2f : 0.0f};
                    s.line = lines[(k + 3 * f + 2 * v) % 6];
                    static const int keys_programs[] = {6, 12, 25, 48};
                    s.keys_program = keys_programs[(k + f + 2 * v) % 4];
                    s.keys = (k + f + 2 * v) % 3 == 1 ? Keys::OffbeatStabs : static_cast<Keys>((k + 2 * f + v) % 2);
                    s.keys_root = (k + f + v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                    const int drums = (k + 2 * f + v) % 3;  // 0 busy kick, 1 busy toms, 2 both
                    s.busy_kick = drums != 1;
                    s.busy_toms = drums != 0;
                    s.seed = static_cast<std::uint32_t>(25700 + 71 * k + 47 * f + 37 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the late-heard attacks and the struck low fundamental of the mix were settled, and
// run once: every GM bass sound 33-39 under the four sound fonts in fast lines (root eighths,
// syncopated sixteenths, root-fifth-octave, arpeggios, walking and slapped eighths at 150-180
// BPM, held roots between them), and again synth basses 1 and 2 under every font and every sound
// under the FM font (the weakest mixes), the keys now and then in the bass's range, busy kicks
// under some; key centres, progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& fast_fm_synth_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::RootEighths,   Line::Syncopated, Line::RootFifthOctave,
                                                 Line::SynthArpeggio, Line::Walking,    Line::SlapEighths,
                                                 Line::LongRoots};
                    const int tonic = (k * 5 + f * 11 + v * 7 + 9) % 12;
                    const bool minor = (k + 3 * f + v) % 2 == 1;
                    MixSong s;
                    s.line = lines[(3 * k + f + 4 * v) % 7];
                    const float bpm = 150.0f + 3.0f * static_cast<float>((k * 7 + f * 5 + v * 3) % 11);
                    s.song = {std::string("s32") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 2, 4}
                                                                          : std::initializer_list<int>{0, 3, 5, 4}),
                              v == 0 ? 12 : 16, (k + 2 * f + v) % 4 == 3 ? 0.25f : 0.0f};
                    static const int keys_programs[] = {4, 16, 0, 89, 26};
                    s.keys_program = keys_programs[(k + 2 * f + 3 * v) % 5];
                    s.keys = static_cast<Keys>((2 * k + f + v) % 3);
                    s.keys_root = (k + f + v) % 4 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
                    s.busy_kick = (k + 2 * f + v) % 4 == 2;
                    s.bass_velocity = (2 * k + f + v) % 3 == 0 ? 96 : 0;
                    s.seed = static_cast<std::uint32_t>(32900 + 67 * k + 53 * f + 41 * v);
                    return s;
                },
                33, 4);
            // The second pass: the synth basses under every font, every sound under the FM font.
            for (MixSong& s : part)
                if (v == 0 || s.bass_program >= 38 || s.song.name.ends_with("-opl3")) out.push_back(std::move(s));
        }
        return out;
    }();
    return songs;
}

// Made after the bass alone's sixteenth repeats, ghosts before the next note and weakly heard
// low strings (tuned on sets 16 to 29), and run once: every GM bass sound 33-39 twice under the
// four sound fonts, ghosted eighths, slapped sixteenths and eighths, fast root eighths (up to
// 178 BPM), syncopated sixteenths and walking lines, soft and hard, low or a fourth up, the keys
// now and then in the bass's range, a busy kick under a quarter of the songs; tonics,
// progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& ghosts_and_fast_lines_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::SlapSixteenths, Line::GhostedEighths, Line::SlapEighths,
                                                 Line::RootEighths,    Line::Syncopated,     Line::Walking};
                    const int tonic = (k * 5 + f * 11 + v * 7 + 9) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 1;
                    MixSong s;
                    s.line = lines[(3 * k + f + 4 * v) % 6];
                    const float spread = static_cast<float>((k * 3 + f * 7 + v * 5) % 11);
                    const float bpm = v == 0 ? 74.0f + 2.8f * spread : 126.0f + 5.2f * spread;
                    const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                            s.line == Line::Syncopated;
                    s.song = {std::string("s30") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font,
                              sixteenths ? std::min(bpm, 138.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 1, 4}
                                                                          : std::initializer_list<int>{0, 3, 5, 4}),
                              v == 0 ? 8 : 12, (k + f + 2 * v) % 4 == 3 ? 0.45f : 0.0f};
                    static const int keys_programs[] = {0, 4, 16, 26};
                    s.keys_program = keys_programs[(k + 2 * f + v) % 4];
                    s.keys = static_cast<Keys>((2 * k + f + v) % 3);
                    s.keys_root = (k + 3 * f + v) % 4 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 0;
                    s.busy_kick = (k + f + 3 * v) % 4 == 1;
                    s.bass_octave = (2 * k + f + v) % 3 == 0 ? 5 : 0;
                    s.bass_velocity = (k + 2 * f + v) % 3 == 0 ? 86 : (k + 2 * f + v) % 3 == 1 ? 0 : 124;
                    s.seed = static_cast<std::uint32_t>(30900 + 53 * k + 47 * f + 23 * v);
                    return s;
                },
                33, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after drums filling the gaps between a held note's harmonics stopped counting as a
// re-attack in the mix (tuned on sets 12 to 29), and run once: every GM bass sound 33-39 twice
// under the four sound fonts, in tempi from 60 to 172; roots held a bar or half a bar, root
// eighths, ghosted and slapped eighths and root-fifth-octave lines under a busy kick, busy floor
// toms or both; the keys on an electric grand, an accordion, an overdriven guitar or a choir,
// stabbing the off-beats in a third of the songs, in the bass's range in a third; key centres,
// progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& held_roots_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::LongRoots,  Line::RootEighths,     Line::LongRoots,
                                                 Line::SlapEighths, Line::GhostedEighths, Line::RootFifthOctave,
                                                 Line::LongRoots};
                    const int tonic = (k * 5 + f * 11 + v * 7 + 4) % 12;
                    const bool minor = (k + 3 * f + v) % 2 == 1;
                    const float bpm = v == 0 ? 60.0f + 3.5f * static_cast<float>((k * 3 + f * 7) % 11)
                                             : 114.0f + 5.8f * static_cast<float>((k * 7 + f * 5) % 11);
                    MixSong s;
                    s.song = {std::string("s31") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 3, 4}
                                                                          : std::initializer_list<int>{0, 2, 5, 4}),
                              v == 0 ? 8 : 10, (k + 2 * f + 3 * v) % 4 == 2 ? 0.3f : 0.0f};
                    s.line = lines[(k + 2 * f + 4 * v) % 7];
                    static const int keys_programs[] = {2, 21, 29, 52};
                    s.keys_program = keys_programs[(k + 3 * f + 2 * v) % 4];
                    s.keys = (2 * k + f + v) % 3 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + f + v) % 2);
                    s.keys_root = (k + 2 * f + v) % 3 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    const int drums = (2 * k + f + v) % 3;  // 0 busy kick, 1 busy toms, 2 both
                    s.busy_kick = drums != 1;
                    s.busy_toms = drums != 0;
                    s.seed = static_cast<std::uint32_t>(31300 + 73 * k + 53 * f + 41 * v);
                    return s;
                },
                33, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the bass alone's settled attacks, low strings heard at their harmonics and soft
// notes building up after a quiet gap (tuned on sets 16 to 32), and run once on the bass alone:
// every GM bass sound 32-39 twice under the four sound fonts, every line the songs play (slapped
// sixteenths and eighths, ghosted and root eighths, syncopated sixteenths, walking, held roots,
// root-fifth(-octave), fretless slides and synth arpeggios), 62-176 BPM, soft and hard, low or
// up to a fifth up; tonics, progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& bass_alone_settled_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::SlapSixteenths, Line::GhostedEighths, Line::Walking,
                                                 Line::SlapEighths,    Line::Syncopated,     Line::RootEighths,
                                                 Line::LongRoots,      Line::RootFifthOctave, Line::FretlessSlides,
                                                 Line::SynthArpeggio,  Line::RootFifth};
                    const int tonic = (k * 7 + f * 3 + v * 5 + 10) % 12;
                    const bool minor = (k + f + 3 * v) % 2 == 0;
                    MixSong s;
                    s.line = lines[(3 * k + 5 * f + 7 * v) % 11];
                    const float bpm = v == 0 ? 62.0f + 4.1f * static_cast<float>((k * 5 + f * 3) % 11)
                                             : 112.0f + 6.4f * static_cast<float>((k * 3 + f * 7) % 11);
                    const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                            s.line == Line::Syncopated;
                    s.song = {std::string("s36") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                              sixteenths ? std::min(bpm, 136.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 1, 4, 5}
                                                                          : std::initializer_list<int>{0, 6, 4, 2}),
                              v == 0 ? 8 : 12, (k + 3 * f + v) % 4 == 2 ? 0.4f : 0.0f};
                    static const int keys_programs[] = {1, 5, 19, 50};
                    s.keys_program = keys_programs[(k + f + v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + 2 * v) % 3);
                    s.keys_root = (2 * k + f + v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 1;
                    s.busy_kick = (k + 3 * f + v) % 4 == 3;
                    s.bass_octave = (k + f + 2 * v) % 3 == 1 ? 7 : (k + f + 2 * v) % 3 == 2 ? 5 : 0;
                    s.bass_velocity = (2 * k + f + v) % 3 == 0 ? 84 : (2 * k + f + v) % 3 == 1 ? 0 : 122;
                    s.seed = static_cast<std::uint32_t>(36100 + 61 * k + 59 * f + 43 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after repeats struck again inside a held note were split where the string's phase breaks
// (tuned on sets 16 to 36), and run once on the bass alone: every GM bass sound 32-39 twice under
// the four sound fonts, lines that repeat a note inside or right after a held one (root and
// ghosted eighths, slapped eighths and sixteenths with ghosts and octave pops, syncopated
// sixteenths) and some that do not (walking, held roots, root-fifth-octave, synth arpeggios,
// fretless slides), 66-172 BPM, soft to hard, low or up to an octave up; tonics, progressions,
// lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& bass_alone_rephased_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::GhostedEighths, Line::SlapSixteenths, Line::RootEighths,
                                                 Line::SlapEighths,    Line::Syncopated,     Line::GhostedEighths,
                                                 Line::Walking,        Line::RootEighths,    Line::SlapSixteenths,
                                                 Line::LongRoots,      Line::SlapEighths,    Line::RootFifthOctave,
                                                 Line::SynthArpeggio,  Line::FretlessSlides};
                    const int tonic = (k * 5 + f * 7 + v * 4 + 1) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 1;
                    MixSong s;
                    s.line = lines[(5 * k + 3 * f + 9 * v) % 14];
                    const float bpm = v == 0 ? 66.0f + 3.7f * static_cast<float>((k * 7 + f * 5) % 9)
                                             : 108.0f + 5.9f * static_cast<float>((k * 5 + f * 3) % 11);
                    const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                            s.line == Line::Syncopated;
                    s.song = {std::string("s60") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                              sixteenths ? std::min(bpm, 138.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 1, 4}
                                                                          : std::initializer_list<int>{0, 5, 2, 6}),
                              v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 1 ? 0.3f : 0.0f};
                    static const int keys_programs[] = {4, 0, 17, 48};
                    s.keys_program = keys_programs[(k + f + 2 * v) % 4];
                    s.keys = static_cast<Keys>((2 * k + f + v) % 3);
                    s.keys_root = (k + 2 * f + v) % 3 == 0 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    s.busy_kick = (k + f + 3 * v) % 4 == 1;
                    const int lift = (k + 2 * f + v) % 4;
                    s.bass_octave = lift == 1 ? 5 : lift == 2 ? 7 : lift == 3 && k % 2 == 0 ? 12 : 0;
                    const int strength = (k + f + 2 * v) % 4;
                    s.bass_velocity = strength == 0 ? 0 : strength == 1 ? 76 : strength == 2 ? 118 : 96;
                    s.seed = static_cast<std::uint32_t>(58300 + 67 * k + 47 * f + 29 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Made after the repeats played short were split where the string is let go and struck again in
// the mix (tuned on sets 16 to 32), and run once: every GM bass sound 32-39 twice under the four
// sound fonts, root eighths, ghosted and slapped eighths, slapped and syncopated sixteenths,
// root-fifth-octave and walking lines and held roots, 70-175 BPM, soft and hard, the keys now
// and then in the bass's range, a busy kick or floor toms under some; key centres,
// progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& short_repeats_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::RootEighths,    Line::GhostedEighths, Line::SlapEighths,
                                                 Line::Syncopated,     Line::RootFifthOctave, Line::SlapSixteenths,
                                                 Line::Walking,        Line::LongRoots};
                    const int tonic = (k * 7 + f * 5 + v * 3 + 2) % 12;
                    const bool minor = (2 * k + f + v) % 2 == 0;
                    MixSong s;
                    s.line = lines[detail::index_of(5 * k + 3 * f + 2 * v + 1, 8)];
                    const float spread = static_cast<float>((k * 5 + f * 3 + v * 7) % 13);
                    const float bpm = v == 0 ? 70.0f + 3.1f * spread : 122.0f + 4.4f * spread;
                    const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                            s.line == Line::Syncopated;
                    s.song = {std::string("s33") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font,
                              sixteenths ? std::min(bpm, 140.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 2, 5, 4}
                                                                          : std::initializer_list<int>{0, 4, 3, 5}),
                              v == 0 ? 10 : 12, (k + 3 * f + v) % 4 == 1 ? 0.35f : 0.0f};
                    static const int keys_programs[] = {1, 5, 19, 48, 27};
                    s.keys_program = keys_programs[detail::index_of(2 * k + f + v, 5)];
                    s.keys = static_cast<Keys>(detail::index_of(k + 2 * f + 2 * v, 3));
                    s.keys_root = (2 * k + f + v) % 4 == 3 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 1;
                    const int drums = (k + 2 * f + 3 * v) % 4;  // 0 plain, 1 busy kick, 2 busy toms, 3 both
                    s.busy_kick = drums == 1 || drums == 3;
                    s.busy_toms = drums >= 2;
                    s.bass_velocity = (k + f + 2 * v) % 3 == 0 ? 90 : (k + f + 2 * v) % 3 == 1 ? 0 : 120;
                    s.seed = static_cast<std::uint32_t>(33700 + 59 * k + 43 * f + 29 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Held out from the joining of repeats where the held string rang on (made after it): every GM
// bass sound 32-39 twice under four fonts, 62-88 and 104-158 BPM, roots held a bar or half a bar
// on half the songs, and root, slapped and ghosted eighths and root-fifth-octave lines, under a
// busy kick, busy floor toms or both, the keys on a piano, an electric piano, an organ, strings or
// brass, a pad on some; seeds, keys and chord loops no other set uses.
inline const std::vector<MixSong>& held_roots_second_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::LongRoots,   Line::RootEighths, Line::LongRoots,
                                                 Line::GhostedEighths, Line::LongRoots, Line::SlapEighths,
                                                 Line::LongRoots,   Line::RootFifthOctave};
                    const int tonic = (k * 7 + f * 5 + v * 3 + 9) % 12;
                    const bool minor = (2 * k + f + v) % 2 == 0;
                    const float bpm = v == 0 ? 62.0f + 2.6f * static_cast<float>((k * 5 + f * 3) % 11)
                                             : 104.0f + 5.4f * static_cast<float>((k * 3 + f * 7) % 11);
                    MixSong s;
                    s.song = {std::string("s34") + (v == 0 ? "a" : "b") + std::to_string(33 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 5, 4}
                                                                          : std::initializer_list<int>{0, 4, 1, 5}),
                              v == 0 ? 8 : 10, (k + f + 2 * v) % 4 == 1 ? 0.4f : 0.0f};
                    s.line = lines[detail::index_of(k + 3 * f + 5 * v, 8)];
                    static const int keys_programs[] = {0, 4, 16, 48, 61};
                    s.keys_program = keys_programs[detail::index_of(k + 2 * f + 3 * v, 5)];
                    s.keys = (k + f + 2 * v) % 3 == 0 ? Keys::OffbeatStabs : static_cast<Keys>(detail::index_of(k + 2 * f + v, 2));
                    s.keys_root = (k + f + v) % 3 == 2 ? 48 : 60;
                    s.pad_program = (k + f + v) % 4 == 3 ? 89 : -1;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                    const int drums = (k + 2 * f + 2 * v) % 3;  // 0 busy kick, 1 busy toms, 2 both
                    s.busy_kick = drums != 1;
                    s.busy_toms = drums != 0;
                    s.seed = static_cast<std::uint32_t>(33900 + 61 * k + 47 * f + 37 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

// Held out from the joining of repeats whose harmonics 3-8 never let go (made after it): every GM
// bass sound 32-39 twice under four fonts, 66-92 and 110-164 BPM, roots held a bar or half a bar
// on half the songs, and root and ghosted eighths, root-fifth-octave and slapped lines, under a
// busy kick, busy floor toms or both, the keys on a harpsichord, a clavinet, a jazz guitar, slow
// strings or a synth brass, a choir or halo pad on some, soft and hard; seeds, keys and chord loops
// no other set uses.
inline const std::vector<MixSong>& held_roots_third_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::LongRoots,      Line::RootEighths, Line::LongRoots,
                                                 Line::RootFifthOctave, Line::LongRoots,  Line::GhostedEighths,
                                                 Line::LongRoots,      Line::SlapEighths};
                    const int tonic = (k * 5 + f * 7 + v * 11 + 4) % 12;
                    const bool minor = (k + 2 * f + v) % 2 == 1;
                    const float bpm = v == 0 ? 66.0f + 2.9f * static_cast<float>((k * 3 + f * 5) % 10)
                                             : 110.0f + 6.1f * static_cast<float>((k * 7 + f * 3) % 10);
                    MixSong s;
                    s.song = {std::string("s70") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 1, 4}
                                                                          : std::initializer_list<int>{0, 2, 5, 3}),
                              v == 0 ? 8 : 10, (k + 3 * f + v) % 4 == 2 ? 0.3f : 0.0f};
                    s.line = lines[(2 * k + f + 3 * v) % 8];
                    static const int keys_programs[] = {6, 7, 26, 49, 62};
                    s.keys_program = keys_programs[(k + f + 2 * v) % 5];
                    s.keys = (k + 2 * f + v) % 3 == 1 ? Keys::OffbeatStabs : static_cast<Keys>((k + f + v) % 2);
                    s.keys_root = (k + 2 * f + v) % 3 == 0 ? 48 : 60;
                    s.pad_program = (k + f + 3 * v) % 4 == 0 ? (v == 0 ? 91 : 94) : -1;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    const int drums = (k + f + 2 * v) % 3;  // 0 busy kick, 1 busy toms, 2 both
                    s.busy_kick = drums != 1;
                    s.busy_toms = drums != 0;
                    s.bass_velocity = (k + f + v) % 3 == 0 ? 88 : (k + f + v) % 3 == 1 ? 0 : 118;
                    s.seed = static_cast<std::uint32_t>(70300 + 53 * k + 67 * f + 31 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
