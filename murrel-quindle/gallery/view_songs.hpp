#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"

// Made-up songs for the views' gallery and benchmarks: a bass line walking over the four
// strings, one chord per region and a waveform summary with its reduced levels.
namespace murrel_quindle::views::songs {

using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::session::Session;

inline Session make_song(std::size_t note_count, std::uint64_t duration_ms, std::size_t chord_count) {
    Session s;
    s.title = "Gallery groove";
    murrel_quindle_engine::domain::session::AudioMetadata audio;
    audio.duration_ms = duration_ms;
    audio.sample_rate = 44100;
    audio.channels = 2;
    s.audio_metadata = audio;
    s.tempo_bpm = 120;
    const double slot = static_cast<double>(duration_ms) / static_cast<double>(std::max<std::size_t>(note_count, 1));
    static constexpr std::int32_t line[8] = {28, 35, 40, 38, 33, 40, 43, 45};
    static constexpr std::uint8_t velocities[5] = {44, 70, 96, 112, 124};
    for (std::size_t i = 0; i < note_count; ++i) {
        BassNote n;
        n.id = "note-" + std::to_string(i + 1);
        n.start_ms = static_cast<std::uint64_t>(slot * static_cast<double>(i));
        n.end_ms = n.start_ms + static_cast<std::uint64_t>(slot * 0.8);
        n.pitch = line[i % 8];
        // Fingering as a bass player would: E, A, D, G strings from the lowest pitch up.
        const std::int32_t opens[4] = {43, 38, 33, 28};
        n.string = 3;
        for (std::size_t k = 0; k < 4; ++k)
            if (n.pitch >= opens[k]) {
                n.string = k;
                break;
            }
        n.fret = static_cast<std::uint8_t>(n.pitch - opens[n.string]);
        n.velocity = velocities[(i * 7) % 5];
        n.technique = static_cast<murrel_quindle_engine::domain::note::NoteTechnique>(i % 11 == 5 ? 1 : (i % 13 == 7 ? 4 : 0));
        s.notes.push_back(std::move(n));
    }
    static constexpr const char* names[6] = {"Em7", "A7", "Dmaj7", "G", "C#m7b5", "F#7"};
    const double span = static_cast<double>(duration_ms) / static_cast<double>(std::max<std::size_t>(chord_count, 1));
    for (std::size_t i = 0; i < chord_count; ++i) {
        murrel_quindle_engine::domain::harmony::ChordRegion c;
        if (auto parsed = harmony_core::note::pitch::parse_chord_name(names[i % 6])) c.chord = *parsed;
        c.start_ms = static_cast<std::uint64_t>(span * static_cast<double>(i));
        c.end_ms = static_cast<std::uint64_t>(span * static_cast<double>(i + 1));
        c.confidence = 0.8f;
        s.chords.push_back(std::move(c));
    }
    s.waveform_overview = murrel_quindle_engine::infra::decode::demo_waveform_overview(s.notes, 4096);
    auto level = s.waveform_overview;
    while (true) {
        s.waveform_levels.push_back(level);
        if (level.size() <= 256) break;
        std::vector<murrel_quindle_engine::domain::session::WaveformPoint> half((level.size() + 1) / 2);
        for (std::size_t i = 0; i < half.size(); ++i) {
            const auto& a = level[2 * i];
            const auto& b = level[std::min(2 * i + 1, level.size() - 1)];
            half[i] = {std::max(a.peak, b.peak), std::max(a.rms, b.rms)};
        }
        level = std::move(half);
    }
    s.playback.end_ms = duration_ms;
    return s;
}

// A 120 BPM song whose bar 1 begins after 0.7 s (grid origin 700 ms), with a pickup note
// on the last beat of the lead-in and then a note on every beat, a chord a bar.
inline Session lead_in_song() {
    Session s = make_song(29, 15000, 7);
    s.title = "Lead-in groove";
    s.grid_origin_ms = 700;
    for (std::size_t i = 0; i < s.notes.size(); ++i) {
        s.notes[i].start_ms = i == 0 ? 200 : 700 + 500 * (i - 1);
        s.notes[i].end_ms = s.notes[i].start_ms + 380;
    }
    for (std::size_t i = 0; i < s.chords.size(); ++i) {
        s.chords[i].start_ms = 700 + 2000 * i;
        s.chords[i].end_ms = 2700 + 2000 * i;
    }
    return s;
}

}  // namespace murrel_quindle::views::songs
