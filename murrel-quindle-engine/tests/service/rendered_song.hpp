#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bass_lines.hpp"
#include "murrel-quindle-engine/domain/harmony/analysis.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

// Songs with known bass notes, chords and key: our own MIDI rendered by fluidsynth with the
// General MIDI sound font (fingered bass, piano, drums).
namespace rendered_song {

struct Chord {
    int root = 0;  // pitch class
    bool minor = false;
};

struct SongSpec {
    std::string name;
    float bpm = 120.0f;
    int tonic = 0;
    bool minor = false;
    std::vector<Chord> progression;  // one chord a bar, repeated
    int bars = 8;
    float lead_in = 0.0f;  // seconds of silence before the first bar
};

struct Note {
    double start = 0.0;  // seconds
    double end = 0.0;
    int pitch = 0;
};

struct ChordSpan {
    double start = 0.0;
    double end = 0.0;
    Chord chord;
};

struct RenderedSong {
    pcm_core::AudioBuffer audio;
    std::vector<Note> bass;
    std::vector<ChordSpan> chords;
};

inline bool have_renderer() { return std::filesystem::exists(test_support::rendering::general_midi_sound_font); }

namespace detail {

// The lowest bass note of a pitch class from E1 (MIDI 28) up.
inline int bass_root(int pitch_class) { return 28 + ((pitch_class - 4) % 12 + 12) % 12; }

}  // namespace detail

// The bass plays root, root, fifth and octave each bar; the
// piano strikes the triad every half bar; kick and snare alternate on the beats under eighth-note hats.
inline std::string song_midi(const SongSpec& song, RenderedSong& truth) {
    constexpr int ppq = 480;
    test_support::rendering::MidiTrack track;
    track.tempo(0, static_cast<std::uint32_t>(std::lround(60000000.0 / song.bpm)));
    track.program(0, 0, 33);  // fingered bass
    track.program(0, 1, 0);   // grand piano
    const double seconds_per_tick = 60.0 / song.bpm / ppq;
    const auto lead = static_cast<std::uint32_t>(std::lround(song.lead_in / seconds_per_tick));
    auto note = [&](std::uint32_t start, std::uint32_t length, int channel, int key, int velocity) {
        track.note(start, start + length, channel, key, velocity);
        if (channel == 0) truth.bass.push_back({start * seconds_per_tick, (start + length) * seconds_per_tick, key});
    };
    for (int bar = 0; bar < song.bars; ++bar) {
        const Chord chord = song.progression[static_cast<std::size_t>(bar) % song.progression.size()];
        const std::uint32_t start = lead + static_cast<std::uint32_t>(bar * 4 * ppq);
        truth.chords.push_back({start * seconds_per_tick, (start + 4 * ppq) * seconds_per_tick, chord});
        const int third = chord.minor ? 3 : 4;
        const int pc = (chord.root % 12 + 12) % 12;
        const int piano_root = 60 + pc;  // from C4 up, above the bass's range
        for (const std::uint32_t half : {0u, 2u * ppq}) {
            for (int tone : {0, third, 7}) note(start + half, 2 * ppq - 30, 1, piano_root + tone, 66);
        }
        const int root = detail::bass_root(chord.root);
        const int pattern[] = {root, root, root + 7, root + 12};
        for (int beat = 0; beat < 4; ++beat) {
            const std::uint32_t t = start + static_cast<std::uint32_t>(beat * ppq);
            note(t, ppq * 3 / 4, 0, pattern[beat], 104);
            note(t, 60, 9, beat % 2 == 0 ? 36 : 38, 100);
            note(t, 60, 9, 42, 60);
            note(t + ppq / 2, 60, 9, 42, 50);
        }
    }
    std::sort(truth.bass.begin(), truth.bass.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    return track.file({0, ppq, false});
}

// Renders into `dir` as "<name>.wav" and decodes it; none when fluidsynth fails.
inline std::optional<RenderedSong> render_song(const SongSpec& song, const std::filesystem::path& dir) {
    RenderedSong out;
    auto audio = test_support::rendering::render_midi(song_midi(song, out), dir, song.name, {.gain = 0.6});
    if (!audio) return std::nullopt;
    out.audio = std::move(*audio);
    return out;
}

inline const char* tonic_name(int pc) {
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[((pc % 12) + 12) % 12];
}

// The song's true bass line and the found notes, in the scorer's records.
inline std::vector<bass_lines::Note> reference_notes(const RenderedSong& song) {
    std::vector<bass_lines::Note> reference;
    for (const auto& n : song.bass) reference.push_back({n.start, n.end, n.pitch});
    return reference;
}

inline std::vector<pitch_core::transcription::basic_pitch::NoteEvent> estimated_notes(
    const std::vector<murrel_quindle_engine::domain::note::BassNote>& notes) {
    std::vector<pitch_core::transcription::basic_pitch::NoteEvent> estimated;
    for (const auto& n : notes) {
        pitch_core::transcription::basic_pitch::NoteEvent e;
        e.start_ms = n.start_ms;
        e.end_ms = n.end_ms;
        e.pitch = static_cast<std::uint8_t>(n.pitch);
        estimated.push_back(e);
    }
    return estimated;
}

// Onset within 50 ms and the same pitch, each note matched at most once.
inline bass_lines::Score note_score(const RenderedSong& song,
                                    const std::vector<murrel_quindle_engine::domain::note::BassNote>& notes) {
    return bass_lines::note_f_measure(reference_notes(song), estimated_notes(notes));
}

// Share of the song's chord time, in 10 ms steps, recognised with the right root and the
// right major or minor third.
inline double chord_accuracy(const std::vector<murrel_quindle_engine::domain::harmony::ChordRegion>& regions,
                             const std::vector<ChordSpan>& truth) {
    using harmony_core::note::pitch::ChordQuality;
    double right = 0.0, total = 0.0;
    for (const auto& span : truth) {
        for (double t = span.start; t < span.end; t += 0.01) {
            total += 1.0;
            const auto ms = static_cast<std::uint64_t>(t * 1000.0);
            for (const auto& r : regions) {
                if (!r.chord || ms < r.start_ms || ms >= r.end_ms) continue;
                const ChordQuality q = r.chord->quality;
                const bool minor = q == ChordQuality::Minor || q == ChordQuality::Minor7 ||
                                   q == ChordQuality::MinorMajor7 || q == ChordQuality::Minor6 ||
                                   q == ChordQuality::Minor9;
                if (r.chord->root == ((span.chord.root % 12) + 12) % 12 && minor == span.chord.minor) right += 1.0;
                break;
            }
        }
    }
    return total > 0.0 ? right / total : 0.0;
}

}  // namespace rendered_song
