#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the rule on chords rung down over a walking line and run once: every GM bass
// sound, 32 to 39, under each of the four sound fonts, half of them twice; loops a player meets
// most (ii-V-I, I-IV-V, I-V-vi-IV, the minor i-iv-v with its minor v, i-VI-III-VII, ii-V-i)
// on nylon and steel guitars, drawbar, percussive and church organs, strings and electric
// pianos over every line; half the songs from 62 to 89 BPM; tonics, tempos and seeds no other
// set uses.
inline const std::vector<MixSong>& chord_final_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_program_and_font_and_a_half(
                [](int take, int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    static const Line lines[] = {Line::Walking,       Line::RootEighths,    Line::SlapSixteenths,
                                                 Line::FretlessSlides, Line::RootFifth,     Line::Syncopated,
                                                 Line::LongRoots,     Line::SynthArpeggio,  Line::GhostedEighths,
                                                 Line::SlapEighths,   Line::RootFifthOctave};
                    static const int keys_programs[] = {24, 16, 4, 48, 17, 25, 19, 5, 24, 49, 16};
                    const int tonic = (7 * k + 5 * f + 11 * take + 2) % 12;
                    const int loop = (5 * k + 3 * f + 2 * take) % 6;
                    // Major loops: ii-V-I-I, I-IV-V-I, I-V-vi-IV; minor: i-iv-v-i (the natural
                    // minor v), i-VI-III-VII, ii-V-i-i.
                    const bool minor = loop >= 3;
                    std::vector<rendered_song::Chord> chords;
                    switch (loop) {
                        case 0: chords = detail::progression_of(tonic, false, {1, 4, 0, 0}); break;
                        case 1: chords = detail::progression_of(tonic, false, {0, 3, 4, 0}); break;
                        case 2: chords = detail::progression_of(tonic, false, {0, 4, 5, 3}); break;
                        case 3: chords = {{tonic, true}, {(tonic + 5) % 12, true}, {(tonic + 7) % 12, true}, {tonic, true}}; break;
                        case 4: chords = detail::progression_of(tonic, true, {0, 5, 2, 6}); break;
                        default: chords = detail::progression_of(tonic, true, {1, 4, 0, 0}); break;
                    }
                    const float bpm = take == 0 ? 62.0f + static_cast<float>((k * 11 + f * 19 + 3) % 28)
                                                : 95.0f + static_cast<float>((k * 29 + f * 17 + 7) % 81);
                    MixSong s;
                    s.song = {"w" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                                  std::to_string(static_cast<int>(bpm)),
                              bpm, tonic, minor, chords, bpm < 90.0f ? 10 : 16, (k + 2 * f) % 5 == 2 ? 60.0f / bpm : 0.0f};
                    s.line = lines[(4 * k + 3 * f + 5 * take) % 11];
                    s.keys_program = keys_programs[(3 * k + 2 * f + 7 * take) % 11];
                    s.keys = static_cast<Keys>((2 * k + f + take) % 3);
                    s.keys_root = (k + 2 * f + take) % 4 == 3 ? 48 : 60;
                    s.sixteenth_hats = (k + f + take) % 2 == 0;
                    s.busy_kick = (2 * k + 3 * f + take) % 7 == 4;
                    s.pad_program = (3 * k + f + take) % 8 == 6 ? 89 : -1;
                    s.seed = static_cast<std::uint32_t>(151000 + 61 * k + 29 * f + 17 * take);
                    return s;
                },
                true);
    return songs;
}

}  // namespace mq_bench
