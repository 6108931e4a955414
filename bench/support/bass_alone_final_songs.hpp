#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the short roots taken back under a popped octave and the clearly heard octaves
// kept on the bass alone (made after them, run once): every GM bass sound 32-39 twice under the
// four sound fonts in slapped eighths and sixteenths, fretless slides, synth arpeggios, ghosts
// between held roots, sixteenth figures, root eighths, held roots and walking lines, 64-95 and
// 116-164 BPM (sixteenth lines up to 148), soft to hard, low or up to an octave up; tonics,
// progressions, lead-ins and seeds no other set uses.
inline const std::vector<MixSong>& bass_alone_final_songs() {
    static const std::vector<MixSong> songs =
        detail::songs_per_take_program_and_font(2, [](int v, int from_33, int f, const std::string& font) {
            const int k = from_33 + 1;  // 0 for the acoustic bass
            static const Line lines[] = {Line::SlapSixteenths, Line::FretlessSlides, Line::GhostedEighths,
                                         Line::SynthArpeggio,  Line::Syncopated,     Line::SlapEighths,
                                         Line::RootEighths,    Line::FretlessSlides, Line::SlapSixteenths,
                                         Line::LongRoots,      Line::GhostedEighths, Line::Walking};
            MixSong s;
            s.line = lines[(5 * k + 7 * f + 11 * v) % 12];
            // Each sound keeps its own kind of line in one take at least.
            if (v == 1 && f == 0) {
                if (k == 3) s.line = Line::FretlessSlides;
                if (k == 4 || k == 5) s.line = Line::SlapSixteenths;
                if (k == 6 || k == 7) s.line = Line::SynthArpeggio;
            }
            const int tonic = (k * 5 + f * 7 + v * 11 + 3) % 12;
            const bool minor = (k + f + v) % 2 == 0;
            const float bpm = v == 0 ? 64.0f + 3.1f * static_cast<float>((k * 3 + f * 5) % 11)
                                     : 116.0f + 5.3f * static_cast<float>((k * 5 + f * 7) % 10);
            const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::GhostedEighths ||
                                    s.line == Line::Syncopated;
            s.song = {std::string("s62") + (v == 0 ? "a" : "b") + std::to_string(32 + k) + "-" + font,
                      sixteenths ? std::min(bpm, 148.0f) : bpm, tonic, minor,
                      detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 5, 1, 4}
                                                                  : std::initializer_list<int>{0, 3, 5, 2}),
                      v == 0 ? 8 : 10, (k + 2 * f + v) % 4 == 2 ? 0.4f : 0.0f};
            static const int keys_programs[] = {0, 4, 16, 48};
            s.keys_program = keys_programs[(k + 2 * f + v) % 4];
            s.keys = static_cast<Keys>((k + 2 * f + v) % 3);
            s.keys_root = (k + f + 2 * v) % 3 == 1 ? 48 : 60;
            s.sixteenth_hats = (k + f + v) % 2 == 0;
            s.busy_kick = (k + 3 * f + v) % 4 == 1;
            const int lift = (k + 2 * f + 3 * v) % 5;
            s.bass_octave = lift == 2 ? 5 : lift == 4 ? 7 : lift == 1 && k % 2 == 0 ? 12 : 0;
            const int strength = (k + 3 * f + v) % 4;
            s.bass_velocity = strength == 0 ? 0 : strength == 1 ? 80 : strength == 2 ? 120 : 94;
            s.seed = static_cast<std::uint32_t>(96100 + 59 * k + 43 * f + 31 * v);
            return s;
        });
    return songs;
}

}  // namespace mq_bench
