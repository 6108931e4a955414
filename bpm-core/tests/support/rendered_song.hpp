#pragma once

// Songs with known beats, written as a standard MIDI file and rendered through fluidsynth with
// the General MIDI sound font: fingered bass, piano chords and a drum kit.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace bpm_test {

inline const char* const sound_font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

using Triad = std::array<int, 3>;

struct SongPlan {
    float bpm = 120.0f;
    int bars = 8;
    float lead_in = 0.0f;      // seconds of silence before the first beat
    float drift = 0.0f;        // relative tempo change from the first to the last beat, e.g. 0.03
    int break_bar = -1;        // first of two silent bars, or -1
    bool eighth_hats = true;   // closed hi-hat on every eighth, else on the beats only
    std::vector<Triad> chords{{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}};
};

struct RenderedSong {
    pcm_core::AudioBuffer audio;
    std::vector<double> beats;  // true beat times in seconds, breaks included
};

namespace detail {

inline void put_u32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline void put_var(std::string& s, std::uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7f);
    while ((v >>= 7) != 0) buf[n++] = static_cast<char>(0x80 | (v & 0x7f));
    while (n > 0) s.push_back(buf[--n]);
}

struct Event {
    std::uint32_t tick;
    int order;  // tempo first, then note-offs, then note-ons at equal ticks
    std::string bytes;
};

inline bool silent_bar(const SongPlan& plan, int bar) {
    return plan.break_bar >= 0 && bar >= plan.break_bar && bar < plan.break_bar + 2;
}

}  // namespace detail

// The MIDI file of the plan and its true beat times.
inline std::string song_midi(const SongPlan& plan, std::vector<double>& beats) {
    using detail::Event;
    constexpr std::uint32_t ppq = 480;
    std::vector<Event> events;
    auto note = [&](std::uint32_t start, std::uint32_t length, int channel, int key, int velocity) {
        events.push_back({start, 2, {static_cast<char>(0x90 | channel), static_cast<char>(key), static_cast<char>(velocity)}});
        events.push_back({start + length, 1, {static_cast<char>(0x80 | channel), static_cast<char>(key), 0}});
    };
    auto tempo_event = [&](std::uint32_t tick, std::uint32_t micros) {
        events.push_back({tick, 0, {'\xff', '\x51', '\x03', static_cast<char>(micros >> 16), static_cast<char>(micros >> 8),
                                    static_cast<char>(micros)}});
    };
    const int count = plan.bars * 4;
    auto micros_of = [&](int beat) {
        const double f = count > 1 ? static_cast<double>(beat) / (count - 1) : 0.0;
        return static_cast<std::uint32_t>(std::lround(60000000.0 / (plan.bpm * (1.0 + plan.drift * f))));
    };
    const auto lead = static_cast<std::uint32_t>(std::lround(plan.lead_in * plan.bpm / 60.0 * ppq));
    tempo_event(0, micros_of(0));
    double t = static_cast<double>(lead) / ppq * micros_of(0) / 1e6;
    for (int beat = 0; beat < count; ++beat) {
        const std::uint32_t tick = lead + static_cast<std::uint32_t>(beat) * ppq;
        if (plan.drift != 0.0f) tempo_event(tick, micros_of(beat));
        beats.push_back(t);
        t += micros_of(beat) / 1e6;
    }
    for (int bar = 0; bar < plan.bars; ++bar) {
        if (detail::silent_bar(plan, bar)) continue;
        const Triad& chord = plan.chords[static_cast<std::size_t>(bar) % plan.chords.size()];
        const std::uint32_t start = lead + static_cast<std::uint32_t>(bar) * 4 * ppq;
        for (int n : chord) note(start, 4 * ppq - 20, 1, n, 70);
        for (std::uint32_t beat = 0; beat < 4; ++beat) {
            const std::uint32_t at = start + beat * ppq;
            note(at, ppq - 40, 0, chord[0] - 24 + (beat == 2 ? 7 : 0), 100);
            note(at, 60, 9, beat % 2 == 0 ? 36 : 38, 110);
            note(at, 60, 9, 42, 70);
            if (plan.eighth_hats) note(at + ppq / 2, 60, 9, 42, 60);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string track("\x00\xc0\x21\x00\xc1\x00", 6);  // fingered bass, piano
    std::uint32_t now = 0;
    for (const auto& e : events) {
        detail::put_var(track, e.tick - now);
        now = e.tick;
        track += e.bytes;
    }
    track += std::string("\x00\xff\x2f\x00", 4);
    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    file.push_back(static_cast<char>(ppq >> 8));
    file.push_back(static_cast<char>(ppq & 0xff));
    file += "MTrk";
    detail::put_u32(file, static_cast<std::uint32_t>(track.size()));
    return file + track;
}

inline bool fluidsynth(const std::filesystem::path& midi, const std::filesystem::path& wav) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("fluidsynth", "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", "44100", "-F", wav.c_str(), sound_font,
               midi.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Renders the plan in a scratch folder of its own; nothing when fluidsynth or the sound font is
// missing or the rendering fails.
inline std::optional<RenderedSong> render_song(const SongPlan& plan) {
    if (!std::filesystem::exists(sound_font)) return std::nullopt;
    static int serial = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("bpm-core-song-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir);
    RenderedSong song;
    std::ofstream(dir / "song.mid", std::ios::binary) << song_midi(plan, song.beats);
    std::optional<RenderedSong> out;
    if (fluidsynth(dir / "song.mid", dir / "song.wav")) {
        auto audio = codec_core::audio::decode::decode_audio_file((dir / "song.wav").string(),
                                                                  codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
        if (audio) {
            song.audio = std::move(*audio);
            out = std::move(song);
        }
    }
    std::filesystem::remove_all(dir);
    return out;
}

}  // namespace bpm_test
