#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the joining of long-rung repeats on a looser phase and from keeping a clearly
// heard note where the low string's third harmonic is missing (made after both, run once): every
// GM bass sound 32-39 twice under four fonts, 58-85 and 98-168 BPM, roots held a bar or half a bar
// on half the songs, root eighths, ghosted eighths, walking and root-fifth lines on the rest, under
// a busy kick, busy floor toms or both, the keys on an electric grand, a vibraphone, a rock organ,
// synth strings or a nylon guitar, in the bass's octave on two songs in three, a warm, a bowed or a
// space pad on some, the line an octave up on a few; key centres, chord loops and seeds no other set uses.
inline const std::vector<MixSong>& held_roots_keys_fresh_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        2, [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::LongRoots, Line::RootEighths,    Line::LongRoots, Line::Walking,
                                         Line::LongRoots, Line::GhostedEighths, Line::LongRoots, Line::RootFifth};
            const int tonic = (k * 11 + f * 5 + v * 7 + 1) % 12;
            const bool minor = (k + f + v) % 2 == 0;
            const float bpm = v == 0 ? 58.0f + 3.0f * static_cast<float>((k * 7 + f * 5) % 10)
                                     : 98.0f + 7.8f * static_cast<float>((k * 3 + f * 7 + 1) % 10);
            MixSong s;
            s.song = {std::string("s71") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font, bpm,
                      tonic, minor,
                      detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 2, 4}
                                                                  : std::initializer_list<int>{0, 3, 1, 4}),
                      v == 0 ? 8 : 10, (k + f + 3 * v) % 4 == 3 ? 0.25f : 0.0f};
            s.line = lines[(3 * k + f + 5 * v) % 8];
            static const int keys_programs[] = {2, 11, 18, 50, 24};
            s.keys_program = keys_programs[(k + 3 * f + v) % 5];
            s.keys = (2 * k + f + v) % 3 == 2 ? Keys::OffbeatStabs : static_cast<Keys>((k + 2 * f + v) % 2);
            s.keys_root = (k + f + 2 * v) % 3 == 0 ? 60 : 48;
            s.pad_program = (k + 2 * f + v) % 4 == 1 ? (v == 0 ? 89 : 92) : (k + f + v) % 5 == 0 ? 99 : -1;
            s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
            const int drums = (2 * k + f + v) % 3;  // 0 busy kick, 1 busy toms, 2 both
            s.busy_kick = drums != 1;
            s.busy_toms = drums != 0;
            s.bass_octave = (k + f + v) % 6 == 4 ? 12 : 0;
            s.bass_velocity = (k + 2 * f + v) % 3 == 0 ? 84 : (k + 2 * f + v) % 3 == 1 ? 0 : 122;
            s.seed = static_cast<std::uint32_t>(71700 + 47 * k + 59 * f + 43 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
