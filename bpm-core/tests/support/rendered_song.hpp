#pragma once

// Songs with known beats, written as a standard MIDI file and rendered through fluidsynth with
// the General MIDI sound font: fingered bass, piano chords and a drum kit.

#include "test-support/rendering/draw.hpp"
#include <unistd.h>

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

namespace bpm_test {

using Triad = std::array<int, 3>;

struct SongPlan {
    float bpm = 120.0f;
    int bars = 8;
    float lead_in = 0.0f;      // seconds of silence before the first beat
    float drift = 0.0f;        // relative tempo change from the first to the last beat, e.g. 0.03
    int break_bar = -1;        // first of two silent bars, or -1
    int hats_per_beat = 2;     // closed hi-hats per beat: 1 (on the beats), 2 (eighths) or 4 (sixteenths)
    // Bass line: root on the beats with the fifth on beat 3, roots in eighths, a syncopated
    // sixteenth figure, or a walking line of chord tones and passing notes.
    enum class Bass { Quarters, RootEighths, SyncopatedSixteenths, Walking } bass = Bass::Quarters;
    // Non-zero: a kick on an off-beat in some bars, bass and drums a few ms off the grid and
    // velocities spread, all drawn from this seed.
    std::uint32_t seed = 0;
    // A shuffle feel: every off-beat eighth (hats, bass) on the last triplet of its beat.
    bool shuffle = false;
    int drum_kit = 0;       // General MIDI drum kit (program on the drum channel): 0, 16, 25, 32, 40 ...
    int bass_program = 33;  // General MIDI bass: 33 fingered, 34 picked, 35 fretless, 38 synth
    std::vector<Triad> chords{{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}};
};

struct RenderedSong {
    pcm_core::AudioBuffer audio;
    std::vector<double> beats;  // true beat times in seconds, breaks included
};

namespace detail {

inline bool silent_bar(const SongPlan& plan, int bar) {
    return plan.break_bar >= 0 && bar >= plan.break_bar && bar < plan.break_bar + 2;
}

using test_support::rendering::Draw;

}  // namespace detail

// The MIDI file of the plan and its true beat times.
inline std::string song_midi(const SongPlan& plan, std::vector<double>& beats) {
    constexpr std::uint32_t ppq = 480;
    test_support::rendering::MidiTrack track;
    track.program(0, 0, plan.bass_program);
    track.program(0, 1, 0);  // piano
    if (plan.drum_kit != 0) track.program(0, 9, plan.drum_kit);
    auto note = [&](std::uint32_t start, std::uint32_t length, int channel, int key, int velocity) {
        track.note(start, start + length, channel, key, velocity);
    };
    const int count = plan.bars * 4;
    auto micros_of = [&](int beat) {
        const double f = count > 1 ? static_cast<double>(beat) / (count - 1) : 0.0;
        return static_cast<std::uint32_t>(std::lround(60000000.0 / (plan.bpm * (1.0 + plan.drift * f))));
    };
    const auto lead = static_cast<std::uint32_t>(std::lround(plan.lead_in * plan.bpm / 60.0 * ppq));
    track.tempo(0, micros_of(0));
    double t = static_cast<double>(lead) / ppq * micros_of(0) / 1e6;
    for (int beat = 0; beat < count; ++beat) {
        const std::uint32_t tick = lead + static_cast<std::uint32_t>(beat) * ppq;
        if (plan.drift != 0.0f) track.tempo(tick, micros_of(beat));
        beats.push_back(t);
        t += micros_of(beat) / 1e6;
    }
    detail::Draw draw{plan.seed * 2654435761u + 1u};
    // Up to ~6 ms early or late (a tick is ~1 ms at 120 BPM) and velocities spread by +-12.
    auto jitter = [&](std::uint32_t at) {
        if (plan.seed == 0) return at;
        const int shift = static_cast<int>(draw.below(13)) - 6;
        return static_cast<std::uint32_t>(std::max(0, static_cast<int>(at) + shift));
    };
    auto loudness = [&](int velocity) {
        if (plan.seed == 0) return velocity;
        return std::clamp(velocity + static_cast<int>(draw.below(25)) - 12, 1, 127);
    };
    // Sixteenth steps of the syncopated figures (of 16 per bar); the seed picks one.
    static constexpr std::array<std::array<int, 7>, 3> figures{{
        {0, 3, 6, 8, 10, 11, 14}, {0, 2, 3, 7, 8, 11, 13}, {0, 3, 5, 8, 9, 12, 15}}};
    const auto& figure = figures[plan.seed % figures.size()];
    const std::uint32_t sixteenth = ppq / 4;
    // Where the off-beat eighth of a beat falls.
    const std::uint32_t off_beat = plan.shuffle ? 2 * ppq / 3 : ppq / 2;
    for (int bar = 0; bar < plan.bars; ++bar) {
        if (detail::silent_bar(plan, bar)) continue;
        const Triad& chord = plan.chords[static_cast<std::size_t>(bar) % plan.chords.size()];
        const Triad& next = plan.chords[static_cast<std::size_t>(bar + 1) % plan.chords.size()];
        const std::uint32_t start = lead + static_cast<std::uint32_t>(bar) * 4 * ppq;
        const int root = chord[0] - 24;
        for (int n : chord) note(start, 4 * ppq - 20, 1, n, loudness(70));
        switch (plan.bass) {
            case SongPlan::Bass::Quarters:
                for (std::uint32_t beat = 0; beat < 4; ++beat) {
                    note(jitter(start + beat * ppq), ppq - 40, 0, root + (beat == 2 ? 7 : 0), loudness(100));
                }
                break;
            case SongPlan::Bass::RootEighths:
                for (std::uint32_t e = 0; e < 8; ++e) {
                    const std::uint32_t at = start + (e / 2) * ppq + (e % 2 ? off_beat : 0);
                    note(jitter(at), (e % 2 ? ppq - off_beat : off_beat) - 30, 0, root + (e == 7 ? 12 : 0), loudness(e % 2 ? 90 : 100));
                }
                break;
            case SongPlan::Bass::SyncopatedSixteenths:
                for (std::size_t i = 0; i < figure.size(); ++i) {
                    const int step = figure[i];
                    const int until = i + 1 < figure.size() ? figure[i + 1] : 16;
                    const int offsets[] = {0, 0, 7, 12, 0, 10, 7};
                    note(jitter(start + static_cast<std::uint32_t>(step) * sixteenth),
                         static_cast<std::uint32_t>(until - step) * sixteenth - 20, 0, root + offsets[i],
                         loudness(step % 4 == 0 ? 105 : 95));
                }
                break;
            case SongPlan::Bass::Walking: {
                // Root, a chord tone, another, then a step into the next bar's root.
                const int target = next[0] - 24;
                const int tones[] = {root, chord[1] - 24, chord[2] - 24, target + (target > root ? -1 : 1)};
                for (std::uint32_t beat = 0; beat < 4; ++beat) {
                    note(jitter(start + beat * ppq), ppq - 40, 0, tones[beat], loudness(100));
                }
                break;
            }
        }
        // Some bars of a seeded song push the kick onto the "and" of beat 3.
        const bool pushed_kick = plan.seed != 0 && draw.below(3) == 0;
        if (pushed_kick) note(jitter(start + 2 * ppq + off_beat), 60, 9, 36, loudness(100));
        for (std::uint32_t beat = 0; beat < 4; ++beat) {
            const std::uint32_t at = start + beat * ppq;
            note(jitter(at), 60, 9, beat % 2 == 0 ? 36 : 38, loudness(110));
            note(jitter(at), 60, 9, 42, loudness(70));
            // Off-beat hats a little softer than the one on the beat, the eighth above the sixteenths.
            const int per_beat = std::max(plan.hats_per_beat, 1);
            for (int h = 1; h < per_beat; ++h) {
                const int velocity = 2 * h == per_beat ? 60 : 50;
                const std::uint32_t step = per_beat == 2 ? off_beat : static_cast<std::uint32_t>(h) * ppq / static_cast<std::uint32_t>(per_beat);
                note(jitter(at + step), 60, 9, 42, loudness(velocity));
            }
        }
    }
    return track.file({0, ppq, false});
}

// Renders the plan in a scratch folder of its own; nothing when the sound font is missing or
// the rendering fails.
inline std::optional<RenderedSong> render_song(const SongPlan& plan) {
    namespace rendering = test_support::rendering;
    if (!std::filesystem::exists(rendering::general_midi_sound_font)) return std::nullopt;
    static int serial = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("bpm-core-song-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    RenderedSong song;
    auto audio = rendering::render_midi(song_midi(plan, song.beats), dir, "song", {.gain = 0.6, .effects = false});
    std::filesystem::remove_all(dir);
    if (!audio) return std::nullopt;
    song.audio = std::move(*audio);
    return song;
}

}  // namespace bpm_test
