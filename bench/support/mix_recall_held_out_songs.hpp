#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the start of notes the network heard before their own attack (made after it, run
// once): every GM bass sound 32-39 twice under four fonts, 84-124 and 128-164 BPM; root eighths,
// ghosted eighths, slapped sixteenths, sixteenth figures and slapped eighths (repeats of one pitch),
// roots held a bar or half a bar (repeats inside held roots when the seed re-strikes them), walking
// lines and arpeggios; a busy kick, busy floor toms or both on three songs in four; the keys on a
// piano, an electric piano, an organ, a nylon guitar or strings, in the bass's octave on half the
// songs, a held pad on a third; chord loops and seeds no other set uses.
inline const std::vector<MixSong>& mix_recall_held_out_songs() {
    static const std::vector<MixSong> songs = detail::songs_per_take_program_and_font(
        2, [](int v, int program, int f, const std::string& font) {
            const int k = program + 1;  // 0 for the acoustic bass (32): every index stays positive
            static const Line lines[] = {Line::RootEighths,    Line::SlapSixteenths, Line::LongRoots,
                                         Line::GhostedEighths, Line::Syncopated,     Line::SlapEighths,
                                         Line::Walking,        Line::SynthArpeggio};
            const int tonic = (k * 5 + f * 7 + v * 11 + 4) % 12;
            const bool minor = (k + 2 * f + v) % 2 == 1;
            MixSong s;
            s.line = lines[(3 * k + 5 * f + 3 * v + 2) % 8];
            const float spread = static_cast<float>((k * 7 + f * 5 + v * 2 + 3) % 9);
            const float bpm = v == 0 ? 84.0f + 5.0f * spread : 128.0f + 4.5f * spread;
            const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                    s.line == Line::Syncopated;
            s.song = {std::string("s82") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                      sixteenths ? std::min(bpm, 146.0f) : bpm, tonic, minor,
                      detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 3, 5, 4}
                                                                  : std::initializer_list<int>{0, 5, 1, 4}),
                      v == 0 ? 8 : 12, (k + 3 * f + v) % 4 == 2 ? 0.4f : 0.0f};
            static const int keys_programs[] = {0, 4, 16, 24, 48};
            s.keys_program = keys_programs[(3 * k + f + 2 * v) % 5];
            s.keys = static_cast<Keys>((2 * k + f + v) % 3);
            s.keys_root = (k + f + v) % 2 == 0 ? 48 : 60;
            s.pad_program = (k + 2 * f + 2 * v) % 3 == 1 ? 89 : -1;
            s.sixteenth_hats = (k + f + 2 * v) % 2 == 0;
            const int drums = (k + 3 * f + 2 * v) % 4;  // 0 plain, 1 busy kick, 2 busy toms, 3 both
            s.busy_kick = drums == 1 || drums == 3;
            s.busy_toms = drums >= 2;
            s.bass_velocity = (2 * k + f + v) % 3 == 0 ? 92 : (2 * k + f + v) % 3 == 1 ? 0 : 112;
            s.seed = static_cast<std::uint32_t>(137700 + 61 * k + 29 * f + 17 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
