#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after chords kept strictly to eight tracked beats halved them, for the tempo, grid and
// bar 1 alone: every GM bass sound, 32 to 39, four times under the four sound fonts; two songs
// of each four from 60 to 89 BPM, one from 92 to 179, one a half-time groove (the kick on 1 and
// the snare on 3 alone) from 98 to 174; busy kicks on the "and"s in a third, the keys' stabs on
// the off-beats in half, eighth or sixteenth hats in turn, a pickup of one or two beats in two
// of three, floor toms and pads in some; lines, keys, progressions and seeds no other set uses.
inline const std::vector<MixSong>& rhythm_final_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        4, [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 16 * k + 4 * f + v;
            static const Line lines[] = {Line::RootEighths,  Line::Walking,        Line::SlapSixteenths, Line::RootFifth,
                                         Line::Syncopated,   Line::GhostedEighths, Line::LongRoots,      Line::SynthArpeggio,
                                         Line::SlapEighths,  Line::RootFifthOctave, Line::FretlessSlides, Line::Syncopated,
                                         Line::Walking};
            static const int keys_programs[] = {4, 0, 16, 48, 5, 19, 1, 52, 7, 24, 80, 10, 62};
            static const std::initializer_list<int> progressions[] = {
                {0, 4, 5, 3}, {5, 3, 0, 4}, {1, 4, 0, 0}, {0, 3, 0, 4}, {3, 4, 2, 5}, {0, 5, 1, 4}, {2, 3, 4, 0}};
            const int tonic = (5 * k + 7 * f + 3 * v + 8) % 12;
            const bool minor = (k + 2 * f + v) % 3 == 1;
            const bool half_time = v == 3;
            const float bpm = v < 2    ? 60.0f + static_cast<float>((i * 13 + 7) % 30)
                              : v == 2 ? 92.0f + static_cast<float>((i * 31 + 5) % 88)
                                       : 98.0f + static_cast<float>((i * 23 + 29) % 77);
            const int pickup = (2 * i + k + 1) % 3;
            const char* tag[] = {"s", "t", "f", "h"};
            MixSong s;
            s.song = {"rf" + std::to_string(32 + k) + tag[v] + "-" + font + "-" + std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[(3 * k + 2 * f + 5 * v) % 7]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(7 * k + 3 * f + 5 * v) % 13];
            s.keys_program = keys_programs[(5 * k + 3 * f + 7 * v) % 13];
            s.keys = (k + f + v) % 2 == 1 ? Keys::OffbeatStabs : static_cast<Keys>((k + 2 * f + v / 2) % 2);
            s.keys_root = (2 * k + 3 * f + v) % 5 == 1 ? 48 : 60;
            s.sixteenth_hats = (k + f + v) % 2 == 0;
            s.busy_kick = (k + 2 * f + v) % 3 == 1;
            s.busy_toms = (3 * k + f + 2 * v) % 7 == 5;
            s.pad_program = (k + 3 * f + 2 * v) % 6 == 1 ? 91 : -1;
            s.half_time = half_time;
            s.seed = static_cast<std::uint32_t>(97100 + 41 * k + 19 * f + 7 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
