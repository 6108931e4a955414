#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the snare's ring once in four tracked beats halved slow songs, for the tempo, grid
// and bar 1 alone: every GM bass sound, 32 to 39, five times under MuseScore and once under each
// other font from 60 to 89 BPM, and once under every font from 120 to 180 (a half-time groove,
// the kick on 1 and the snare on 3 alone, in a quarter of those); busy kicks on the "and"s in a
// third, the keys' stabs on the off-beats in half, eighth or sixteenth hats in turn, a pickup of
// one or two beats in two of three, floor toms and pads in some; lines, keys, progressions and
// seeds no other set uses.
inline const std::vector<MixSong>& muse_last_songs() {
    static const std::vector<MixSong> songs = [] {
        const auto make = [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 28 * k + 4 * v + f;
            static const Line lines[] = {Line::GhostedEighths, Line::RootFifth,     Line::Syncopated,     Line::SlapEighths,
                                         Line::Walking,        Line::RootEighths,   Line::FretlessSlides, Line::SynthArpeggio,
                                         Line::LongRoots,      Line::SlapSixteenths, Line::RootFifthOctave};
            static const int keys_programs[] = {0, 5, 24, 48, 4, 16, 62, 1, 80, 19, 7};
            static const std::initializer_list<int> progressions[] = {
                {0, 3, 4, 0}, {5, 4, 3, 4}, {0, 2, 5, 4}, {3, 0, 4, 5}, {1, 5, 0, 4}, {0, 4, 3, 3}, {4, 5, 3, 0}};
            const bool fast = v == 5;
            const bool half_time = fast && (k + f) % 4 == 2;
            const float bpm = fast ? 120.0f + static_cast<float>((i * 17 + 11) % 61)
                                   : 60.0f + static_cast<float>((i * 11 + 3) % 30);
            const int pickup = (i + 2 * k) % 3;
            MixSong s;
            s.song = {"ml" + std::to_string(32 + k) + (fast ? (half_time ? "h" : "f") : std::string(1, static_cast<char>('a' + v))) +
                          "-" + font + "-" + std::to_string(static_cast<int>(bpm)),
                      bpm, (7 * k + 5 * f + 2 * v + 3) % 12, (k + f + 2 * v) % 3 == 2,
                      detail::progression_of((7 * k + 5 * f + 2 * v + 3) % 12, (k + f + 2 * v) % 3 == 2,
                                             progressions[(2 * k + 3 * f + v) % 7]),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            s.line = lines[(5 * k + 2 * f + 3 * v) % 11];
            s.keys_program = keys_programs[(3 * k + 5 * f + v) % 11];
            s.keys = (k + 2 * f + v) % 2 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + f + v) % 2 == 0 ? 0 : 1);
            s.keys_root = (k + 2 * f + 3 * v) % 5 == 3 ? 48 : 60;
            s.sixteenth_hats = (k + f + v) % 2 == 1;
            s.busy_kick = (2 * k + f + v) % 3 == 0;
            s.busy_toms = (k + 3 * f + v) % 7 == 4;
            s.pad_program = (3 * k + f + v) % 6 == 2 ? 89 : -1;
            s.half_time = half_time;
            s.seed = static_cast<std::uint32_t>(163300 + 37 * k + 13 * f + 5 * v);
            return s;
        };
        const auto all = detail::songs_per_take_program_and_font(7, make);
        std::vector<MixSong> out;
        for (const MixSong& s : all) {
            const bool muse = s.song.name.find("-muse-") != std::string::npos;
            const char tag = s.song.name[4];
            // The five slow takes under MuseScore alone, the seventh under the other fonts, the fast one under all.
            if ((tag >= 'a' && tag <= 'e' && muse) || (tag == 'g' && !muse) || tag == 'f' || tag == 'h') out.push_back(s);
        }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
