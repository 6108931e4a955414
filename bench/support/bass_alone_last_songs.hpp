#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the bass alone's short repeats kept apart where the string starts a new phase
// (made after them, run once): every GM bass sound 32-39 twice under the four sound fonts, lines
// that repeat a note inside or right after a held one (ghosted and root eighths, slapped eighths
// and sixteenths with ghosts and octave pops, sixteenth figures, held roots) beside walking and
// root-fifth-octave lines, 70-100 and 114-166 BPM (sixteenth lines up to 142), soft to hard, low
// or up to an octave up; tonics, progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& bass_alone_last_songs() {
    static const std::vector<MixSong> songs =
        detail::songs_per_take_program_and_font(2, [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::SlapSixteenths, Line::GhostedEighths, Line::SlapEighths,
                                         Line::RootEighths,    Line::Syncopated,     Line::SlapSixteenths,
                                         Line::LongRoots,      Line::GhostedEighths, Line::Walking,
                                         Line::SlapEighths,    Line::RootFifthOctave, Line::RootEighths,
                                         Line::Syncopated};
            const int tonic = (k * 7 + f * 5 + v * 3 + 8) % 12;
            const bool minor = (2 * k + f + v) % 2 == 0;
            MixSong s;
            s.line = lines[(7 * k + 5 * f + 3 * v) % 13];
            const float bpm = v == 0 ? 70.0f + 3.3f * static_cast<float>((k * 4 + f * 7) % 10)
                                     : 114.0f + 4.7f * static_cast<float>((k * 7 + f * 5) % 12);
            const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                    s.line == Line::Syncopated;
            s.song = {std::string("s61") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                      sixteenths ? std::min(bpm, 142.0f) : bpm, tonic, minor,
                      detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 4, 3, 1}
                                                                  : std::initializer_list<int>{0, 2, 5, 4}),
                      v == 0 ? 8 : 10, (k + f + 2 * v) % 4 == 3 ? 0.35f : 0.0f};
            static const int keys_programs[] = {2, 7, 16, 50};
            s.keys_program = keys_programs[(k + 3 * f + v) % 4];
            s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
            s.keys_root = (k + f + v) % 3 == 2 ? 48 : 60;
            s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
            s.busy_kick = (k + 2 * f + 3 * v) % 4 == 2;
            const int lift = (k + f + 3 * v) % 5;
            s.bass_octave = lift == 1 ? 5 : lift == 3 ? 7 : lift == 4 && k % 2 == 1 ? 12 : 0;
            const int strength = (2 * k + f + v) % 4;
            s.bass_velocity = strength == 0 ? 88 : strength == 1 ? 0 : strength == 2 ? 124 : 70;
            s.seed = static_cast<std::uint32_t>(64700 + 53 * k + 41 * f + 37 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
