#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the third round of tempo, note and chord rules and run once: every GM bass sound,
// 32 to 39, twice under each of the four sound fonts; half the songs from 60 to 89 BPM, half from
// 90 to 180; eighth or sixteenth hats, off-beat stabs, busy kicks or floor toms under some, a pad
// in some, one or two beats before bar 1 in some; tonics, progressions and seeds no other set uses.
inline const std::vector<MixSong>& last_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_take_program_and_font(
        2, [](int take, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 8 * k + 2 * f + take;
            static const Line lines[] = {Line::RootEighths,   Line::Syncopated, Line::LongRoots,
                                         Line::Walking,       Line::SlapEighths, Line::RootFifth,
                                         Line::GhostedEighths, Line::SynthArpeggio, Line::RootFifthOctave,
                                         Line::SlapSixteenths, Line::FretlessSlides};
            static const int keys_programs[] = {0, 4, 16, 48, 19, 5, 24, 52, 7};
            static const std::initializer_list<int> progressions[] = {
                {0, 4, 5, 3}, {5, 3, 0, 4}, {0, 2, 5, 4}, {0, 5, 3, 4}, {1, 4, 0, 0}, {0, 3, 0, 4}};
            const int tonic = (5 * k + 7 * f + 3 * take + 2) % 12;
            const bool minor = (k + f + take) % 2 == 0;
            const float bpm = take == 0 ? 60.0f + static_cast<float>((k * 13 + f * 7) % 30)
                                        : 90.0f + static_cast<float>((k * 23 + f * 31) % 91);
            const int pickup = (i % 5 == 1) ? 1 : (i % 5 == 3) ? 2 : 0;
            MixSong s;
            s.song = {"g" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor,
                      mq_bench::detail::progression_of(tonic, minor, progressions[(3 * k + f + take) % 6]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(3 * k + 2 * f + 5 * take) % 11];
            s.keys_program = keys_programs[(2 * k + 3 * f + take) % 9];
            s.keys = static_cast<Keys>((k + 2 * f + take) % 3);
            s.keys_root = (k + f + take) % 4 == 2 ? 48 : 60;
            s.sixteenth_hats = (k + f + take) % 2 == 1;
            s.busy_kick = (k + 2 * f + take) % 5 == 1;
            s.busy_toms = (2 * k + f + take) % 7 == 3;
            s.pad_program = (k + f + 2 * take) % 6 == 4 ? 89 : -1;
            s.seed = static_cast<std::uint32_t>(52000 + 37 * k + 13 * f + 7 * take);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
