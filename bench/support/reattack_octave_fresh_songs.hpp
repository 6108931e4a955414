#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the joining of a note moved down onto a root the network lost (made after it, run
// once): every GM bass sound 32-39 twice under four fonts and the acoustic, slapped and first synth
// sounds a third time, 61-88 and 102-164 BPM; roots held a bar or half a bar under a busy kick on
// half the songs, the line an octave up on a third, slapped eighths and sixteenths, arpeggios,
// ghosted and root eighths and walking lines on the rest; busy floor toms on some, the keys in the
// bass's octave on half, a pad on a few; keys, chord loops and seeds no other set uses.
inline const std::vector<MixSong>& reattack_octave_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out = detail::songs_per_take_program_and_font(
            3, [](int v, int program, int f, const std::string& font) {
                const int k = program + 1;  // 0 for the acoustic bass (32)
                static const Line lines[] = {Line::LongRoots,   Line::SlapEighths, Line::LongRoots,     Line::SynthArpeggio,
                                             Line::LongRoots,   Line::Walking,     Line::SlapSixteenths, Line::GhostedEighths,
                                             Line::LongRoots,   Line::RootEighths};
                const int tonic = (k * 5 + f * 7 + v * 11 + 4) % 12;
                const bool minor = (k + 2 * f + v) % 2 == 1;
                const float spread = static_cast<float>((k * 3 + f * 5 + v * 7 + 1) % 10);
                const bool slow = (k + f + v) % 2 == 0;
                const float bpm = slow ? 61.0f + 3.0f * spread : 102.0f + 6.8f * spread;
                MixSong s;
                s.line = lines[(7 * k + 3 * f + 4 * v + 2) % 10];
                const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths;
                s.song = {std::string("s72") + static_cast<char>('a' + v) + std::to_string(32 + k) + "-" + font,
                          sixteenths ? std::min(bpm, 138.0f) : bpm, tonic, minor,
                          detail::progression_of(tonic, minor, v == 1 ? std::initializer_list<int>{0, 3, 4, 0}
                                                                      : std::initializer_list<int>{0, 5, 3, 4}),
                          slow ? 8 : 10, (k + f + v) % 4 == 2 ? 0.3f : 0.0f};
                static const int keys_programs[] = {5, 17, 25, 49, 0};
                s.keys_program = keys_programs[(3 * k + f + 2 * v) % 5];
                s.keys = static_cast<Keys>((k + f + 2 * v) % 3);
                s.keys_root = (k + f + v) % 2 == 0 ? 48 : 60;
                s.pad_program = (k + 3 * f + v) % 5 == 2 ? 90 : -1;
                s.sixteenth_hats = (k + f + 3 * v) % 2 == 0;
                s.busy_kick = s.line == Line::LongRoots || (k + 2 * f + v) % 3 != 0;
                s.busy_toms = (2 * k + f + v) % 3 == 1;
                s.bass_octave = (k + 2 * f + 2 * v) % 3 == 0 ? 12 : 0;
                s.bass_velocity = (k + f + v) % 3 == 0 ? 92 : (k + f + v) % 3 == 1 ? 0 : 118;
                s.seed = static_cast<std::uint32_t>(143300 + 79 * k + 61 * f + 53 * v);
                return s;
            });
        // The third take keeps the sounds that re-attack and jump octaves most.
        std::erase_if(out, [](const MixSong& s) {
            return s.song.name.starts_with("s72c") && s.bass_program != 32 && s.bass_program != 36 &&
                   s.bass_program != 37 && s.bass_program != 38;
        });
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
