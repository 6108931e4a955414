#pragma once

// Bass lines with known notes, rendered to audio at test time through fluidsynth and the
// General MIDI sound font, and the note F-measure of a transcription against them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

namespace bass_lines {

namespace fs = std::filesystem;

inline const fs::path sound_font = test_support::rendering::general_midi_sound_font;

struct Note {
    double start = 0.0, end = 0.0;  // seconds
    int pitch = 0;
    int velocity = 0;
};

struct Song {
    const char* name;
    int program;  // General MIDI program, 0-based (32 acoustic bass, 33 finger, 34 pick, 35 fretless)
    double bpm;
    double seconds;
    std::uint32_t seed;
};

// A walking line between E1 (28) and G3 (55): steps of up to a fifth, eighth to half notes
// with a short release gap, some repeated notes and the odd rest. Deterministic per seed.
inline std::vector<Note> compose(const Song& song) {
    std::uint32_t state = song.seed;
    auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    const double beat = 60.0 / song.bpm;
    const double lengths[] = {0.5, 0.5, 1.0, 1.0, 1.0, 1.5, 2.0};
    std::vector<Note> notes;
    int pitch = 40;
    double at = 0.5;
    while (true) {
        const double length = lengths[next(7)] * beat;
        if (at + length > song.seconds - 0.5) break;
        if (next(12) == 0) {  // a rest
            at += length;
            continue;
        }
        if (next(5) != 0) pitch = std::clamp(pitch + static_cast<int>(next(15)) - 7, 28, 55);
        notes.push_back({at, at + length * 0.85, pitch, 80 + static_cast<int>(next(30))});
        at += length;
    }
    return notes;
}

// A value as six significant digits give it.
inline double six_digits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::strtod(text, nullptr);
}

// The line as a type-1 MIDI file of one track, 960 ticks a quarter, with running status. Times
// are taken to six significant digits and rounded to the nearest tick, ties to even: the figures
// the tests report were measured on lines written that way.
inline std::string line_midi(const Song& song, const std::vector<Note>& notes) {
    constexpr std::uint16_t ticks_per_quarter = 960;
    const auto tempo = static_cast<std::uint32_t>(std::nearbyint(60000000.0 / six_digits(song.bpm)));
    const double seconds_per_tick = tempo * 1e-6 / ticks_per_quarter;
    auto tick = [&](double seconds) { return static_cast<std::uint32_t>(std::nearbyint(six_digits(seconds) / seconds_per_tick)); };
    test_support::rendering::MidiTrack track;
    track.tempo(0, tempo);
    track.program(0, 0, song.program);
    for (const Note& n : notes) track.note(tick(n.start), tick(n.end), 0, n.pitch, n.velocity);
    return track.file({1, ticks_per_quarter, true});
}

// Renders the notes to a 44100 Hz stereo buffer in the given scratch folder.
inline std::expected<pcm_core::AudioBuffer, std::string> render(const Song& song, const std::vector<Note>& notes,
                                                                const fs::path& scratch) {
    return test_support::rendering::render_midi(line_midi(song, notes), scratch, song.name, {.gain = 0.8});
}

struct Score {
    std::size_t reference = 0, estimated = 0, matched = 0;
    double precision() const { return estimated == 0 ? 0.0 : double(matched) / double(estimated); }
    double recall() const { return reference == 0 ? 0.0 : double(matched) / double(reference); }
    double f_measure() const {
        const double p = precision(), r = recall();
        return p + r == 0.0 ? 0.0 : 2.0 * p * r / (p + r);
    }
};

// Notes match when their pitches are equal and their onsets lie within 50 ms; each note
// matches at most once, and the pairing is a largest one (augmenting paths). Gives the
// reference note of each estimated note, or -1.
inline std::vector<std::ptrdiff_t> note_pairing(
    const std::vector<Note>& reference, const std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& estimated) {
    const std::size_t nr = reference.size(), ne = estimated.size();
    std::vector<std::vector<std::size_t>> candidates(nr);
    for (std::size_t r = 0; r < nr; ++r)
        for (std::size_t e = 0; e < ne; ++e)
            if (estimated[e].pitch == reference[r].pitch &&
                std::fabs(static_cast<double>(estimated[e].start_ms) / 1000.0 - reference[r].start) <= 0.05)
                candidates[r].push_back(e);
    std::vector<std::ptrdiff_t> owner(ne, -1);
    std::vector<char> seen;
    auto augment = [&](auto&& self, std::size_t r) -> bool {
        for (std::size_t e : candidates[r]) {
            if (seen[e]) continue;
            seen[e] = 1;
            if (owner[e] < 0 || self(self, static_cast<std::size_t>(owner[e]))) {
                owner[e] = static_cast<std::ptrdiff_t>(r);
                return true;
            }
        }
        return false;
    };
    for (std::size_t r = 0; r < nr; ++r) {
        seen.assign(ne, 0);
        augment(augment, r);
    }
    return owner;
}

inline Score note_f_measure(const std::vector<Note>& reference,
                            const std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& estimated) {
    const std::vector<std::ptrdiff_t> owner = note_pairing(reference, estimated);
    return {reference.size(), estimated.size(),
            static_cast<std::size_t>(std::ranges::count_if(owner, [](std::ptrdiff_t r) { return r >= 0; }))};
}

// The transcription without the overtones of its own notes: a note is left out when another
// note 12, 19, 24 or 28 semitones below (the 2nd to 5th harmonics) starts within 50 ms. The
// note stage's clean-up does this work in the system; here it shows how the lowest notes fare.
inline std::vector<pitch_core::transcription::basic_pitch::NoteEvent> without_overtones(
    const std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& notes) {
    std::vector<pitch_core::transcription::basic_pitch::NoteEvent> kept;
    for (const auto& n : notes) {
        const bool overtone = std::any_of(notes.begin(), notes.end(), [&](const auto& low) {
            const int interval = int(n.pitch) - int(low.pitch);
            const auto apart = n.start_ms > low.start_ms ? n.start_ms - low.start_ms : low.start_ms - n.start_ms;
            return apart <= 50 && (interval == 12 || interval == 19 || interval == 24 || interval == 28);
        });
        if (!overtone) kept.push_back(n);
    }
    return kept;
}

}  // namespace bass_lines
