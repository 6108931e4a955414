#pragma once

// Songs with a known key, written as standard MIDI files for fluidsynth: a chord instrument,
// a bass line, an optional melody over the chords and an optional drum kit. Minor songs may
// borrow the major dominant of the harmonic minor scale, as much real music does.

#include "test-support/rendering/draw.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "test-support/rendering/midi_track.hpp"

namespace test_support::rendering::key_songs {

enum class Quality { Major, Minor, Dominant7, Minor7, Major7, Diminished };

struct Step {
    int degree = 0;  // root, semitones above the tonic
    Quality quality = Quality::Major;
};

enum class Bass { RootQuarters, RootFifth, Eighths, Walking, LongRoot, None };

struct KeySong {
    std::string name;
    int tonic = 0;  // pitch class, 0 = C
    bool minor = false;
    float bpm = 100.0f;
    std::vector<Step> progression;  // one chord a bar, repeated; the last bar returns to the tonic
    int bars = 12;
    bool rest_on_tonic = true;  // false: the loop simply stops, on whatever chord is due
    int keys_program = 0;   // General MIDI program of the chords
    int bass_program = 33;  // fingered bass
    int lead_program = -1;  // the melody's program, none when negative
    Bass bass = Bass::RootQuarters;
    int bass_velocity = 100;
    int keys_velocity = 64;
    bool drums = true;
    int comp = -1;  // the chords' rhythm: 0 whole notes, 1 halves, 2 quarter stabs; drawn when negative
    std::uint32_t seed = 1;
};

// The chord sounding in bar `bar` of the song.
inline Step chord_of_bar(const KeySong& song, int bar) {
    if (song.rest_on_tonic && bar + 1 == song.bars) return Step{0, song.minor ? Quality::Minor : Quality::Major};
    return song.progression[static_cast<std::size_t>(bar) % song.progression.size()];
}

inline std::vector<int> chord_tones(Quality q) {
    switch (q) {
        case Quality::Major: return {0, 4, 7};
        case Quality::Minor: return {0, 3, 7};
        case Quality::Dominant7: return {0, 4, 7, 10};
        case Quality::Minor7: return {0, 3, 7, 10};
        case Quality::Major7: return {0, 4, 7, 11};
        case Quality::Diminished: return {0, 3, 6};
    }
    return {0, 4, 7};
}

namespace detail {

using test_support::rendering::Draw;

inline int pc(int v) { return ((v % 12) + 12) % 12; }

// The note of pitch class `cls` nearest to `near`.
inline int nearest(int cls, int near) {
    int best = near - 6;
    while (pc(best) != pc(cls)) ++best;
    return best;
}

}  // namespace detail

// The song's MIDI file: channel 0 chords, 1 bass, 2 melody, 9 drums, 480 ticks a quarter.
inline std::string key_song_midi(const KeySong& song) {
    using detail::nearest;
    using detail::pc;
    constexpr std::uint32_t ppq = 480;
    MidiTrack track;
    track.tempo(0, static_cast<std::uint32_t>(std::lround(60000000.0 / song.bpm)));
    track.program(0, 0, song.keys_program);
    track.program(0, 1, song.bass_program);
    if (song.lead_program >= 0) track.program(0, 2, song.lead_program);
    detail::Draw draw{song.seed * 2654435761u + 1u};
    // The scale the melody walks in: major, or natural minor with the raised seventh over a
    // major dominant.
    const std::vector<int> major_scale{0, 2, 4, 5, 7, 9, 11}, minor_scale{0, 2, 3, 5, 7, 8, 10};
    int voice = 64;  // top of the chord voicing
    int melody = 72;
    const int drawn = static_cast<int>(draw.below(3));  // whole notes, halves or quarter stabs
    const int comp = song.comp >= 0 ? song.comp : drawn;
    for (int bar = 0; bar < song.bars; ++bar) {
        const bool last = song.rest_on_tonic && bar + 1 == song.bars;
        const Step step = chord_of_bar(song, bar);
        const int root = pc(song.tonic + step.degree);
        const std::vector<int> tones = chord_tones(step.quality);
        const std::uint32_t start = static_cast<std::uint32_t>(bar) * 4 * ppq;

        // Chords voiced close to the previous ones, between G3 and G5.
        voice = std::clamp(nearest(root + tones.back(), voice), 62, 76);
        std::vector<int> voicing;
        for (int t : tones) {
            int n = nearest(root + t, voice - 5);
            if (n > voice) n -= 12;
            voicing.push_back(n);
        }
        const int hits = last ? 1 : (comp == 0 ? 1 : comp == 1 ? 2 : 4);
        const std::uint32_t length = 4 * ppq / static_cast<std::uint32_t>(hits);
        for (int h = 0; h < hits; ++h) {
            const std::uint32_t at = start + static_cast<std::uint32_t>(h) * length;
            for (int n : voicing) track.note(at, at + length - 30, 0, n, song.keys_velocity);
        }

        // Bass from E1 up.
        const int low = 28 + pc(root - 4);
        const int fifth = low + (step.quality == Quality::Diminished ? 6 : 7);
        const int third = low + tones[1];
        const int next_root =
            28 + pc(song.tonic + chord_of_bar(song, std::min(bar + 1, song.bars - 1)).degree - 4);
        auto bass_note = [&](std::uint32_t at, std::uint32_t len, int key) {
            track.note(at, at + len, 1, key, std::clamp(song.bass_velocity + static_cast<int>(draw.below(9)) - 4, 1, 127));
        };
        if (song.bass == Bass::None) {
        } else if (last || song.bass == Bass::LongRoot) {
            bass_note(start, 4 * ppq - 40, low);
        } else if (song.bass == Bass::RootQuarters) {
            for (std::uint32_t b = 0; b < 4; ++b) bass_note(start + b * ppq, ppq - 60, low);
        } else if (song.bass == Bass::RootFifth) {
            const int line[] = {low, low, fifth, low + 12};
            for (std::uint32_t b = 0; b < 4; ++b) bass_note(start + b * ppq, ppq - 60, line[b]);
        } else if (song.bass == Bass::Eighths) {
            for (std::uint32_t e = 0; e < 8; ++e) bass_note(start + e * ppq / 2, ppq / 2 - 40, e == 6 ? fifth : low);
        } else {
            const int approach = next_root + (draw.below(2) ? 1 : -1);
            const int line[] = {low, third, fifth, approach};
            for (std::uint32_t b = 0; b < 4; ++b) bass_note(start + b * ppq, ppq - 40, line[b]);
        }

        // A melody of chord tones on the strong beats and scale steps between.
        if (song.lead_program >= 0) {
            const bool major_chord = step.quality == Quality::Major || step.quality == Quality::Dominant7 ||
                                     step.quality == Quality::Major7;
            if (last) {
                track.note(start, start + 4 * ppq - 40, 2, nearest(song.tonic, melody), 84);
            } else {
                for (std::uint32_t e = 0; e < 8; ++e) {
                    if (draw.below(4) == 0 && e % 2 == 1) continue;  // a rest now and then
                    int cls;
                    if (e % 2 == 0) {
                        cls = root + tones[draw.below(static_cast<std::uint32_t>(tones.size()))];
                    } else {
                        const auto& scale = song.minor ? minor_scale : major_scale;
                        cls = song.tonic + scale[draw.below(7)];
                        // Over a major chord in a minor key its third replaces the scale's.
                        if (song.minor && major_chord && pc(cls) == pc(root + 3)) cls = root + 4;
                    }
                    melody = std::clamp(nearest(cls, melody), 67, 84);
                    const std::uint32_t at = start + e * ppq / 2;
                    track.note(at, at + ppq / 2 - 30, 2, melody, 76 + static_cast<int>(draw.below(12)));
                }
            }
        }

        if (song.drums && !last) {
            for (std::uint32_t b = 0; b < 4; ++b) {
                const std::uint32_t at = start + b * ppq;
                track.note(at, at + 60, 9, b % 2 == 0 ? 36 : 38, 96);
                track.note(at, at + 60, 9, 42, 60);
                track.note(at + ppq / 2, at + ppq / 2 + 60, 9, 42, 48);
            }
        }
    }
    return track.file({0, ppq, false});
}

// mir_eval's weighted key score: 1 for the key, 0.5 for the key a fifth above in the same
// mode, 0.3 for the relative key, 0.2 for the parallel key, else 0.
inline double weighted_key_score(int ref_tonic, bool ref_minor, int est_tonic, bool est_minor) {
    const int up = detail::pc(est_tonic - ref_tonic);
    if (ref_minor == est_minor) return up == 0 ? 1.0 : up == 7 ? 0.5 : 0.0;
    if (!ref_minor && est_minor && up == 9) return 0.3;
    if (ref_minor && !est_minor && up == 3) return 0.3;
    return up == 0 ? 0.2 : 0.0;
}

}  // namespace test_support::rendering::key_songs
