#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/rendered_song.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

// Songs for the note-accuracy figures in more styles than the shared rendered songs: the bass
// line's style and General MIDI sound, the keys' sound, register and rhythm, the hats, and a
// seed that varies velocities, timing and the choices a line makes. Each song renders as the
// full mix or as its bass alone (the true stem). With the defaults a song is the shared
// rendered song, note for note.
namespace mq_bench {

enum class Line {
    RootFifthOctave,  // root, root, fifth, octave on the beats
    RootEighths,      // the root on every eighth
    RootFifth,        // root and fifth on the beats, the fifth above or below
    Syncopated,       // a sixteenth-note pattern of roots, fifths and octaves
    Walking,          // quarter notes through chord and scale tones, approaching the next root
    LongRoots,        // the root held for a bar or half a bar
    SlapEighths,      // slapped root eighths with octave pops, a fifth and quiet short ghost notes
    SlapSixteenths,   // slapped sixteenths of roots with octave pops, fifths and ghost notes
    FretlessSlides,   // legato chord tones, each note held to the next, half of them slid into
    SynthArpeggio,    // root, fifth, octave and tenth arpeggiated in eighths
    GhostedEighths,   // root eighths with a quiet short ghost note on the sixteenth between some
};

enum class Keys {
    HalfBarStrikes,  // the triad every half bar
    HeldBar,         // the triad held through the bar
    OffbeatStabs,    // short triads on the off-beats
};

struct MixSong {
    rendered_song::SongSpec song;
    Line line = Line::RootFifthOctave;
    int bass_program = 33;  // 0-based GM: 32 acoustic, 33 finger, 34 pick, 35 fretless, 38/39 synth
    int keys_program = 0;   // 0 piano, 4 electric piano, 16 organ, 48 strings
    Keys keys = Keys::HalfBarStrikes;
    int keys_root = 60;  // lowest root of the keys' triads (C4); 48 puts them in the bass's range
    bool sixteenth_hats = false;
    std::uint32_t seed = 0;  // 0: every note exactly on the grid at a fixed velocity
    std::string sound_font = test_support::rendering::general_midi_sound_font;
    bool busy_kick = false;  // kicks on off-beat eighths and sixteenths too, under the bass
    int pad_program = -1;  // a second keys voice holding the chord and its octave through each bar
    bool busy_toms = false;  // low and high floor toms on off-beat sixteenths of beats 1 and 3, under the bass
    int bass_octave = 0;     // 12: the whole line an octave up (E2 to D#3 roots)
    int bass_velocity = 0;   // 0: the line's usual strength (104); else the strength of its full notes
    // The seventh the keys and pad add above each chord of the progression (10 minor, 11 major),
    // none where 0 or not given; the bass and the truth's triad are as without.
    std::vector<int> sevenths{};
    bool half_bar_changes = false;  // each chord of the progression lasts half a bar
    bool half_time = false;  // the kick on 1 and the snare on 3 alone: a half-time groove
};

namespace detail {

struct Random {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
    // -spread..spread, or 0 for an unseeded song.
    int jitter(int spread, bool seeded) { return seeded ? static_cast<int>(next(2 * spread + 1)) - spread : 0; }
};

struct BassHit {
    double beat;    // from the bar's start
    double length;  // in beats
    int pitch;
    int velocity = 0;  // 0: the line's usual strength
    bool slide = false;  // slid into from a semitone below over its first 60 ms
};

// Scale steps above the chord root that a walking line passes through.
inline int scale_tone(int root, bool minor, int degree) {
    // One table, rows major and minor (a choice between two arrays read as unset under the sanitizers).
    static constexpr int steps[2][7] = {{0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}};
    const int octave = degree / 7;
    return root + 12 * octave + steps[minor ? 1 : 0][degree % 7];
}

inline std::vector<BassHit> bar_line(const MixSong& s, const rendered_song::Chord& chord,
                                     const rendered_song::Chord& next_chord, Random& rng) {
    const int root = rendered_song::detail::bass_root(chord.root);
    const int next_root = rendered_song::detail::bass_root(next_chord.root);
    const bool seeded = s.seed != 0;
    std::vector<BassHit> hits;
    switch (s.line) {
        case Line::RootFifthOctave: {
            const int pattern[] = {root, root, root + 7, root + 12};
            for (int beat = 0; beat < 4; ++beat) hits.push_back({double(beat), 0.75, pattern[beat]});
            break;
        }
        case Line::RootEighths:
            for (int e = 0; e < 8; ++e) hits.push_back({e * 0.5, 0.42, root});
            break;
        case Line::RootFifth: {
            const int fifth = root - 5 >= 28 && rng.next(2) == 0 ? root - 5 : root + 7;
            for (int beat = 0; beat < 4; ++beat) hits.push_back({double(beat), 0.85, beat % 2 == 0 ? root : fifth});
            break;
        }
        case Line::Syncopated: {
            // Sixteenth positions and lengths of a few common figures.
            static const std::vector<std::vector<std::pair<int, int>>> figures = {
                {{0, 3}, {3, 1}, {6, 2}, {8, 3}, {11, 3}, {14, 2}},
                {{0, 2}, {3, 3}, {6, 2}, {10, 2}, {12, 3}},
                {{0, 3}, {4, 2}, {7, 3}, {10, 1}, {11, 2}, {14, 2}},
            };
            const auto& figure = figures[seeded ? rng.next(3) : 0];
            for (std::size_t k = 0; k < figure.size(); ++k) {
                const std::uint32_t pick = seeded ? rng.next(6) : 0;
                const int pitch = k == 0 || pick < 3 ? root : pick < 5 ? root + 12 : root + 7;
                hits.push_back({figure[k].first * 0.25, figure[k].second * 0.25 * 0.9, pitch});
            }
            break;
        }
        case Line::Walking: {
            hits.push_back({0.0, 0.9, root});
            const int second = scale_tone(root, chord.minor, seeded ? 1 + static_cast<int>(rng.next(2)) : 2);
            const int third = scale_tone(root, chord.minor, seeded ? 3 + static_cast<int>(rng.next(2)) : 4);
            hits.push_back({1.0, 0.9, second});
            hits.push_back({2.0, 0.9, third});
            // A half step into the next root, from above or below.
            const int approach = seeded && rng.next(2) == 0 ? next_root + 1 : next_root - 1;
            hits.push_back({3.0, 0.9, approach < 28 ? next_root + 1 : approach});
            break;
        }
        case Line::SlapEighths: {
            // R root, O its octave, F the fifth, g a ghost: the root muted, quiet and short.
            enum Step { R, O, F, g };
            static constexpr Step figures[2][8] = {{R, R, O, R, g, R, O, R}, {R, g, R, R, O, R, g, F}};
            const auto& figure = figures[seeded ? rng.next(2) : 0];
            for (int e = 0; e < 8; ++e) {
                const Step step = figure[e];
                const int pitch = step == O ? root + 12 : step == F ? root + 7 : root;
                hits.push_back({e * 0.5, step == g ? 0.2 : 0.42, pitch, step == g ? 48 : 0});
            }
            break;
        }
        case Line::SlapSixteenths: {
            // R root, O its octave, F the fifth, g a ghost; - a rest.
            enum Step { R, O, F, g, rest };
            static constexpr Step figures[2][16] = {{R, rest, g, R, O, rest, R, g, R, rest, O, R, g, R, F, O},
                                                    {R, g, R, rest, O, g, R, rest, R, R, g, O, rest, F, R, g}};
            const auto& figure = figures[seeded ? rng.next(2) : 0];
            for (int q = 0; q < 16; ++q) {
                const Step step = figure[q];
                if (step == rest) continue;
                const int pitch = step == O ? root + 12 : step == F ? root + 7 : root;
                hits.push_back({q * 0.25, step == g ? 0.12 : 0.2, pitch, step == g ? 44 : step == O ? 112 : 0});
            }
            break;
        }
        case Line::FretlessSlides: {
            const int third = root + (chord.minor ? 3 : 4);
            const int approach = next_root - 2 >= 28 ? next_root - 2 : next_root + 2;
            const BassHit figure[] = {{0.0, 1.5, root, 0, true}, {1.5, 0.5, root + 7}, {2.0, 1.0, third, 0, true},
                                      {3.0, 1.0, approach, 0, seeded && rng.next(2) == 0}};
            for (const BassHit& h : figure) hits.push_back(h);
            break;
        }
        case Line::SynthArpeggio: {
            const int tenth = root + 12 + (chord.minor ? 3 : 4);
            const int up[] = {root, root + 7, root + 12, tenth, root + 12, root + 7, root, root + 7};
            for (int e = 0; e < 8; ++e) hits.push_back({e * 0.5, 0.45, up[e]});
            break;
        }
        case Line::GhostedEighths:
            for (int e = 0; e < 8; ++e) {
                const bool ghost_after = e % 2 == 1 && (!seeded || rng.next(3) != 0);
                hits.push_back({e * 0.5, ghost_after ? 0.22 : 0.42, root});
                if (ghost_after) hits.push_back({e * 0.5 + 0.25, 0.15, root, 46});
            }
            break;
        case Line::LongRoots:
            if (seeded && rng.next(3) == 0) {
                hits.push_back({0.0, 1.9, root});
                hits.push_back({2.0, 1.9, rng.next(2) == 0 ? root : root + 7});
            } else {
                hits.push_back({0.0, 3.9, root});
            }
            break;
    }
    return hits;
}

}  // namespace detail

// The song as MIDI; the truth gets its bass notes and chords. With `bass_only` nothing but the
// bass is written.
inline std::string mix_song_midi(const MixSong& s, rendered_song::RenderedSong& truth, bool bass_only = false) {
    constexpr int ppq = 480;
    const rendered_song::SongSpec& song = s.song;
    const bool seeded = s.seed != 0;
    detail::Random rng{s.seed};
    test_support::rendering::MidiTrack track;
    track.tempo(0, static_cast<std::uint32_t>(std::lround(60000000.0 / song.bpm)));
    track.program(0, 0, s.bass_program);
    if (!bass_only) track.program(0, 1, s.keys_program);
    if (!bass_only && s.pad_program >= 0) track.program(0, 2, s.pad_program);
    const double seconds_per_tick = 60.0 / song.bpm / ppq;
    const auto lead = static_cast<std::uint32_t>(std::lround(song.lead_in / seconds_per_tick));
    auto note = [&](std::uint32_t start, std::uint32_t length, int channel, int key, int velocity) {
        if (channel == 0)
            truth.bass.push_back({start * seconds_per_tick, (start + length) * seconds_per_tick, key});
        else if (bass_only)
            return;
        track.note(start, start + length, channel, key, std::clamp(velocity, 1, 127));
    };
    const auto& progression = song.progression;
    const std::size_t per_bar = s.half_bar_changes ? 2 : 1;
    const auto chord_at = [&](std::size_t index) { return progression[index % progression.size()]; };
    for (int bar = 0; bar < song.bars; ++bar) {
        const std::uint32_t start = lead + static_cast<std::uint32_t>(bar * 4 * ppq);
        // The bar's chords, each over [first, first + beats) of its beats.
        const int beats = 4 / static_cast<int>(per_bar);
        for (std::size_t part = 0; part < per_bar; ++part) {
            const std::size_t index = static_cast<std::size_t>(bar) * per_bar + part;
            const rendered_song::Chord chord = chord_at(index);
            const auto from = start + static_cast<std::uint32_t>(static_cast<int>(part) * beats * ppq);
            truth.chords.push_back({from * seconds_per_tick, (from + beats * ppq) * seconds_per_tick, chord});
            const int third = chord.minor ? 3 : 4;
            const int keys_root = s.keys_root + (chord.root % 12 + 12) % 12;
            const int seventh = index % progression.size() < s.sevenths.size() ? s.sevenths[index % progression.size()] : 0;
            std::vector<int> tones{0, third, 7};
            if (seventh > 0) tones.push_back(seventh);
            const auto held = static_cast<std::uint32_t>(beats * ppq - 30);
            switch (s.keys) {
                case Keys::HalfBarStrikes:
                    for (std::uint32_t half = 0; half < static_cast<std::uint32_t>(beats * ppq); half += 2u * ppq)
                        for (int tone : tones) note(from + half, 2 * ppq - 30, 1, keys_root + tone, 66);
                    break;
                case Keys::HeldBar:
                    for (int tone : tones) note(from, held, 1, keys_root + tone, 58);
                    break;
                case Keys::OffbeatStabs:
                    for (int beat = 0; beat < beats; ++beat)
                        for (int tone : tones) note(from + beat * ppq + ppq / 2, ppq / 4, 1, keys_root + tone, 62);
                    break;
            }
            if (s.pad_program >= 0) {
                std::vector<int> pad{0, third, 7, 12};
                if (seventh > 0) pad.push_back(seventh);
                for (int tone : pad) note(from, held, 2, keys_root + tone, 54);
            }
        }
        for (std::size_t part = 0; part < per_bar; ++part) {
            const std::size_t index = static_cast<std::size_t>(bar) * per_bar + part;
            const auto from = start + static_cast<std::uint32_t>(static_cast<int>(part) * beats * ppq);
            for (detail::BassHit hit : detail::bar_line(s, chord_at(index), chord_at(index + 1), rng)) {
                // Half a bar takes the line's first half, its roots on the change.
                if (s.half_bar_changes) {
                    if (hit.beat >= beats) continue;
                    hit.length = std::min(hit.length, beats - hit.beat);
                }
                const int offset = static_cast<int>(std::lround(hit.beat * ppq)) + rng.jitter(12, seeded);
                const auto at = static_cast<std::uint32_t>(std::max<int>(0, static_cast<int>(from) + offset));
                const auto length = static_cast<std::uint32_t>(std::lround(hit.length * ppq));
                const int strength = hit.velocity != 0 ? hit.velocity : s.bass_velocity != 0 ? s.bass_velocity : 104;
                note(at, length, 0, hit.pitch + s.bass_octave, strength + rng.jitter(14, seeded));
                if (hit.slide) {
                    // From a semitone under (the bend range is two semitones each way) up to the pitch over 60 ms.
                    const auto steps = static_cast<std::uint32_t>(std::max<long>(1, std::lround(0.060 / seconds_per_tick / 6)));
                    for (std::uint32_t k = 0; k < 6; ++k) track.pitch_bend(at + k * steps, 0, -4096 + static_cast<int>(k) * 4096 / 6);
                    track.pitch_bend(at + 6 * steps, 0, 0);
                }
            }
        }
        for (int beat = 0; beat < 4; ++beat) {
            const std::uint32_t t = start + static_cast<std::uint32_t>(beat * ppq);
            if (!s.half_time)
                note(t, 60, 9, beat % 2 == 0 ? 36 : 38, 100);
            else if (beat % 2 == 0)
                note(t, 60, 9, beat == 0 ? 36 : 38, 100);
            if (s.busy_kick) {
                // On the "and" of every beat, and the last sixteenth of beats 2 and 4.
                note(t + ppq / 2, 60, 9, 36, 92);
                if (beat % 2 == 1) note(t + 3 * ppq / 4, 60, 9, 36, 84);
            }
            if (s.busy_toms && beat % 2 == 0) {
                note(t + ppq / 4, 60, 9, 41, 90);
                note(t + 3 * ppq / 4, 60, 9, 43, 84);
            }
            if (s.sixteenth_hats) {
                for (int q = 0; q < 4; ++q) note(t + q * ppq / 4, 40, 9, 42, q == 0 ? 60 : q == 2 ? 52 : 40);
            } else {
                note(t, 60, 9, 42, 60);
                note(t + ppq / 2, 60, 9, 42, 50);
            }
        }
    }
    std::sort(truth.bass.begin(), truth.bass.end(),
              [](const rendered_song::Note& a, const rendered_song::Note& b) { return a.start < b.start; });
    return track.file({0, ppq, false});
}

// Renders into `dir` as "<name>.wav" (or "<name>-bass.wav") and decodes it; none when
// fluidsynth fails.
inline std::optional<rendered_song::RenderedSong> render_mix_song(const MixSong& s, const std::filesystem::path& dir,
                                                                  bool bass_only = false) {
    rendered_song::RenderedSong out;
    const std::string midi = mix_song_midi(s, out, bass_only);
    // MQ_RENDER_GAIN and MQ_RENDER_RATE play the songs louder or softer, or at another rate (a
    // look at how the reading depends on them; keep such renderings in a cache of their own).
    const char* gain = std::getenv("MQ_RENDER_GAIN");
    const char* rate = std::getenv("MQ_RENDER_RATE");
    auto audio = test_support::rendering::render_midi(
        midi, dir, s.song.name + (bass_only ? "-bass" : ""),
        {.gain = gain != nullptr ? std::atof(gain) : 0.6,
         .sample_rate = rate != nullptr ? static_cast<std::uint32_t>(std::atoi(rate)) : 44100u,
         .sound_font = s.sound_font});
    if (!audio) return std::nullopt;
    out.audio = std::move(*audio);
    return out;
}

}  // namespace mq_bench
