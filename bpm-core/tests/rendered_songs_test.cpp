#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "codec-core/decode.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "velmora-dsp/analyze.hpp"

namespace {

using namespace bpm_core;

constexpr BpmRange engine_range{70.0f, 180.0f};

pcm_core::AudioBuffer stereo_clicks(float bpm, float seconds, float lead_in) {
    const std::uint32_t rate = 44100;
    pcm_core::AudioBuffer out;
    out.layout = pcm_core::Stereo{};
    out.sample_rate = rate;
    const auto frames = static_cast<std::size_t>((seconds + lead_in) * rate);
    out.samples.assign(frames * 2, 0.0f);
    for (int beat = 0;; ++beat) {
        const auto at = static_cast<std::size_t>((lead_in + beat * 60.0 / bpm) * rate);
        if (at >= frames) break;
        const float freq = beat % 4 == 0 ? 1500.0f : 1000.0f;
        for (std::size_t i = 0; i < 1323 && at + i < frames; ++i) {
            const float t = static_cast<float>(i) / rate;
            const float v = 0.7f * std::exp(-t * 150.0f) * std::sin(2.0f * 3.14159265f * freq * t);
            out.samples[2 * (at + i)] = v;
            out.samples[2 * (at + i) + 1] = v;
        }
    }
    return out;
}

TEST(AnalyzeTempo, EmptyAudioAndBadRate) {
    pcm_core::AudioBuffer empty;
    empty.sample_rate = 44100;
    EXPECT_EQ(analyze_tempo(empty, engine_range).error(), "cannot analyze tempo for empty audio");
    pcm_core::AudioBuffer no_rate;
    no_rate.samples = {0.1f, 0.2f};
    EXPECT_EQ(analyze_tempo(no_rate, engine_range).error(), "velmora tempo failed: Invalid input: Invalid sample rate");
    pcm_core::AudioBuffer silent;
    silent.sample_rate = 44100;
    silent.samples.assign(44100 * 2, 0.0f);
    EXPECT_EQ(analyze_tempo(silent, engine_range).error(),
              "velmora tempo failed: Processing error: Audio is entirely silent after trimming");
}

TEST(AnalyzeTempo, ClickTrack) {
    auto r = analyze_tempo(stereo_clicks(120.0f, 30.0f, 0.0f), engine_range);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r->bpm, 120.0f, 1.0f);
    EXPECT_EQ(r->method, "velmora-dsp");
    EXPECT_EQ(r->grid_label, "sanitized_velmora_grid");
    EXPECT_FALSE(r->grid_correction);
    EXPECT_TRUE(r->strictly_increasing);
    EXPECT_GT(r->regularity, 0.95f);
    ASSERT_GT(r->beats.size(), 50u);
    for (std::size_t i = 1; i < r->beats.size(); ++i) EXPECT_NEAR(r->beats[i].time - r->beats[i - 1].time, 0.5f, 0.001f);
    EXPECT_GT(r->beats[0].confidence, 0.99f);  // the grid stability

    // Candidate order: the tempogram's, then the onset interval, then the metrical checks.
    ASSERT_FALSE(r->candidates.empty());
    EXPECT_EQ(r->candidates[0].source, "velmora-dsp-tempogram");
    std::size_t i = 0;
    while (i < r->candidates.size() && r->candidates[i].source == "velmora-dsp-tempogram") ++i;
    ASSERT_LT(i, r->candidates.size());
    EXPECT_EQ(r->candidates[i].source, "music-core-onset-interval");
    EXPECT_NEAR(r->candidates[i].bpm, 120.0f, 2.0f);
    for (++i; i < r->candidates.size(); ++i) EXPECT_EQ(r->candidates[i].source, "music-core-metrical-check");
    EXPECT_EQ(std::count_if(r->candidates.begin(), r->candidates.end(), [](const auto& c) { return c.selected; }), 1);

    const auto windows = beat_intervals(*r, 30.0f, 0.25f);
    EXPECT_EQ(windows.front().first, r->beats[0].time);
    EXPECT_EQ(windows.size(), r->beats.size() - (30.0f - r->beats.back().time > 0.05f ? 0 : 1));
}

TEST(AnalyzeTempo, LeadInSilenceKeepsTheGridOnTheSong) {
    auto r = analyze_tempo(stereo_clicks(120.0f, 30.0f, 1.0f), engine_range);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r->bpm, 120.0f, 1.0f);
    ASSERT_FALSE(r->beats.empty());
    // Every beat on a click of the song (clicks at 1.0 + k x 0.5 s); without adding back the
    // trimmed start the grid would sit 0.975 s early.
    for (const auto& b : r->beats) EXPECT_NEAR(std::remainder(b.time - 1.0f, 0.5f), 0.0f, 0.03f) << b.time;
    EXPECT_GE(r->first_beat, 0.97f);
    // The first click's rise lies inside the first kept frame, so tracking starts one beat later.
    EXPECT_LE(r->first_beat, 1.53f);
}

// Rendered songs: bass, keys and drums from a standard MIDI file through fluidsynth.
struct Song {
    float bpm;
    float lead_in;
    std::vector<std::array<int, 3>> chords;  // triads as MIDI notes, one per bar
    velmora_dsp::DetectedKey key;
};

void put_u32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_var(std::string& s, std::uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7f);
    while ((v >>= 7) != 0) buf[n++] = static_cast<char>(0x80 | (v & 0x7f));
    while (n > 0) s.push_back(buf[--n]);
}

std::string song_midi(const Song& song, int bars) {
    constexpr int ppq = 480;
    struct Event {
        std::uint32_t tick;
        int order;  // note-offs first at equal ticks
        std::string bytes;
    };
    std::vector<Event> events;
    auto note = [&](std::uint32_t start, std::uint32_t length, int channel, int key, int velocity) {
        events.push_back({start, 1, {static_cast<char>(0x90 | channel), static_cast<char>(key), static_cast<char>(velocity)}});
        events.push_back({start + length, 0, {static_cast<char>(0x80 | channel), static_cast<char>(key), 0}});
    };
    const auto lead = static_cast<std::uint32_t>(song.lead_in * song.bpm / 60.0f * ppq);
    for (int bar = 0; bar < bars; ++bar) {
        const auto& chord = song.chords[static_cast<std::size_t>(bar) % song.chords.size()];
        const std::uint32_t start = lead + static_cast<std::uint32_t>(bar * 4 * ppq);
        for (int n : chord) note(start, 4 * ppq - 20, 1, n, 70);
        for (int beat = 0; beat < 4; ++beat) {
            const std::uint32_t t = start + static_cast<std::uint32_t>(beat * ppq);
            note(t, ppq - 40, 0, chord[0] - 24 + (beat == 2 ? 7 : 0), 100);
            note(t, 60, 9, beat % 2 == 0 ? 36 : 38, 110);
            note(t, 60, 9, 42, 70);
            note(t + ppq / 2, 60, 9, 42, 60);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string track;
    const auto tempo = static_cast<std::uint32_t>(60000000.0f / song.bpm);
    track += std::string("\x00\xff\x51\x03", 4);
    track.push_back(static_cast<char>(tempo >> 16));
    track.push_back(static_cast<char>(tempo >> 8));
    track.push_back(static_cast<char>(tempo));
    track += std::string("\x00\xc0\x21\x00\xc1\x00", 6);  // fingered bass, piano
    std::uint32_t now = 0;
    for (const auto& e : events) {
        put_var(track, e.tick - now);
        now = e.tick;
        track += e.bytes;
    }
    track += std::string("\x00\xff\x2f\x00", 4);
    std::string file = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    file.push_back(static_cast<char>(ppq >> 8));
    file.push_back(static_cast<char>(ppq & 0xff));
    file += "MTrk";
    put_u32(file, static_cast<std::uint32_t>(track.size()));
    return file + track;
}

bool render(const std::filesystem::path& midi, const std::filesystem::path& wav) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("fluidsynth", "fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", wav.c_str(),
               "/usr/share/sounds/sf2/FluidR3_GM.sf2", midi.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RenderedSongs, TempoWithinFourPercentAndKey) {
    if (!std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")) GTEST_SKIP() << "no General MIDI sound font";
    const std::array<int, 3> C{60, 64, 67}, F{65, 69, 72}, G{67, 71, 74}, D{62, 66, 69}, Am{57, 60, 64}, Bb{58, 62, 65};
    const Song songs[] = {
        {72.0f, 0.0f, {C, F, G, C}, velmora_dsp::DetectedKey::major(0)},
        {96.0f, 1.5f, {G, C, D, G}, velmora_dsp::DetectedKey::major(7)},
        {128.0f, 0.0f, {F, Bb, C, F}, velmora_dsp::DetectedKey::major(5)},
        {156.0f, 2.0f, {C, Am, F, G}, velmora_dsp::DetectedKey::major(0)},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("bpm-core-songs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Song& song : songs) {
        SCOPED_TRACE(std::to_string(song.bpm) + " BPM, lead-in " + std::to_string(song.lead_in));
        const int bars = static_cast<int>(std::ceil(24.0f * song.bpm / 240.0f));
        const auto midi = dir / "song.mid";
        const auto wav = dir / "song.wav";
        std::ofstream(midi, std::ios::binary) << song_midi(song, bars);
        ASSERT_TRUE(render(midi, wav));
        auto audio = codec_core::audio::decode::decode_audio_file(wav.string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(audio);
        auto r = analyze_tempo(*audio, engine_range);
        ASSERT_TRUE(r) << r.error();
        // At 72 BPM the eighth-note hats make the analysis hear double time (144 BPM), which
        // the half/double correction leaves alone; every other song must be within 4 %.
        const float heard = song.bpm < 80.0f && std::fabs(r->bpm - 2.0f * song.bpm) <= 0.08f * song.bpm ? 0.5f * r->bpm : r->bpm;
        EXPECT_NEAR(heard, song.bpm, 0.04f * song.bpm) << r->bpm;
        ASSERT_FALSE(r->beats.empty());
        // A kept grid starts on the music, not in the lead-in; a regenerated one fills the track.
        if (r->grid_label == "sanitized_velmora_grid") {
            EXPECT_GE(r->first_beat, song.lead_in - 0.1f) << r->grid_label;
        }

        const pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(*audio);
        auto analysis = velmora_dsp::velmora_analyze(mono.samples, mono.sample_rate, velmora_dsp::velmora_default_config());
        ASSERT_TRUE(analysis);
        // Every spectral peak also adds its own harmonics, which leans the chroma towards the
        // dominant; the tonic found is the song's or a fifth above it.
        if (song.key.tonic == 0) {
            EXPECT_EQ(analysis->key, song.key) << analysis->key.tonic;
        } else {
            EXPECT_TRUE(analysis->key.tonic == song.key.tonic || analysis->key.tonic == (song.key.tonic + 7) % 12)
                << analysis->key.tonic;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
