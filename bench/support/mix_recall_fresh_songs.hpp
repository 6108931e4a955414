#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the quiet strikes after a release in the mix (made after them, run once): every
// GM bass sound 32-39 twice under four fonts, 84-120 and 132-176 BPM; ghosted eighths, slapped
// eighths and sixteenths, sixteenth figures, root eighths, walking, root-fifth-octave lines and
// arpeggios; a busy kick, busy floor toms or both on most songs; the keys on a piano, a clavinet,
// an organ, a guitar or strings, in the bass's octave on half the songs, a pad on a third; keys,
// chord loops and seeds no other set uses.
inline const std::vector<MixSong>& mix_recall_fresh_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        2, [](int v, int program, int f, const std::string& font) {
            const int k = program + 1;  // 0 for the acoustic bass (32): every index stays positive
            static const Line lines[] = {Line::GhostedEighths, Line::SlapSixteenths, Line::RootEighths,
                                         Line::Syncopated,     Line::SlapEighths,    Line::Walking,
                                         Line::RootFifthOctave, Line::SynthArpeggio};
            const int tonic = (k * 5 + f * 7 + v * 11 + 4) % 12;
            const bool minor = (k + f + 2 * v) % 2 == 1;
            MixSong s;
            s.line = lines[(3 * k + 5 * f + v) % 8];
            const float spread = static_cast<float>((k * 7 + f * 3 + v * 5) % 9);
            const float bpm = v == 0 ? 84.0f + 4.5f * spread : 132.0f + 5.5f * spread;
            const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                    s.line == Line::Syncopated;
            s.song = {std::string("s80") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                      sixteenths ? std::min(bpm, 140.0f) : bpm, tonic, minor,
                      detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 3, 4}
                                                                  : std::initializer_list<int>{0, 1, 4, 5}),
                      v == 0 ? 8 : 12, (k + 2 * f + v) % 4 == 2 ? 0.3f : 0.0f};
            static const int keys_programs[] = {0, 7, 17, 25, 49};
            s.keys_program = keys_programs[(k + 3 * f + 2 * v) % 5];
            s.keys = static_cast<Keys>((2 * k + f + 2 * v) % 3);
            s.keys_root = (k + f + v) % 2 == 0 ? 48 : 60;
            s.pad_program = (k + 2 * f + v) % 3 == 1 ? 90 : -1;
            s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
            const int drums = (k + 3 * f + v) % 4;  // 0 plain, 1 busy kick, 2 busy toms, 3 both
            s.busy_kick = drums == 1 || drums == 3;
            s.busy_toms = drums >= 2;
            s.bass_octave = (k + f + 3 * v) % 5 == 0 ? 12 : 0;
            s.bass_velocity = (2 * k + f + v) % 3 == 0 ? 92 : (2 * k + f + v) % 3 == 1 ? 0 : 118;
            s.seed = static_cast<std::uint32_t>(80300 + 67 * k + 41 * f + 31 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
