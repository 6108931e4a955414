#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Half-time grooves: the kick on 1 and the snare on 3 alone under hats in eighths or sixteenths,
// 96 to 176 BPM, every GM bass sound under the four sound fonts, chords once a bar; busy kicks in
// a third, off-beat stabs in half. The tempo is the one written (the hats' and the chords' pace),
// not the snare's once a bar.
inline const std::vector<MixSong>& half_time_songs() {
    static const std::vector<MixSong> songs = [] {
        return detail::songs_per_program_and_font(
            [](int from_33, int f, const std::string& font) {
                const int k = from_33 + 1;
                const int i = 4 * k + f;
                static const Line lines[] = {Line::RootEighths, Line::Syncopated, Line::RootFifthOctave, Line::Walking,
                                             Line::GhostedEighths, Line::LongRoots};
                static const std::initializer_list<int> progressions[] = {{0, 3, 4, 0}, {0, 5, 3, 4}, {5, 4, 3, 4}};
                const int tonic = (7 * k + 5 * f + 4) % 12;
                const bool minor = (k + f) % 3 == 2;
                const float bpm = 96.0f + static_cast<float>((i * 23 + 11) % 81);
                MixSong s;
                s.song = {"ht" + std::to_string(32 + k) + "-" + font + "-" + std::to_string(static_cast<int>(bpm)), bpm, tonic,
                          minor, detail::progression_of(tonic, minor, progressions[(k + 2 * f) % 3]), 16,
                          static_cast<float>(i % 2) * 60.0f / bpm};
                s.line = lines[(5 * k + f) % 6];
                s.keys_program = (k + f) % 2 == 0 ? 0 : 4;
                s.keys = (k + f) % 2 == 1 ? Keys::OffbeatStabs : Keys::HalfBarStrikes;
                s.sixteenth_hats = (k + 3 * f) % 2 == 0;
                s.busy_kick = (2 * k + f) % 3 == 1;
                s.half_time = true;
                s.seed = static_cast<std::uint32_t>(71900 + 37 * k + 13 * f);
                return s;
            },
            32, 4);
    }();
    return songs;
}

}  // namespace mq_bench
