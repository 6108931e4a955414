/*
 * Runs rendered songs, noise, a drum pattern and note clusters through the whole analysis and
 * checks that weak tonality is reported exactly for the signals without a key. Each case carries a
 * generator that runs inside the test body, so registering the suite renders nothing. A failed
 * render comes back as an empty vector, which the test rejects before analysing. The verdict is
 * read from two warnings, the metadata flags and a summary computed from the same result, and all
 * four must agree.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pcm-core/layout_conversion.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/key_songs.hpp"
#include "test-support/rendering/midi_track.hpp"
#include "test_signals.hpp"
#include "velmora-dsp/analysis/confidence.hpp"
#include "velmora-dsp/analyze.hpp"

namespace {

using namespace velmora_dsp;
namespace ks = test_support::rendering::key_songs;
using test_support::rendering::MidiTrack;

// The process id keeps test processes that run at the same time out of each other's directories.
std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("velmora-key-confidence-" + std::to_string(::getpid()) + "-" + name);
}

std::vector<float> render(const std::string& midi, const std::string& name) {
    const auto dir = scratch(name);
    auto audio = test_support::rendering::render_midi(midi, dir, "song", {.gain = 0.6});
    std::filesystem::remove_all(dir);
    if (!audio) return {};
    // The buffer's own sample rate is dropped here. The test passes 44100 to the analysis, so
    // renders have to come out at that rate.
    return pcm_core::downmix_to_mono(*audio).samples;
}

ks::KeySong tonal(std::string name, int tonic, bool minor, float bpm, std::vector<ks::Step> progression, int keys,
                  ks::Bass bass, int lead, bool drums) {
    ks::KeySong s;
    s.name = std::move(name);
    s.tonic = tonic;
    s.minor = minor;
    s.bpm = bpm;
    s.progression = std::move(progression);
    s.bars = 10;
    s.keys_program = keys;
    s.bass = bass;
    s.bass_velocity = 112;
    s.lead_program = lead;
    s.drums = drums;
    // Repeatable, and different for each song below: C major gives 0 * 31 + 104 = 104, A minor 9 *
    // 31 + 96 = 375.
    s.seed = static_cast<std::uint32_t>(tonic * 31 + bpm);
    return s;
}

// A rock kit alone: kick, snare, hats, toms and a crash, 16 bars at 110 BPM.
std::string drum_kit_midi() {
    MidiTrack t;
    t.tempo(0, 545455);
    for (std::uint32_t bar = 0; bar < 16; ++bar) {
        const std::uint32_t start = bar * 1920;
        if (bar % 4 == 0) t.note(start, start + 200, 9, 49, 100);
        for (std::uint32_t e = 0; e < 8; ++e) {
            const std::uint32_t at = start + e * 240;
            // In every fourth bar the last four eighths swap key 42 for a descending fill: 50, 48,
            // 46, 44.
            t.note(at, at + 60, 9, bar % 4 == 3 && e >= 4 ? 50 - static_cast<int>(e - 4) * 2 : 42, 70);
            if (e == 0 || e == 5) t.note(at, at + 60, 9, 36, 110);
            if (e == 2 || e == 6) t.note(at, at + 60, 9, 38, 100);
        }
    }
    return t.file();
}

// Clusters of five adjacent semitones on piano and strings whose lowest note walks a twelve-tone
// row, under a chromatic line, so no pitch class outweighs another.
std::string atonal_cluster_midi() {
    MidiTrack t;
    t.tempo(0, 600000);
    t.program(0, 0, 0);
    t.program(0, 1, 48);
    const int row[] = {0, 11, 3, 4, 8, 7, 9, 5, 6, 1, 2, 10};
    for (std::uint32_t step = 0; step < 48; ++step) {
        const std::uint32_t at = step * 960;
        // The row entries are distinct, so twelve steps put the lowest note on each pitch class
        // once. Odd passes sit six semitones higher: step 12 starts at 48 + 0 + 6 = 54.
        const int low = 48 + row[step % 12] + (step / 12 % 2) * 6;
        for (int k = 0; k < 5; ++k) t.note(at, at + 940, step % 2, low + k, 80);
        // Takes two row entries a step, offset by five: step 0 plays 36 + 7 and 36 + 9. These keys
        // stay within 36 to 47, below the clusters, so the two parts never strike the same key.
        for (std::uint32_t q = 0; q < 2; ++q) t.note(at + q * 480, at + q * 480 + 440, 0, 36 + row[(step * 2 + q + 5) % 12], 90);
    }
    return t.file();
}

std::vector<float> white_noise(float seconds) {
    velmora_test::Noise noise(777);
    std::vector<float> out(static_cast<std::size_t>(seconds * 44100.0f));
    for (float& v : out) v = 0.3f * noise.next();
    return out;
}

// Noise falling at about 6 dB an octave above 300 Hz.
std::vector<float> red_noise(float seconds) {
    std::vector<float> out = white_noise(seconds);
    float state = 0.0f;
    // A one-pole low-pass written in place: state moves 4% towards the input and then replaces it.
    // The corner lies near 0.04 * 44100 / (2 * pi) = 281 Hz.
    for (float& v : out) v = state += 0.04f * (v - state);
    return out;
}

struct Case {
    const char* name;
    bool tonal;
    std::function<std::vector<float>()> make;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KeyConfidence : public ::testing::TestWithParam<Case> {};

// Clearly tonal renders keep both warnings quiet and the summary's key score up; noise, a drum
// kit and atonal clusters raise both.
TEST_P(KeyConfidence, SeparatesClearFromWeakTonality) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const Case& c = GetParam();
    const std::vector<float> samples = c.make();
    ASSERT_FALSE(samples.empty());
    auto r = velmora_analyze(samples, 44100, velmora_default_config());
    ASSERT_TRUE(r);
    std::printf("%s: confidence %.3f, clarity %.3f\n", c.name, r->key_confidence, r->key_clarity);
    bool low_confidence = false, low_clarity = false;
    for (const auto& w : r->metadata.warnings) {
        low_confidence |= w.starts_with("Low key detection confidence");
        low_clarity |= w.starts_with("Low key clarity");
    }
    bool weak = false;
    for (const auto f : r->metadata.flags) weak |= f == AnalysisFlag::WeakTonality;
    const auto summary = analysis::confidence::compute_confidence_scores(*r);
    bool summary_weak = false;
    for (const auto f : summary.flags) summary_weak |= f == AnalysisFlag::WeakTonality;
    // Equality checks both directions: a tonal case fails on a stray warning, a weak one on a
    // missing warning.
    EXPECT_EQ(low_confidence, !c.tonal);
    EXPECT_EQ(low_clarity, !c.tonal);
    EXPECT_EQ(weak, !c.tonal);
    EXPECT_EQ(summary_weak, !c.tonal);
}

using ks::Bass;
// The argument counts semitones above the tonic, not scale degrees: the F sharp minor song uses 8
// and 10 for D and E major.
constexpr ks::Step M(int d) { return {d, ks::Quality::Major}; }
constexpr ks::Step m(int d) { return {d, ks::Quality::Minor}; }
constexpr ks::Step D7(int d) { return {d, ks::Quality::Dominant7}; }

std::function<std::vector<float>()> song(ks::KeySong s) {
    // Captures a copy, because the parameter is gone by the time the test calls the generator.
    return [s] { return render(ks::key_song_midi(s), s.name); };
}

// The final lambda turns case names into test names, which googletest wants unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Renders, KeyConfidence,
    ::testing::Values(
        Case{"c_major_piano_drums", true, song(tonal("c", 0, false, 104, {M(0), M(5), M(7), M(0)}, 0, Bass::RootFifth, 73, true))},
        Case{"e_flat_major_electric_piano", true, song(tonal("eb", 3, false, 118, {M(0), m(5 + 4), M(5), D7(7)}, 4, Bass::Walking, -1, true))},
        Case{"a_minor_major_dominant", true, song(tonal("am", 9, true, 96, {m(0), m(5), M(7), m(0)}, 0, Bass::RootQuarters, 73, true))},
        Case{"f_sharp_minor_guitar", true, song(tonal("fsm", 6, true, 126, {m(0), M(8), M(10), m(0)}, 25, Bass::Eighths, -1, true))},
        Case{"d_major_strings", true, song(tonal("d", 2, false, 84, {M(0), m(4), M(5), M(7)}, 48, Bass::LongRoot, 71, false))},
        Case{"white_noise", false, [] { return white_noise(20.0f); }},
        Case{"red_noise", false, [] { return red_noise(20.0f); }},
        Case{"drum_kit", false, [] { return render(drum_kit_midi(), "drums"); }},
        Case{"atonal_clusters", false, [] { return render(atonal_cluster_midi(), "clusters"); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
