#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

// Songs for the tempo and bar-grid figures: a drum part with the snare on 2 and 4 (see Drums),
// hats in eighths or sixteenths, straight or swung, keys held, struck every half bar or stabbed
// on the off-beats, a bass line in one of several figures with the chord root on beat 1, chords
// of one or more bars, any General MIDI bass, any sound font, and a pickup of a beat or two
// before bar 1. The truth is every beat and every downbeat.
namespace test_support::rendering::grid {

enum class Figure { RootEighths, RootFifthQuarters, Syncopated, LongRoots, Walking };
enum class Comp { Held, HalfBar, OffbeatStabs };
// Backbeat: kick on 1 and 3 (now and then pushed), snare on 2 and 4. FourOnTheFloor: a kick
// on every beat under the same snare. BusyKick: kicks on 1, the "and" of 2 and on 3, and
// sometimes the "and" of 4, snare on 2 and 4. Rimshot: the backbeat with a side stick.
// None: no drum kit at all, bass and keys only. Disco: a kick on every beat, the snare on 2 and
// 4, and an open hi-hat on every "and" over the closed one on the beat.
enum class Drums { Backbeat, FourOnTheFloor, BusyKick, Rimshot, None, Disco };

struct GridSong {
    std::string name;
    float bpm = 120.0f;
    int bars = 8;
    int hats_per_beat = 2;  // 2 eighths, 4 sixteenths
    Figure figure = Figure::RootEighths;
    Comp comp = Comp::Held;
    int bass_program = 33;  // 0-based General MIDI program (32-38 are the basses 33-39)
    int pickup_beats = 0;   // beats of bass and drums before bar 1
    float lead_in = 0.0f;   // seconds of silence before anything sounds
    std::uint32_t seed = 1;
    std::string sound_font = test_support::rendering::general_midi_sound_font;
    std::vector<int> roots{0, 5, 7, 0};  // pitch class of each bar's chord, repeated
    Drums drums = Drums::Backbeat;
    float swing = 0.5f;       // where the off-beat eighth falls within the beat (2/3 for a shuffle)
    int bars_per_chord = 1;   // how long each chord of `roots` lasts
};

struct GridTruth {
    pcm_core::AudioBuffer audio;
    std::vector<double> beats;      // every beat from the pickup on, seconds
    std::vector<double> downbeats;  // the first beat of every bar from bar 1 on
};

namespace detail {

struct Lcg {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
    int jitter(int spread) { return static_cast<int>(next(2 * static_cast<std::uint32_t>(spread) + 1)) - spread; }
};

}  // namespace detail

inline std::string grid_song_midi(const GridSong& s, GridTruth& truth) {
    constexpr int ppq = 480;
    detail::Lcg rng{s.seed * 2654435761u + 7u};
    test_support::rendering::MidiTrack track;
    track.tempo(0, static_cast<std::uint32_t>(std::lround(60000000.0 / s.bpm)));
    track.program(0, 0, s.bass_program);
    track.program(0, 1, 4);  // electric piano
    const double tick_seconds = 60.0 / s.bpm / ppq;
    const int lead = static_cast<int>(std::lround(s.lead_in / tick_seconds));
    const int bar1 = lead + s.pickup_beats * ppq;
    // Swing moves every point between two beats: the off-beat eighth to `swing` of the beat,
    // the sixteenths before and after it in proportion.
    auto swung = [&](int tick) {
        if (s.swing == 0.5f || tick < lead) return tick;
        const int beat = (tick - lead) / ppq, within = (tick - lead) % ppq;
        const double f = static_cast<double>(within) / ppq;
        const double g = f < 0.5 ? f * 2.0 * s.swing : s.swing + (f - 0.5) * 2.0 * (1.0 - s.swing);
        return lead + beat * ppq + static_cast<int>(std::lround(g * ppq));
    };
    auto note = [&](int start, int length, int channel, int key, int velocity) {
        const int at = std::max(0, swung(start));
        track.note(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + std::max(length, 10)), channel, key,
                   std::clamp(velocity, 1, 127));
    };
    auto humanise = [&](int at) { return at + rng.jitter(8); };
    auto bass_root = [](int pc) { return 28 + (pc + 12 - 4) % 12; };  // E1 to D#2
    // Pickup: bass walking up into bar 1's root, kick and snare on the pickup beats.
    for (int b = 0; b < s.pickup_beats; ++b) {
        const int at = lead + b * ppq;
        truth.beats.push_back(at * tick_seconds);
        note(humanise(at), ppq - 60, 0, bass_root(s.roots[0]) + (b == s.pickup_beats - 1 ? -1 : -3), 96);
        if (s.drums == Drums::None) continue;
        note(humanise(at), 60, 9, b % 2 == 0 ? 38 : 36, 96);
        note(humanise(at), 40, 9, 42, 60);
    }
    for (int bar = 0; bar < s.bars; ++bar) {
        const int start = bar1 + bar * 4 * ppq;
        truth.downbeats.push_back(start * tick_seconds);
        for (int b = 0; b < 4; ++b) truth.beats.push_back((start + b * ppq) * tick_seconds);
        const int per_chord = std::max(1, s.bars_per_chord);
        const int pc = s.roots[static_cast<std::size_t>(bar / per_chord) % s.roots.size()];
        const int next_pc = s.roots[static_cast<std::size_t>((bar + 1) / per_chord) % s.roots.size()];
        const int root = bass_root(pc);
        const bool minor = pc == 9 || pc == 2 || pc == 4;  // a few minor chords among the majors
        const int chord_root = 60 + pc;
        const int tones[] = {chord_root, chord_root + (minor ? 3 : 4), chord_root + 7};
        switch (s.comp) {
            case Comp::Held:
                for (int t : tones) note(start, 4 * ppq - 30, 1, t, 56);
                break;
            case Comp::HalfBar:
                for (int half : {0, 2})
                    for (int t : tones) note(humanise(start + half * ppq), 2 * ppq - 40, 1, t, 62);
                break;
            case Comp::OffbeatStabs:
                for (int b = 0; b < 4; ++b)
                    for (int t : tones) note(humanise(start + b * ppq + ppq / 2), ppq / 4, 1, t, 64);
                break;
        }
        switch (s.figure) {
            case Figure::RootEighths:
                for (int e = 0; e < 8; ++e)
                    note(humanise(start + e * ppq / 2), ppq / 2 - 40, 0, root + (e == 7 && rng.next(2) ? 12 : 0),
                         e % 2 ? 88 : 102);
                break;
            case Figure::RootFifthQuarters:
                for (int b = 0; b < 4; ++b) note(humanise(start + b * ppq), ppq - 50, 0, b == 2 ? root + 7 : root, 100);
                break;
            case Figure::Syncopated: {
                static const std::array<std::array<int, 6>, 3> steps{{{0, 3, 6, 8, 11, 14}, {0, 3, 7, 10, 12, 14}, {0, 2, 6, 9, 12, 15}}};
                const auto& f = steps[rng.next(3)];
                for (std::size_t k = 0; k < f.size(); ++k) {
                    const int until = k + 1 < f.size() ? f[k + 1] : 16;
                    const int pitch = k == 0 ? root : rng.next(3) == 0 ? root + 12 : rng.next(2) ? root + 7 : root;
                    note(humanise(start + f[k] * ppq / 4), (until - f[k]) * ppq / 4 - 30, 0, pitch, k == 0 ? 104 : 94);
                }
                break;
            }
            case Figure::LongRoots:
                note(humanise(start), 2 * ppq - 40, 0, root, 104);
                note(humanise(start + 2 * ppq), 2 * ppq - 40, 0, rng.next(2) ? root + 7 : root, 96);
                break;
            case Figure::Walking: {
                const int target = bass_root(next_pc);
                const int line[] = {root, root + (minor ? 3 : 4), root + 7, target + (target > root ? -1 : 1)};
                for (int b = 0; b < 4; ++b) note(humanise(start + b * ppq), ppq - 50, 0, line[b], 98);
                break;
            }
        }
        const std::uint32_t push = rng.next(4);
        if (s.drums == Drums::None) continue;
        const int snare = s.drums == Drums::Rimshot ? 37 : 38;
        for (int b = 0; b < 4; ++b) {
            const int at = start + b * ppq;
            if (b % 2 == 1) note(humanise(at), 60, 9, snare, 100);
            if (b % 2 == 0 || s.drums == Drums::FourOnTheFloor || s.drums == Drums::Disco)
                note(humanise(at), 60, 9, 36, b % 2 == 0 ? 104 : 96);
            if (s.drums == Drums::Disco) {
                note(humanise(at), 40, 9, 42, 58);
                note(humanise(at + ppq / 2), ppq / 3, 9, 46, 92);
                continue;
            }
            for (int h = 0; h < s.hats_per_beat; ++h) {
                const int velocity = h == 0 ? 64 : 2 * h == s.hats_per_beat ? 56 : 46;
                note(humanise(at + h * ppq / s.hats_per_beat), 40, 9, 42, velocity + rng.jitter(6));
            }
        }
        if (s.drums == Drums::BusyKick) {
            note(humanise(start + ppq + ppq / 2), 60, 9, 36, 94);
            if (push < 2) note(humanise(start + 3 * ppq + ppq / 2), 60, 9, 36, 90);
        } else if (s.drums != Drums::FourOnTheFloor && s.drums != Drums::Disco) {
            if (push == 0) note(humanise(start + 2 * ppq + ppq / 2), 60, 9, 36, 96);
            if (push == 1) note(humanise(start + ppq + ppq / 2), 60, 9, 36, 92);
        }
    }
    return track.file({0, ppq, false});
}

// Renders the song in `dir`; none when fluidsynth fails.
inline std::optional<GridTruth> render_grid_song(const GridSong& s, const std::filesystem::path& dir) {
    GridTruth truth;
    const std::string midi = grid_song_midi(s, truth);
    test_support::rendering::FluidsynthSettings settings{.gain = 0.6};
    settings.sound_font = s.sound_font;
    auto audio = test_support::rendering::render_midi(midi, dir, s.name, settings);
    if (!audio) return std::nullopt;
    truth.audio = std::move(*audio);
    return truth;
}

}  // namespace test_support::rendering::grid
