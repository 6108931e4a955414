#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the round of chord rules on held chords fading over a bright bass and run once:
// every GM bass sound, 32 to 39, under each of the four sound fonts, half of them twice; major
// and minor, sevenths in the keys of half the songs, chords changing every half bar in a third,
// pianos, electric and FM pianos, drawbar, percussive and rock organs, strings and guitars over
// every line; tonics, progressions, tempos and seeds no other set uses.
inline const std::vector<MixSong>& chord_fresh_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_program_and_font_and_a_half(
                [](int take, int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::RootFifth,      Line::Walking,        Line::SlapEighths,
                                                 Line::LongRoots,      Line::GhostedEighths, Line::FretlessSlides,
                                                 Line::RootEighths,    Line::SynthArpeggio,  Line::Syncopated,
                                                 Line::RootFifthOctave, Line::SlapSixteenths};
                    static const int keys_programs[] = {5, 16, 0, 17, 4, 18, 48, 19, 27, 2, 5};
                    static const std::initializer_list<int> progressions[] = {
                        {0, 2, 3, 4}, {0, 3, 1, 4}, {5, 1, 4, 0}, {0, 4, 1, 3}, {3, 4, 2, 5}, {0, 6, 3, 4}, {1, 4, 0, 3}};
                    // The seventh each degree takes in the key: major I and IV major sevenths; minor
                    // III and VI major sevenths, the rest minor sevenths (V7 in both).
                    static const int major_sevenths[] = {11, 10, 10, 11, 10, 10, 10};
                    static const int minor_sevenths[] = {10, 10, 11, 10, 10, 11, 10};
                    const int tonic = (5 * k + 11 * f + 7 * take + 4) % 12;
                    const bool minor = (2 * k + f + take) % 2 == 1;
                    const float bpm = take == 0 ? 61.0f + static_cast<float>((k * 17 + f * 23 + 5) % 29)
                                                : 93.0f + static_cast<float>((k * 31 + f * 13 + 11) % 83);
                    const int p = (3 * k + 2 * f + take) % 7;
                    const bool half_bars = (k + 2 * f + take) % 3 == 0;
                    MixSong s;
                    s.song = {"c" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                                  std::to_string(static_cast<int>(bpm)),
                              bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[p]),
                              bpm < 90.0f ? 10 : 16, (k + f) % 5 == 3 ? 60.0f / bpm : 0.0f};
                    if ((take == 0 ? k + f : k) % 2 == 0)
                        for (const int d : progressions[p]) s.sevenths.push_back((minor ? minor_sevenths : major_sevenths)[d]);
                    s.half_bar_changes = half_bars;
                    s.line = lines[(3 * k + 5 * f + 2 * take) % 11];
                    s.keys_program = keys_programs[(2 * k + 3 * f + 5 * take) % 11];
                    s.keys = static_cast<Keys>((k + f + 2 * take) % 3);
                    s.keys_root = (k + 3 * f + take) % 5 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + take) % 2 == 1;
                    s.busy_kick = (3 * k + f + take) % 6 == 2;
                    s.pad_program = (k + f + take) % 7 == 5 ? 89 : -1;
                    s.seed = static_cast<std::uint32_t>(104000 + 59 * k + 23 * f + 13 * take);
                    return s;
                });
    return songs;
}

}  // namespace mq_bench
