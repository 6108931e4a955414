#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the beats' phase took the top band's accent over busy kicks and a syncopated bass
// on the "and"s, for the tempo and grid alone: every GM bass sound, 32 to 39, twice under the
// four sound fonts, one song of each pair from 60 to 89 BPM and the other from 92 to 178; the
// keys' stabs on the off-beats in half of them, syncopated, slapped sixteenth and ghosted lines
// in half, eighth or sixteenth hats in turn, busy kicks in a third, floor toms in some, a pad in
// some, a pickup of one or two beats in some; keys, progressions and seeds no other set uses.
inline const std::vector<MixSong>& phase_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 2; ++v) {
            auto half = detail::songs_per_program_and_font(
                [v](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    const int i = 8 * k + 2 * f + v;
                    static const Line lines[] = {Line::Syncopated,     Line::RootFifthOctave, Line::SlapSixteenths,
                                                 Line::Walking,        Line::GhostedEighths,  Line::LongRoots,
                                                 Line::Syncopated,     Line::RootEighths,     Line::SlapEighths,
                                                 Line::SynthArpeggio,  Line::FretlessSlides,  Line::RootFifth};
                    static const int keys_programs[] = {2, 6, 18, 50, 11, 27, 81, 3, 16, 62};
                    static const std::initializer_list<int> progressions[] = {
                        {0, 3, 4, 0}, {5, 4, 3, 4}, {0, 4, 1, 5}, {1, 4, 0, 5}, {0, 0, 3, 4}, {3, 0, 4, 5}};
                    const int tonic = (7 * k + 5 * f + 4 * v + 3) % 12;
                    const bool minor = (k + 2 * f + v) % 3 == 0;
                    const float bpm = v == 0 ? 60.0f + static_cast<float>((i * 17 + 3) % 30)
                                             : 92.0f + static_cast<float>((i * 29 + 11) % 87);
                    const int pickup = i % 7 == 2 ? 1 : i % 11 == 5 ? 2 : 0;
                    MixSong s;
                    s.song = {"p" + std::to_string(32 + k) + (v == 0 ? "s" : "f") + "-" + font + "-" +
                                  std::to_string(static_cast<int>(bpm)),
                              bpm, tonic, minor, detail::progression_of(tonic, minor, progressions[(2 * k + f + v) % 6]),
                              bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
                    s.line = lines[(5 * k + 3 * f + 7 * v) % 12];
                    s.keys_program = keys_programs[(3 * k + f + v) % 10];
                    s.keys = (k + f + v) % 2 == 0 ? Keys::OffbeatStabs : static_cast<Keys>((k + f) % 2);
                    s.keys_root = (k + 2 * f + v) % 5 == 3 ? 48 : 60;
                    s.sixteenth_hats = (k + 3 * f + v) % 2 == 1;
                    s.busy_kick = (2 * k + f + v) % 3 == 0;
                    s.busy_toms = (k + 2 * f + 3 * v) % 7 == 6;
                    s.pad_program = (3 * k + f + v) % 6 == 5 ? 89 : -1;
                    s.seed = static_cast<std::uint32_t>(61000 + 41 * k + 13 * f + 7 * v);
                    return s;
                },
                32, 4);
            out.insert(out.end(), half.begin(), half.end());
        }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
