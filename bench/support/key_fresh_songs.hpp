#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the rule that shows the key of a minor loop whose chords centre on its dominant,
// and run once (the rule was then narrowed to its dominant after two of its major ii-V-I loops
// read their ii's minor key instead of no key): every GM bass sound, 32 to 39, under each of the four sound fonts; minor and
// major loops, ii-V-i among them in both modes, half from 60 to 89 BPM and half from 90 to 175;
// tonics, progressions and seeds no other set uses.
inline const std::vector<MixSong>& key_fresh_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_program_and_font(
        [](int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::RootFifth,   Line::LongRoots,      Line::Walking,
                                         Line::RootEighths, Line::Syncopated,     Line::RootFifthOctave,
                                         Line::SlapEighths, Line::FretlessSlides, Line::GhostedEighths};
            static const int keys_programs[] = {4, 0, 48, 16, 5, 19, 24};
            static const std::initializer_list<int> minor_loops[] = {{1, 4, 0, 0}, {0, 3, 4, 0}, {0, 5, 6, 0}, {3, 4, 0, 5}};
            static const std::initializer_list<int> major_loops[] = {{1, 4, 0, 0}, {0, 5, 1, 4}, {0, 3, 4, 3}, {3, 4, 0, 0}};
            const bool minor = (k + f) % 2 == 1;
            const bool slow = (k / 2 + f) % 2 == 0;
            const int tonic = (7 * k + 5 * f + 4) % 12;
            const float bpm = slow ? 61.0f + static_cast<float>((k * 11 + f * 17) % 29)
                                   : 92.0f + static_cast<float>((k * 19 + f * 29) % 84);
            const auto& loop = minor ? minor_loops[(k + 3 * f) % 4] : major_loops[(2 * k + f) % 4];
            MixSong s;
            s.song = {"kf" + std::to_string(32 + k) + (slow ? "s" : "f") + (minor ? "m" : "M") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, mq_bench::detail::progression_of(tonic, minor, loop), slow ? 10 : 16,
                      (k + f) % 4 == 3 ? 60.0f / bpm : 0.0f};
            s.line = lines[(2 * k + 3 * f) % 9];
            s.keys_program = keys_programs[(k + 2 * f) % 7];
            s.keys = static_cast<Keys>((2 * k + f) % 3);
            s.keys_root = (k + 3 * f) % 5 == 2 ? 48 : 60;
            s.sixteenth_hats = (k + f) % 3 == 1;
            s.busy_kick = (k + 3 * f) % 6 == 2;
            s.pad_program = (2 * k + f) % 5 == 3 ? 89 : -1;
            s.seed = static_cast<std::uint32_t>(61000 + 41 * k + 17 * f);
            return s;
        },
        32, 4);
    return songs;
}

// Made after that narrowing and run once: the same kinds of song with other loops (ii-V-i and
// ii-V-I again, i-VII-VI-V, i-iv-ii-V, vi-ii-V-I), tonics, tempi and seeds.
inline const std::vector<MixSong>& second_key_fresh_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_program_and_font(
        [](int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::Syncopated,  Line::RootFifthOctave, Line::LongRoots,
                                         Line::SlapSixteenths, Line::RootFifth,  Line::Walking,
                                         Line::SynthArpeggio, Line::RootEighths, Line::GhostedEighths};
            static const int keys_programs[] = {0, 16, 4, 48, 19, 24, 5};
            static const std::initializer_list<int> minor_loops[] = {{1, 4, 0, 0}, {0, 6, 5, 4}, {0, 3, 1, 4}, {5, 1, 4, 0}};
            static const std::initializer_list<int> major_loops[] = {{1, 4, 0, 0}, {0, 4, 5, 3}, {0, 1, 4, 0}, {5, 1, 4, 0}};
            const bool minor = (k + f) % 2 == 0;
            const bool slow = (k / 2 + f) % 2 == 1;
            const int tonic = (5 * k + 7 * f + 9) % 12;
            const float bpm = slow ? 63.0f + static_cast<float>((k * 7 + f * 13) % 26)
                                   : 95.0f + static_cast<float>((k * 31 + f * 23) % 80);
            const auto& loop = minor ? minor_loops[(3 * k + f) % 4] : major_loops[(k + 2 * f) % 4];
            MixSong s;
            s.song = {"kg" + std::to_string(32 + k) + (slow ? "s" : "f") + (minor ? "m" : "M") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, mq_bench::detail::progression_of(tonic, minor, loop), slow ? 10 : 16,
                      (k + 2 * f) % 4 == 1 ? 60.0f / bpm : 0.0f};
            s.line = lines[(3 * k + 2 * f) % 9];
            s.keys_program = keys_programs[(2 * k + f) % 7];
            s.keys = static_cast<Keys>((k + 2 * f) % 3);
            s.keys_root = (2 * k + f) % 5 == 1 ? 48 : 60;
            s.sixteenth_hats = (k + 2 * f) % 3 == 0;
            s.busy_kick = (2 * k + f) % 6 == 1;
            s.busy_toms = (k + 3 * f) % 7 == 4;
            s.pad_program = (k + 3 * f) % 5 == 2 ? 89 : -1;
            s.seed = static_cast<std::uint32_t>(63000 + 43 * k + 19 * f);
            return s;
        },
        32, 4);
    return songs;
}

// Made after the rules that show a key whose major dominant resolves onto its tonic chord though
// its tones fit no key profile well and rest a song opening with a ii-V-I on its I, and run once
// (tuned on since: a passing chord inside that ii-V-I): every GM bass sound, 32 to 39, twice under
// each of the four fonts (64 songs), major and minor; loops that open on vi (vi-IV-I-V, vi-ii-V-I,
// vi-V-IV-V) or on VI, ii-V-I and ii-V-i in both modes, half from 60 to 89 BPM and half from 90
// to 176, pads, busy kicks, sixteenth hats and pickups in some; tonics and seeds no other set uses.
inline const std::vector<MixSong>& third_key_fresh_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_take_program_and_font(
        2, [](int take, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::Walking,        Line::RootFifthOctave, Line::SlapEighths,
                                         Line::LongRoots,      Line::GhostedEighths,  Line::Syncopated,
                                         Line::SynthArpeggio,  Line::RootEighths,     Line::FretlessSlides,
                                         Line::SlapSixteenths, Line::RootFifth};
            static const int keys_programs[] = {5, 0, 24, 16, 4, 48, 19, 1, 52};
            static const std::initializer_list<int> major_loops[] = {
                {5, 3, 0, 4}, {5, 1, 4, 0}, {1, 4, 0, 0}, {5, 4, 3, 4}, {1, 4, 0, 5}, {0, 5, 1, 4}};
            static const std::initializer_list<int> minor_loops[] = {
                {5, 6, 0, 0}, {1, 4, 0, 3}, {0, 6, 5, 4}, {1, 4, 0, 0}, {5, 3, 0, 4}, {0, 3, 4, 0}};
            const bool minor = (k + 3 * f + take) % 2 == 1;
            const bool slow = (k + f + take) % 2 == 0;
            const int tonic = (7 * k + 11 * f + 5 * take + 3) % 12;
            const float bpm = slow ? 60.0f + static_cast<float>((k * 17 + f * 11 + take * 5) % 30)
                                   : 90.0f + static_cast<float>((k * 29 + f * 13 + take * 41) % 87);
            const auto& loop = minor ? minor_loops[(k + 2 * f + take) % 6] : major_loops[(2 * k + f + 3 * take) % 6];
            const int i = 8 * k + 2 * f + take;
            const int pickup = i % 7 == 3 ? 1 : i % 7 == 6 ? 2 : 0;
            MixSong s;
            s.song = {"kh" + std::to_string(32 + k) + (slow ? "s" : "f") + (minor ? "m" : "M") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, mq_bench::detail::progression_of(tonic, minor, loop), slow ? 10 : 16,
                      static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(3 * k + f + 4 * take) % 11];
            s.keys_program = keys_programs[(k + 4 * f + 2 * take) % 9];
            s.keys = static_cast<Keys>((k + f + 2 * take) % 3);
            s.keys_root = (2 * k + f + take) % 5 == 4 ? 48 : 60;
            s.sixteenth_hats = (k + 2 * f + take) % 3 == 2;
            s.busy_kick = (3 * k + f + take) % 6 == 5;
            s.busy_toms = (k + 2 * f + 3 * take) % 7 == 6;
            s.pad_program = (k + f + take) % 5 == 1 ? 89 : -1;
            s.seed = static_cast<std::uint32_t>(91000 + 47 * k + 23 * f + 11 * take);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
