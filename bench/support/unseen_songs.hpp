#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made while the sixth round of tempo, beat, note and chord rules was being worked out, and seen
// by none of them: every GM bass sound, 32 to 39, twice under each of the four sound fonts; half
// the songs from 60 to 89 BPM, half from 90 to 180; sevenths on some chords, half-bar changes on
// a few, pickups, lines an octave up, stabs and busy kicks; tonics, progressions and seeds no
// other set uses.
inline const std::vector<MixSong>& unseen_songs() {
    static const std::vector<MixSong> songs = mq_bench::detail::songs_per_take_program_and_font(
        2, [](int take, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            const int i = 8 * k + 2 * f + take;
            static const Line lines[] = {Line::Walking,        Line::RootEighths,   Line::SlapSixteenths,
                                         Line::LongRoots,      Line::GhostedEighths, Line::RootFifth,
                                         Line::SynthArpeggio,  Line::Syncopated,    Line::FretlessSlides,
                                         Line::RootFifthOctave, Line::SlapEighths};
            static const int keys_programs[] = {4, 48, 0, 16, 24, 2, 52, 5, 19, 0, 7};
            static const std::initializer_list<int> progressions[] = {
                {0, 3, 4, 3}, {5, 4, 3, 4}, {0, 4, 3, 0}, {1, 3, 0, 4}, {0, 0, 3, 4}, {3, 0, 4, 5}, {0, 5, 1, 4}};
            static const int major_sevenths[] = {11, 10, 10, 11, 10, 10, 10};
            static const int minor_sevenths[] = {10, 10, 11, 10, 10, 11, 10};
            const int tonic = (7 * k + 5 * f + 4 * take + 9) % 12;
            const bool minor = (k + 3 * f + take) % 2 == 0;
            const float bpm = take == 0 ? 60.0f + static_cast<float>((k * 11 + f * 17 + 3) % 30)
                                        : 90.0f + static_cast<float>((k * 29 + f * 41 + 7) % 91);
            const int pickup = (i % 6 == 2) ? 1 : (i % 9 == 4) ? 2 : 0;
            const auto& progression = progressions[(5 * k + 3 * f + 2 * take) % 7];
            MixSong s;
            s.song = {"c" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                          std::to_string(static_cast<int>(bpm)),
                      bpm, tonic, minor, mq_bench::detail::progression_of(tonic, minor, progression),
                      bpm < 90.0f ? 10 : 16, static_cast<float>(pickup) * 60.0f / bpm};
            if ((k + f + take) % 3 == 1)
                for (const int d : progression) s.sevenths.push_back((minor ? minor_sevenths : major_sevenths)[d]);
            s.half_bar_changes = (2 * k + 3 * f + take) % 11 == 5;
            s.line = lines[(5 * k + 3 * f + 2 * take) % 11];
            s.keys_program = keys_programs[(3 * k + 2 * f + take) % 11];
            s.keys = static_cast<Keys>((2 * k + f + take) % 3);
            s.keys_root = (k + 2 * f + take) % 6 == 2 ? 48 : 60;
            s.sixteenth_hats = (2 * k + f + take) % 2 == 0;
            s.busy_kick = (k + 3 * f + 2 * take) % 6 == 1;
            s.busy_toms = (3 * k + f + take) % 8 == 3;
            s.pad_program = (k + f + 2 * take) % 7 == 3 ? 89 : -1;
            s.bass_octave = (3 * k + f + take) % 10 == 6 ? 12 : 0;
            s.seed = static_cast<std::uint32_t>(133000 + 47 * k + 31 * f + 17 * take);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
