#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after bar 1 stopped following a low band that tilts the beats the other way from the top
// band, for the tempo, grid and bar 1 alone: every GM bass sound, 32 to 39, twice under the four
// sound fonts, one song of each pair from 60 to 89 BPM and the other from 93 to 177; syncopated,
// walking and ghosted lines in most, the keys' stabs on the off-beats in half, a pickup of one or
// two beats in two of three, busy kicks in a third, floor toms in some, a pad in some, eighth or
// sixteenth hats in turn; keys, progressions and seeds no other set uses.
inline const std::vector<MixSong>& downbeat_last_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto half = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    const int i = 8 * k + 2 * f + v;
                    static const Line lines[] = {Line::Syncopated,     Line::Walking,       Line::GhostedEighths,
                                                 Line::Syncopated,     Line::SlapEighths,   Line::RootFifth,
                                                 Line::Syncopated,     Line::LongRoots,     Line::Walking,
                                                 Line::SlapSixteenths, Line::SynthArpeggio, Line::RootFifthOctave};
                    static const int keys_programs[] = {1, 5, 17, 48, 8, 25, 80, 7, 19, 60};
                    static const std::initializer_list<int> progressions[] = {
                        {0, 4, 5, 3}, {5, 3, 0, 4}, {0, 5, 3, 4}, {3, 4, 0, 0}, {1, 4, 0, 0}, {0, 3, 5, 4}};
                    const int tonic = (5 * k + 7 * f + 3 * v + 2) % 12;
                    const bool minor = (k + f + 2 * v) % 3 == 1;
                    const float bpm = v == 0 ? 60.0f + static_cast<float>((i * 13 + 7) % 30)
                                             : 93.0f + static_cast<float>((i * 31 + 5) % 85);
                    const int pickup = i % 3;
                    MixSong s;
                    s.song = {"d" + std::to_string(32 + k) + (v == 0 ? "s" : "f") + "-" + font + "-" +
                                  std::to_string(static_cast<int>(bpm)),
                              bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[(3 * k + f + 2 * v) % 6]),
                              bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
                    s.line = lines[(7 * k + 5 * f + 3 * v) % 12];
                    s.keys_program = keys_programs[(7 * k + 3 * f + v) % 10];
                    s.keys = (k + f + v) % 2 == 1 ? Keys::OffbeatStabs : static_cast<Keys>((k + 2 * f + v) % 2);
                    s.keys_root = (2 * k + f + v) % 5 == 1 ? 48 : 60;
                    s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
                    s.busy_kick = (k + 2 * f + v) % 3 == 1;
                    s.busy_toms = (3 * k + f + 2 * v) % 7 == 4;
                    s.pad_program = (k + 3 * f + v) % 6 == 2 ? 91 : -1;
                    s.seed = static_cast<std::uint32_t>(91300 + 43 * k + 17 * f + 5 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), half.begin(), half.end());
        }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
