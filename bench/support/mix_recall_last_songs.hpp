#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the look at the mix's missed notes by clean-up step and by the swallowed repeats
// (made after it, run once): every GM bass sound 32-39 twice under four fonts, 78-116 and 141-177
// BPM; ghosted eighths, slapped sixteenths and eighths, sixteenth figures, arpeggios, root eighths,
// walking and root-fifth-octave lines; a busy kick, busy floor toms or both on three songs in four;
// the keys on an electric piano, an organ, a jazz guitar, strings or a pad, in the bass's octave on
// half the songs, a held pad on a third; keys, chord loops and seeds no other set uses.
inline const std::vector<MixSong>& mix_recall_last_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        2, [](int v, int program, int f, const std::string& font) {
            const int k = program + 1;  // 0 for the acoustic bass (32): every index stays positive
            static const Line lines[] = {Line::SlapSixteenths, Line::GhostedEighths, Line::SynthArpeggio,
                                         Line::Syncopated,     Line::RootEighths,    Line::SlapEighths,
                                         Line::Walking,        Line::RootFifthOctave};
            const int tonic = (k * 7 + f * 11 + v * 5 + 9) % 12;
            const bool minor = (2 * k + f + v) % 2 == 0;
            MixSong s;
            s.line = lines[(5 * k + 3 * f + 2 * v + 1) % 8];
            const float spread = static_cast<float>((k * 5 + f * 7 + v * 3 + 2) % 9);
            const float bpm = v == 0 ? 78.0f + 4.75f * spread : 141.0f + 4.5f * spread;
            const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                    s.line == Line::Syncopated;
            s.song = {std::string("s81") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                      sixteenths ? std::min(bpm, 146.0f) : bpm, tonic, minor,
                      detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 2, 5, 4}
                                                                  : std::initializer_list<int>{0, 4, 1, 3}),
                      v == 0 ? 8 : 12, (k + f + 2 * v) % 4 == 3 ? 0.4f : 0.0f};
            static const int keys_programs[] = {4, 16, 26, 48, 88};
            s.keys_program = keys_programs[(2 * k + f + 3 * v) % 5];
            s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
            s.keys_root = (k + 2 * f + v) % 2 == 1 ? 48 : 60;
            s.pad_program = (2 * k + f + v) % 3 == 0 ? 94 : -1;
            s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
            const int drums = (2 * k + f + 3 * v) % 4;  // 0 plain, 1 busy kick, 2 busy toms, 3 both
            s.busy_kick = drums == 1 || drums == 3;
            s.busy_toms = drums >= 2;
            s.bass_octave = (k + 2 * f + v) % 5 == 1 ? 12 : 0;
            s.bass_velocity = (k + 2 * f + v) % 3 == 0 ? 88 : (k + 2 * f + v) % 3 == 1 ? 0 : 116;
            s.seed = static_cast<std::uint32_t>(86900 + 71 * k + 43 * f + 37 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
