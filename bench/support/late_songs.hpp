#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made while the fourth round of tempo, beat, note and key rules was being worked out, and seen
// by none of them: every GM bass sound, 32 to 39, twice under each of the four sound fonts; half
// the songs from 60 to 89 BPM, half from 90 to 180; every line, eighth or sixteenth hats, stabs,
// busy kicks or floor toms, pads, lines an octave up, pickups of one or two beats; tonics,
// progressions and seeds no other set uses.
inline const std::vector<MixSong>& late_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_take_program_and_font(
        2, [](int take, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 8 * k + 2 * f + take;
            static const Line lines[] = {Line::Walking,        Line::SlapSixteenths, Line::RootFifth,
                                         Line::GhostedEighths, Line::LongRoots,      Line::SynthArpeggio,
                                         Line::Syncopated,     Line::RootEighths,    Line::FretlessSlides,
                                         Line::SlapEighths,    Line::RootFifthOctave};
            static const int keys_programs[] = {4, 0, 48, 16, 5, 19, 0, 24, 52};
            static const std::initializer_list<int> progressions[] = {
                {3, 0, 4, 5}, {0, 5, 1, 4}, {5, 4, 3, 4}, {0, 3, 4, 3}, {1, 4, 0, 5}, {0, 4, 3, 0}, {5, 3, 4, 0}};
            const int tonic = (7 * k + 5 * f + 4 * take + 1) % 12;
            const bool minor = (k + 3 * f + take) % 2 == 1;
            const float bpm = take == 0 ? 60.0f + static_cast<float>((k * 11 + f * 17 + 3) % 30)
                                        : 90.0f + static_cast<float>((k * 29 + f * 19 + 7) % 91);
            const int pickup = (i % 6 == 2) ? 1 : (i % 6 == 5) ? 2 : 0;
            MixSong s;
            s.song = {"h" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor,
                      mq_bench::detail::progression_of(tonic, minor, progressions[(2 * k + 3 * f + take) % 7]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(5 * k + 3 * f + 2 * take) % 11];
            s.keys_program = keys_programs[(4 * k + f + 2 * take) % 9];
            s.keys = static_cast<Keys>((2 * k + f + take) % 3);
            s.keys_root = (k + 2 * f + take) % 5 == 3 ? 48 : 60;
            s.sixteenth_hats = (k + f + take) % 2 == 0;
            s.busy_kick = (2 * k + f + take) % 5 == 2;
            s.busy_toms = (k + 3 * f + take) % 7 == 4;
            s.pad_program = (k + 2 * f + take) % 6 == 1 ? 89 : -1;
            s.bass_octave = (k + f + 3 * take) % 9 == 5 ? 12 : 0;
            s.seed = static_cast<std::uint32_t>(71000 + 41 * k + 17 * f + 11 * take);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
