#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the snare's band half-way moved grooves tracked on the "and", for the tempo, grid
// and bar 1 alone: every GM bass sound, 32 to 39, four times under the four sound fonts; two
// songs of each four from 60 to 89 BPM, one from 95 to 178, one a half-time groove (the kick on 1
// and the snare on 3 alone) from 100 to 176; busy kicks on the "and"s in a third, the keys'
// stabs on the off-beats in half, eighth or sixteenth hats in turn, a pickup of one or two beats
// in two of three, floor toms and pads in some; lines, keys, progressions and seeds no other set
// uses.
inline const std::vector<MixSong>& rhythm_last_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        4, [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 16 * k + 4 * f + v;
            static const Line lines[] = {Line::GhostedEighths, Line::RootFifth,      Line::Syncopated,
                                         Line::SynthArpeggio,  Line::Walking,        Line::RootEighths,
                                         Line::SlapEighths,    Line::RootFifthOctave, Line::Syncopated,
                                         Line::LongRoots,      Line::SlapSixteenths, Line::Walking};
            static const int keys_programs[] = {2, 6, 18, 49, 11, 26, 81, 3, 20, 61, 0};
            static const std::initializer_list<int> progressions[] = {
                {2, 5, 1, 4}, {0, 1, 3, 4}, {5, 2, 4, 0}, {3, 0, 4, 5}, {0, 2, 3, 4}, {1, 3, 4, 0}};
            const int tonic = (7 * k + 5 * f + 11 * v + 3) % 12;
            const bool minor = (2 * k + f + v) % 3 == 0;
            const bool half_time = v == 3;
            const float bpm = v < 2    ? 60.0f + static_cast<float>((i * 17 + 3) % 30)
                              : v == 2 ? 95.0f + static_cast<float>((i * 29 + 13) % 84)
                                       : 100.0f + static_cast<float>((i * 37 + 19) % 77);
            const int pickup = (i + k) % 3;
            const char* tag[] = {"s", "t", "f", "h"};
            MixSong s;
            s.song = {"rl" + std::to_string(32 + k) + tag[v] + "-" + font + "-" + std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[(5 * k + f + 3 * v) % 6]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(5 * k + 7 * f + 2 * v) % 12];
            s.keys_program = keys_programs[(3 * k + 7 * f + 2 * v) % 11];
            s.keys = (k + f + v) % 2 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + f + v / 2) % 2);
            s.keys_root = (3 * k + f + v) % 5 == 2 ? 48 : 60;
            s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
            s.busy_kick = (2 * k + f + v) % 3 == 0;
            s.busy_toms = (k + 3 * f + v) % 7 == 3;
            s.pad_program = (2 * k + f + 3 * v) % 6 == 4 ? 89 : -1;
            s.half_time = half_time;
            s.seed = static_cast<std::uint32_t>(64700 + 41 * k + 19 * f + 7 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
