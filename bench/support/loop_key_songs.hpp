#pragma once

#include <string>
#include <vector>

#include "rendered_songs.hpp"

namespace mq_bench {

// Made after the round of key rules on loops that open away from their tonic and run once:
// ii-first, IV-first, vi-first and I-first loops in major, ii-first (the ii a minor triad),
// iv-first, VI-first and i-first loops in minor, sevenths on the chords of a third of the songs;
// every GM bass sound, 32 to 39, under each of the four sound fonts, half of them twice; tonics,
// tempos and seeds no other set uses.
inline const std::vector<MixSong>& loop_key_songs() {
    static const std::vector<MixSong> songs = [] {
        struct Step {
            int semitones;
            bool minor;
        };
        static const std::vector<Step> major_loops[] = {
            {{2, true}, {5, false}, {0, false}, {7, false}},  // ii-IV-I-V
            {{2, true}, {7, false}, {0, false}, {9, true}},   // ii-V-I-vi
            {{5, false}, {0, false}, {7, false}, {9, true}},  // IV-I-V-vi
            {{5, false}, {7, false}, {0, false}, {0, false}}, // IV-V-I-I
            {{9, true}, {5, false}, {0, false}, {7, false}},  // vi-IV-I-V
            {{0, false}, {7, false}, {9, true}, {5, false}},  // I-V-vi-IV
            {{0, false}, {5, false}, {9, true}, {7, false}},  // I-IV-vi-V
        };
        static const std::vector<Step> minor_loops[] = {
            {{2, true}, {5, true}, {0, true}, {7, true}},     // ii-iv-i-v
            {{2, true}, {5, true}, {0, true}, {7, false}},    // ii-iv-i-V
            {{5, true}, {0, true}, {7, true}, {8, false}},    // iv-i-v-VI
            {{8, false}, {10, false}, {0, true}, {0, true}},  // VI-VII-i-i
            {{0, true}, {8, false}, {3, false}, {10, false}}, // i-VI-III-VII
            {{0, true}, {5, true}, {7, true}, {0, true}},     // i-iv-v-i
            {{0, true}, {10, false}, {8, false}, {7, false}}, // i-VII-VI-V
        };
        static const char* const major_names[] = {"ii-IV-I-V", "ii-V-I-vi", "IV-I-V-vi", "IV-V-I-I",
                                                  "vi-IV-I-V", "I-V-vi-IV", "I-IV-vi-V"};
        static const char* const minor_names[] = {"ii-iv-i-v", "ii-iv-i-V", "iv-i-v-VI", "VI-VII-i-i",
                                                  "i-VI-III-VII", "i-iv-v-i", "i-VII-VI-V"};
        static const Line lines[] = {Line::Walking,  Line::RootFifth,     Line::SlapEighths,    Line::LongRoots,
                                     Line::Syncopated, Line::FretlessSlides, Line::RootEighths, Line::SynthArpeggio,
                                     Line::GhostedEighths, Line::RootFifthOctave};
        static const int keys_programs[] = {0, 4, 16, 48, 5, 19, 24, 2, 17, 27};
        std::vector<MixSong> out;
        for (int take = 0; take < 2; ++take) {
            auto part = detail::songs_per_program_and_font(
                [take](int from_33, int f, const std::string& font) {
                    const int k = from_33 + 1;  // 0 for the acoustic bass
                    const int tonic = (7 * k + 5 * f + 3 * take + 1) % 12;
                    const bool minor = (k + 3 * f + take) % 2 == 0;
                    const int p = (2 * k + 3 * f + 4 * take) % 7;
                    const float bpm = take == 0 ? 64.0f + static_cast<float>((k * 19 + f * 11 + 3) % 25)
                                                : 97.0f + static_cast<float>((k * 29 + f * 17 + 7) % 79);
                    const auto& loop = minor ? minor_loops[p] : major_loops[p];
                    std::vector<rendered_song::Chord> progression;
                    for (const Step& s : loop) progression.push_back({(tonic + s.semitones) % 12, s.minor});
                    MixSong s;
                    s.song = {"k" + std::to_string(32 + k) + (take == 0 ? "s" : "f") + "-" + font + "-" +
                                  std::to_string(static_cast<int>(bpm)) + "-" + (minor ? minor_names : major_names)[p],
                              bpm, tonic, minor, std::move(progression), bpm < 90.0f ? 10 : 16,
                              (k + 2 * f + take) % 5 == 2 ? 60.0f / bpm : 0.0f};
                    // Sevenths on a third: minor chords and the dominant and flat-seventh chords take
                    // the minor seventh, the other major chords the major seventh.
                    if ((k + f + 2 * take) % 3 == 1)
                        for (const Step& st : loop)
                            s.sevenths.push_back(st.minor || st.semitones == 7 || st.semitones == 10 ? 10 : 11);
                    s.line = lines[(3 * k + 7 * f + take) % 10];
                    s.keys_program = keys_programs[(5 * k + f + 3 * take) % 10];
                    s.keys = static_cast<Keys>((2 * k + f + take) % 3);
                    s.keys_root = (k + f + take) % 4 == 3 ? 48 : 60;
                    s.sixteenth_hats = (k + f + take) % 2 == 0;
                    s.busy_kick = (k + 2 * f + take) % 5 == 1;
                    s.pad_program = (2 * k + f + take) % 6 == 4 ? 89 : -1;
                    s.seed = static_cast<std::uint32_t>(121000 + 61 * k + 29 * f + 17 * take);
                    return s;
                },
                32, 4);
            // The second take holds half of them: every other sound under every other font.
            for (std::size_t i = 0; i < part.size(); ++i)
                if (take == 0 || (i / 4 + i % 4) % 2 == 1) out.push_back(part[i]);
        }
        return out;
    }();
    return songs;
}

}  // namespace mq_bench
