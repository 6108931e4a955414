#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made while the fifth round of tempo, beat, note and chord rules was being worked out, and seen
// by none of them: every GM bass sound, 32 to 39, twice under each of the four sound fonts; half
// the songs from 60 to 89 BPM, half from 90 to 180; every line, eighth or sixteenth hats, stabs,
// busy kicks or floor toms, pads, lines an octave up, pickups of one or two beats; tonics,
// progressions and seeds no other set uses.
inline const std::vector<MixSong>& later_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_take_program_and_font(
        2, [](int take, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 8 * k + 2 * f + take;
            static const Line lines[] = {Line::RootFifthOctave, Line::Syncopated,   Line::GhostedEighths,
                                         Line::Walking,         Line::SlapEighths,  Line::LongRoots,
                                         Line::RootEighths,     Line::FretlessSlides, Line::SlapSixteenths,
                                         Line::RootFifth,       Line::SynthArpeggio};
            static const int keys_programs[] = {0, 16, 4, 48, 24, 5, 0, 19, 52};
            static const std::initializer_list<int> progressions[] = {
                {0, 4, 5, 3}, {0, 5, 3, 4}, {0, 3, 0, 4}, {3, 4, 0, 0}, {0, 2, 3, 4}, {1, 4, 0, 0}, {5, 3, 0, 4}};
            const int tonic = (5 * k + 7 * f + 3 * take + 4) % 12;
            const bool minor = (2 * k + f + take) % 2 == 1;
            const float bpm = take == 0 ? 60.0f + static_cast<float>((k * 13 + f * 7 + 5) % 30)
                                        : 90.0f + static_cast<float>((k * 37 + f * 23 + 11) % 91);
            const int pickup = (i % 5 == 1) ? 1 : (i % 7 == 3) ? 2 : 0;
            MixSong s;
            s.song = {"i" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor,
                      mq_bench::detail::progression_of(tonic, minor, progressions[(3 * k + 2 * f + take) % 7]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(7 * k + 2 * f + 3 * take) % 11];
            s.keys_program = keys_programs[(2 * k + 3 * f + take) % 9];
            s.keys = static_cast<Keys>((k + 2 * f + 2 * take) % 3);
            s.keys_root = (2 * k + f + take) % 5 == 1 ? 48 : 60;
            s.sixteenth_hats = (k + 2 * f + take) % 2 == 1;
            s.busy_kick = (k + 2 * f + 3 * take) % 5 == 3;
            s.busy_toms = (2 * k + f + take) % 7 == 2;
            s.pad_program = (2 * k + f + take) % 6 == 4 ? 89 : -1;
            s.bass_octave = (2 * k + f + take) % 9 == 7 ? 12 : 0;
            s.seed = static_cast<std::uint32_t>(117000 + 43 * k + 29 * f + 13 * take);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
