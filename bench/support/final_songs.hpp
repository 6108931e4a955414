#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the second round of note, tempo-octave and chord rules and run once: every GM bass
// sound, 32 to 39, under the four sound fonts, half the songs from 61 to 89 BPM and half from 93
// to 178, eighth or sixteenth hats, busy kicks or floor toms under some, a pad in some, one or two
// beats before bar 1 in some; keys sounds, progressions, tonics and seeds no other set uses.
inline const std::vector<MixSong>& final_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_program_and_font(
        [](int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 4 * k + f;
            static const Line lines[] = {Line::Walking,      Line::RootFifthOctave, Line::SynthArpeggio, Line::Syncopated,
                                         Line::SlapSixteenths, Line::LongRoots,   Line::GhostedEighths, Line::RootEighths,
                                         Line::FretlessSlides, Line::RootFifth,   Line::SlapEighths};
            static const int keys_programs[] = {1, 6, 18, 50, 26, 29, 11, 21, 2};
            static const std::initializer_list<int> progressions[] = {
                {0, 3, 5, 4}, {0, 5, 2, 4}, {5, 4, 3, 4}, {0, 4, 3, 3}, {0, 2, 5, 4}};
            const int tonic = (7 * k + 5 * f + 4) % 12;
            const bool minor = (k + 3 * f) % 3 != 0;
            const float bpm = i % 2 == 1 ? 61.0f + static_cast<float>((i * 11) % 29) : 93.0f + static_cast<float>((i * 17) % 86);
            const int pickup = i % 7 == 2 ? 1 : i % 7 == 5 ? 2 : 0;
            MixSong s;
            s.song = {"f" + std::to_string(32 + k) + "-" + font + "-" + std::to_string(static_cast<int>(bpm)), bpm, tonic,
                      minor, mq_bench::detail::progression_of(tonic, minor, progressions[(2 * k + f) % 5]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(2 * k + 5 * f) % 11];
            s.keys_program = keys_programs[(k + 4 * f) % 9];
            s.keys = static_cast<Keys>((2 * k + f + 1) % 3);
            s.keys_root = (k + 2 * f) % 5 == 3 ? 48 : 60;
            s.sixteenth_hats = (k + 3 * f) % 2 == 1;
            s.busy_kick = (k + f) % 5 == 2;
            s.busy_toms = (k + f) % 7 == 4;
            s.pad_program = (2 * k + f) % 6 == 1 ? 89 : -1;
            s.seed = static_cast<std::uint32_t>(41000 + 43 * k + 19 * f);
            return s;
        },
        32, 4);
    return songs;
}

}  // namespace mq_bench
