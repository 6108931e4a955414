#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after this round's note, tempo-octave and grid rules and run once: every GM bass sound,
// 32 to 39, under the four sound fonts, half the songs from 60 to 89 BPM and half from 92 to 179,
// eighth or sixteenth hats, off-beat stabs in a third, a busy kick in a quarter, one or two
// beats of silence before bar 1 in some; keys, progressions and seeds no other set uses.
inline const std::vector<MixSong>& closing_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_program_and_font(
        [](int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 4 * k + f;
            static const Line lines[] = {Line::Syncopated, Line::RootEighths, Line::Walking,     Line::RootFifth,
                                         Line::LongRoots,  Line::SlapEighths, Line::RootFifthOctave, Line::GhostedEighths};
            static const int keys_programs[] = {0, 4, 16, 48, 25, 27, 5, 19};
            static const std::initializer_list<int> progressions[] = {{0, 5, 3, 4}, {0, 3, 4, 0}, {0, 4, 5, 3}, {5, 3, 0, 4}};
            const int tonic = (5 * k + 7 * f + 2) % 12;
            const bool minor = (k + f) % 2 == 1;
            const float bpm = i % 2 == 0 ? 60.0f + static_cast<float>((i * 7) % 30) : 92.0f + static_cast<float>((i * 13) % 88);
            const int pickup = i % 5 == 1 ? 1 : i % 5 == 3 ? 2 : 0;
            MixSong s;
            s.song = {"z" + std::to_string(32 + k) + "-" + font + "-" + std::to_string(static_cast<int>(bpm)), bpm, tonic,
                      minor, mq_bench::detail::progression_of(tonic, minor, progressions[(k + 3 * f) % 4]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(k + 3 * f) % 8];
            s.keys_program = keys_programs[(3 * k + f) % 8];
            s.keys = static_cast<Keys>((k + 2 * f) % 3);
            s.keys_root = (k + f) % 4 == 2 ? 48 : 60;
            s.sixteenth_hats = (k + f) % 2 == 0;
            s.busy_kick = (k + 2 * f) % 4 == 1;
            s.seed = static_cast<std::uint32_t>(31000 + 37 * k + 11 * f);
            return s;
        },
        32, 4);
    return songs;
}

}  // namespace mq_bench
