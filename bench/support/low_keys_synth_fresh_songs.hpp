#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Held out from the reading of low synth notes at a partial (made after it, run once): the synth
// basses and the finger and pick basses under the four fonts, three takes each, in low keys
// (roots E1 to B1) with slapped and root sixteenths, syncopated, ghosted and root eighths,
// arpeggios and root-fifth-octave lines, 96-160 BPM (sixteenths up to 150), tonics,
// progressions, keys and seeds no other set uses.
inline const std::vector<MixSong>& low_keys_synth_fresh_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 3; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const Line lines[] = {Line::SlapSixteenths, Line::RootEighths,    Line::Syncopated,
                                                 Line::GhostedEighths, Line::SynthArpeggio,  Line::RootFifthOctave};
                    MixSong s;
                    s.line = lines[(2 * k + 3 * f + 5 * v) % 6];
                    const int tonic = 4 + (3 * k + 5 * f + 2 * v) % 8;  // E to B: roots E1 to B1
                    const bool minor = (k + f + v) % 2 == 1;
                    const bool sixteenths = s.line == Line::SlapSixteenths || s.line == Line::Syncopated ||
                                            s.line == Line::GhostedEighths;
                    const float bpm = 96.0f + 5.7f * static_cast<float>((3 * k + 7 * f + 4 * v) % 12);
                    s.song = {std::string("s37") + static_cast<char>('a' + v) + std::to_string(33 + k) + "-" + font,
                              sixteenths ? std::min(bpm, 150.0f) : bpm, tonic, minor,
                              detail::progression_of(tonic, minor, v == 0   ? std::initializer_list<int>{0, 4, 3, 0}
                                                                   : v == 1 ? std::initializer_list<int>{0, 6, 3, 4}
                                                                            : std::initializer_list<int>{0, 2, 4, 3}),
                              v == 2 ? 12 : 10, (k + f + v) % 4 == 1 ? 0.3f : 0.0f};
                    static const int keys_programs[] = {0, 4, 16, 48};
                    s.keys_program = keys_programs[(k + 3 * f + v) % 4];
                    s.keys = static_cast<Keys>((k + 2 * f + 2 * v) % 3);
                    s.keys_root = (2 * k + f + v) % 3 == 2 ? 48 : 60;
                    s.sixteenth_hats = (k + 2 * f + v) % 2 == 1;
                    s.busy_kick = (3 * k + f + v) % 4 == 3;
                    const int strength = (k + f + 2 * v) % 3;
                    s.bass_velocity = strength == 0 ? 0 : strength == 1 ? 88 : 118;
                    s.seed = static_cast<std::uint32_t>(77700 + 61 * k + 47 * f + 29 * v);
                    return s;
                },
                33, 4);
            for (MixSong& s : part)
                if (s.bass_program <= 34 || s.bass_program >= 38) out.push_back(std::move(s));
        }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
