#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Low lines (roots E1 to A1) on the synth basses whose fundamental some fonts play weak, with
// finger and pick basses beside them: the set the reading of a low note at its third harmonic
// is looked at on. The first song of each sound and font is the fast slapped figure on F1, Bb1
// and C2 at 150 BPM; the others root sixteenths and eighths in E, F#, G and A.
inline const std::vector<MixSong>& low_synth_songs() {
    static const std::vector<MixSong> songs = [] {
        std::vector<MixSong> out;
        for (int v = 0; v < 3; ++v) {
            auto part = detail::songs_per_program_and_font(
                [v](int k, int f, const std::string& font) {
                    static const int tonics[3][4] = {{5, 5, 5, 5}, {4, 7, 9, 6}, {9, 4, 6, 7}};
                    static const Line lines[3] = {Line::SlapSixteenths, Line::Syncopated, Line::RootEighths};
                    MixSong s;
                    const int tonic = tonics[v][(k + f) % 4];
                    const bool minor = v != 0 && (k + f) % 2 == 1;
                    s.line = lines[v];
                    const float bpm = v == 0 ? 150.0f : v == 1 ? 112.0f + 4.0f * static_cast<float>(k + f) : 132.0f;
                    s.song = {std::string("s35") + static_cast<char>('a' + v) + std::to_string(33 + k) + "-" + font, bpm,
                              tonic, minor,
                              detail::progression_of(tonic, minor, v == 0 ? std::initializer_list<int>{0, 0, 3, 4}
                                                                          : std::initializer_list<int>{0, 3, 4, 0}),
                              8, 0.0f};
                    s.keys_program = v == 1 ? 4 : 0;
                    s.keys = v == 2 ? Keys::OffbeatStabs : Keys::HalfBarStrikes;
                    s.sixteenth_hats = v != 2;
                    s.seed = static_cast<std::uint32_t>(35500 + 71 * k + 37 * f + 13 * v);
                    return s;
                },
                33, 4);
            // The synth basses under every font, finger and pick under the FM font and one other.
            for (MixSong& s : part)
                if (s.bass_program >= 38 || (s.bass_program <= 34 && (s.song.name.ends_with("-opl3") ||
                                                                       s.song.name.ends_with("-fluid"))))
                    out.push_back(std::move(s));
        }
        // The fast figure as written (on the grid, the usual strength, piano halves) on the synth
        // basses and low roots, and on the finger bass in F under the FM font.
        for (int program : {33, 38, 39})
            for (int tonic : {5, 4, 7, 9}) {
                if (program == 33 && tonic != 5) continue;
                MixSong s;
                s.line = Line::SlapSixteenths;
                s.bass_program = program;
                s.sound_font = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";
                s.song = {"s35d" + std::to_string(program) + "-" + std::to_string(tonic) + "-opl3", 150.0f, tonic, false,
                          detail::progression_of(tonic, false, {0, 0, 3, 4}), 8, 0.0f};
                out.push_back(std::move(s));
            }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
