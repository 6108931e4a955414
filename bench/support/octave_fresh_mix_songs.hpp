#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after hats struck once a tracked beat joined the tempo octave's cues, for the tempo alone:
// every GM bass sound, 32 to 39, under the four sound fonts, half the songs from 60 to 89 BPM and
// half from 95 to 178, eighth or sixteenth hats in turn, off-beat stabs in a third, a busy kick in
// a quarter, a pickup of one or two beats in some; keys, progressions and seeds no other set uses.
inline const std::vector<MixSong>& octave_fresh_mix_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_program_and_font(
        [](int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 4 * k + f;
            static const Line lines[] = {Line::RootEighths, Line::Syncopated, Line::RootFifth, Line::Walking,
                                         Line::GhostedEighths, Line::LongRoots, Line::RootFifthOctave, Line::SlapEighths};
            static const int keys_programs[] = {4, 0, 48, 16, 5, 25, 19, 27};
            static const std::initializer_list<int> progressions[] = {{0, 3, 4, 0}, {5, 3, 0, 4}, {0, 5, 3, 4}, {0, 4, 5, 3}};
            const int tonic = (7 * k + 5 * f + 4) % 12;
            const bool minor = (k + 2 * f) % 3 == 1;
            const float bpm = i % 2 == 1 ? 60.0f + static_cast<float>((i * 11) % 30) : 95.0f + static_cast<float>((i * 17) % 84);
            const int pickup = i % 6 == 2 ? 1 : i % 6 == 5 ? 2 : 0;
            MixSong s;
            s.song = {"q" + std::to_string(32 + k) + "-" + font + "-" + std::to_string(static_cast<int>(bpm)), bpm, tonic,
                      minor, detail::progression_of(tonic, minor, progressions[(k + f) % 4]), bpm < 90.0f ? 10 : 16,
                      static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(k + 2 * f) % 8];
            s.keys_program = keys_programs[(2 * k + f) % 8];
            s.keys = static_cast<Keys>((k + f) % 3);
            s.keys_root = (k + f) % 4 == 1 ? 48 : 60;
            s.sixteenth_hats = (k + f) % 2 == 1;
            s.busy_kick = (2 * k + f) % 4 == 3;
            s.seed = static_cast<std::uint32_t>(47000 + 29 * k + 13 * f);
            return s;
        },
        32, 4);
    return songs;
}

}  // namespace mq_bench
