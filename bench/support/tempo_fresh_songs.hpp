#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the tempo octave stopped reading a bar-long bass figure as a kick, still chroma
// under a kick that takes turns, a bass line's chords without drums and the strikes between the
// beats past 180 as its cues, for the tempo alone: every GM bass sound, 32 to 39, twice under the
// four sound fonts, one song of each pair from 60 to 89 BPM and the other from 91 to 180, eighth
// or sixteenth hats in turn, off-beat stabs in a third, a busy kick or busy floor toms in some, a
// pad in some, a pickup of one or two beats in some; keys, progressions and seeds no other set
// uses.
inline const std::vector<MixSong>& tempo_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto half = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    const int i = 8 * k + 2 * f + v;
                    static const Line lines[] = {Line::GhostedEighths, Line::Walking,        Line::SlapSixteenths,
                                                 Line::RootFifth,      Line::LongRoots,      Line::SynthArpeggio,
                                                 Line::RootEighths,    Line::FretlessSlides, Line::Syncopated,
                                                 Line::SlapEighths,    Line::RootFifthOctave};
                    static const int keys_programs[] = {0, 5, 17, 49, 4, 24, 88, 1, 19, 52};
                    static const std::initializer_list<int> progressions[] = {
                        {0, 4, 5, 3}, {5, 3, 0, 4}, {0, 3, 0, 4}, {0, 5, 1, 4}, {3, 4, 0, 0}, {0, 2, 3, 4}};
                    const int tonic = (5 * k + 7 * f + 3 * v + 2) % 12;
                    const bool minor = (k + f + v) % 3 != 1;
                    const float bpm = v == 0 ? 60.0f + static_cast<float>((i * 13 + 7) % 30)
                                             : 91.0f + static_cast<float>((i * 23 + 5) % 90);
                    const int pickup = i % 5 == 3 ? 1 : i % 9 == 4 ? 2 : 0;
                    MixSong s;
                    s.song = {"t" + std::to_string(32 + k) + (v == 0 ? "s" : "f") + "-" + font + "-" +
                                  std::to_string(static_cast<int>(bpm)),
                              bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[(k + 2 * f + v) % 6]),
                              bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
                    s.line = lines[(3 * k + f + 5 * v) % 11];
                    s.keys_program = keys_programs[(k + 3 * f + v) % 10];
                    s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
                    s.keys_root = (k + f + v) % 5 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + f + v) % 2 == 0;
                    s.busy_kick = (k + 3 * f + v) % 4 == 1;
                    s.busy_toms = (2 * k + f + v) % 6 == 5;
                    s.pad_program = (k + f + 2 * v) % 5 == 4 ? 91 : -1;
                    s.seed = static_cast<std::uint32_t>(53000 + 37 * k + 11 * f + 5 * v);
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
