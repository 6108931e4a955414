#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the snare's band once in four tracked beats halved slow songs read twice as fast,
// for the tempo and grid alone: every GM bass sound, 32 to 39, four times under the four sound
// fonts, two songs of each four from 60 to 89 BPM and two from 95 to 178; sixteenth hats
// in half, busy kicks in half, off-beat stabs in a third, floor toms and a pad in some, a pickup
// in some; tonics, progressions and seeds no other set uses.
inline const std::vector<MixSong>& octave_last_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        4, [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 16 * k + 4 * f + v;
            static const Line lines[] = {Line::RootEighths,  Line::SlapSixteenths, Line::Walking,
                                         Line::Syncopated,   Line::GhostedEighths, Line::RootFifth,
                                         Line::SynthArpeggio, Line::LongRoots,     Line::SlapEighths,
                                         Line::RootFifthOctave, Line::FretlessSlides};
            static const int keys_programs[] = {4, 0, 19, 48, 5, 24, 16, 52, 2, 81, 7};
            static const std::initializer_list<int> progressions[] = {
                {0, 5, 3, 4}, {3, 4, 0, 0}, {0, 1, 4, 0}, {5, 3, 4, 0}, {0, 4, 3, 3}, {1, 5, 4, 0}, {0, 3, 5, 4}};
            const int tonic = (5 * k + 3 * f + 7 * v + 1) % 12;
            const bool minor = (k + f + 2 * v) % 3 == 1;
            const bool slow = v < 2;
            const float bpm = slow ? 60.0f + static_cast<float>((i * 13 + 5) % 30)
                                   : 95.0f + static_cast<float>((i * 31 + 7) % 84);
            const int pickup = i % 9 == 4 ? 1 : i % 13 == 7 ? 2 : 0;
            MixSong s;
            s.song = {"ol" + std::to_string(32 + k) + (slow ? "s" : "f") + std::to_string(v) + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[(3 * k + 2 * f + v) % 7]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(4 * k + 5 * f + 3 * v) % 11];
            s.keys_program = keys_programs[(2 * k + 5 * f + v) % 11];
            s.keys = (k + 2 * f + v) % 3 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + f + v) % 2);
            s.keys_root = (2 * k + f + v) % 5 == 1 ? 48 : 60;
            s.sixteenth_hats = (k + f + v) % 2 == 0;
            s.busy_kick = (k + 3 * f + 2 * v) % 2 == 1;
            s.busy_toms = (3 * k + f + v) % 7 == 2;
            s.pad_program = (k + 2 * f + 3 * v) % 5 == 3 ? 89 : -1;
            s.seed = static_cast<std::uint32_t>(71000 + 53 * k + 17 * f + 11 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
