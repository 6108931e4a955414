#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the rule on a minor chord's third read at its strikes and run once: minor-heavy
// loops (i-iv-v, i-VI-III-VII, ii-V-i, i-iv-i-V, i-VII-VI-VII) and a few major ones, the
// chords on nylon and steel guitars and pianos, every GM bass sound, 32 to 39, under each of the
// four sound fonts twice (the FM font a quarter of the songs); tonics, tempos and seeds no other
// set uses.
inline const std::vector<MixSong>& minor_chord_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        2, [](int take, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::RootEighths,    Line::LongRoots,  Line::Walking,
                                         Line::RootFifth,      Line::Syncopated, Line::SlapEighths,
                                         Line::FretlessSlides, Line::GhostedEighths, Line::RootFifthOctave,
                                         Line::SynthArpeggio};
            static const int keys_programs[] = {24, 0, 25, 1, 24, 2, 25, 0};
            const int tonic = (5 * k + 7 * f + 3 * take + 4) % 12;
            const int loop = (3 * k + 5 * f + 4 * take + 1) % 7;
            const bool minor = loop < 5;
            std::vector<rendered_song::Chord> chords;
            switch (loop) {
                case 0: chords = {{tonic, true}, {(tonic + 5) % 12, true}, {(tonic + 7) % 12, true}, {tonic, true}}; break;
                case 1: chords = detail::progression_of(tonic, true, {0, 5, 2, 6}); break;
                case 2: chords = {{(tonic + 2) % 12, true}, {(tonic + 7) % 12, false}, {tonic, true}, {tonic, true}}; break;
                case 3: chords = {{tonic, true}, {(tonic + 5) % 12, true}, {tonic, true}, {(tonic + 7) % 12, false}}; break;
                case 4: chords = detail::progression_of(tonic, true, {0, 6, 5, 6}); break;
                case 5: chords = detail::progression_of(tonic, false, {0, 5, 3, 4}); break;
                default: chords = detail::progression_of(tonic, false, {1, 4, 0, 0}); break;
            }
            const float bpm = take == 0 ? 64.0f + static_cast<float>((k * 13 + f * 7 + 5) % 27)
                                        : 97.0f + static_cast<float>((k * 23 + f * 31 + 2) % 79);
            MixSong s;
            s.song = {"y" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, chords, bpm < 90.0f ? 10 : 16, (k + 3 * f + take) % 5 == 1 ? 60.0f / bpm : 0.0f};
            s.line = lines[(3 * k + 2 * f + 7 * take) % 10];
            s.keys_program = keys_programs[(5 * k + 3 * f + take) % 8];
            s.keys = static_cast<Keys>((k + 2 * f + take) % 3);
            s.keys_root = (2 * k + f + take) % 4 == 2 ? 48 : 60;
            s.sixteenth_hats = (k + f + take) % 2 == 1;
            s.busy_kick = (3 * k + f + 2 * take) % 7 == 3;
            s.seed = static_cast<std::uint32_t>(187000 + 67 * k + 31 * f + 13 * take);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
