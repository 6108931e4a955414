#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pcm-core/layout_conversion.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"
#include "key_names.hpp"
#include "velmora-dsp/analyze.hpp"

namespace {

using namespace velmora_dsp;
using Triad = std::array<int, 3>;

struct KeySong {
    const char* name;
    std::vector<Triad> chords;  // one per bar, repeated
    DetectedKey key;
};

// Piano chords held for a bar, a fingered bass on the root every beat and a piano melody that
// walks the chord tones, at 110 BPM: about 17 s, enough for one window of the key vote.
std::string song_midi(const KeySong& song) {
    constexpr std::uint32_t ppq = 480;
    test_support::rendering::MidiTrack track;
    track.tempo(0, 545455);
    track.program(0, 0, 0);
    track.program(0, 1, 33);
    for (int bar = 0; bar < 8; ++bar) {
        const Triad& chord = song.chords[static_cast<std::size_t>(bar) % song.chords.size()];
        const auto start = static_cast<std::uint32_t>(bar) * 4 * ppq;
        for (int n : chord) track.note(start, start + 4 * ppq - 20, 0, n, 64);
        for (std::uint32_t beat = 0; beat < 4; ++beat) {
            const std::uint32_t at = start + beat * ppq;
            track.note(at, at + ppq - 40, 1, chord[0] - 24, 96);
            track.note(at, at + ppq - 40, 0, chord[beat % 3] + 12, 80);
        }
    }
    return track.file();
}

class RenderedKeySong : public ::testing::TestWithParam<KeySong> {};

// A failed detection also reads C major with confidence 0, so the confidence has to show that
// the key stood out, and songs in other keys and in minor keys show that the mode was told.
TEST_P(RenderedKeySong, KeyModeAndConfidence) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const KeySong& song = GetParam();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora-key-songs-" + std::to_string(::getpid()) + "-" + std::to_string(song.key.tonic));
    auto audio = test_support::rendering::render_midi(song_midi(song), dir, "song", {});
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(audio) << audio.error();
    const pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(*audio);
    auto r = velmora_analyze(mono.samples, mono.sample_rate, velmora_default_config());
    ASSERT_TRUE(r);
    std::printf("%s: confidence %.4f, clarity %.4f\n", song.name, r->key_confidence, r->key_clarity);
    EXPECT_EQ(r->key, song.key);
    // Neither the low-confidence nor the low-clarity warning is due on a clearly tonal song.
    EXPECT_GE(r->key_confidence, 0.3f);
    EXPECT_GE(r->key_clarity, 0.2f);
    EXPECT_TRUE(r->metadata.flags.empty());
}

const Triad C{60, 64, 67}, D{62, 66, 69}, E{64, 68, 71}, F{65, 69, 72}, G{67, 71, 74}, A{57, 61, 64}, Eb{63, 67, 70},
    Ab{56, 60, 63}, Bb{58, 62, 65}, Am{57, 60, 64}, Cm{60, 63, 67}, Dm{62, 65, 69}, Em{64, 67, 71}, Fsm{54, 57, 61};

// Minor songs walk i - VI - VII - i: a harmonic-minor V over a loud bass leans towards the
// parallel major, whose third the bass's fifth partial supplies.
INSTANTIATE_TEST_SUITE_P(Songs, RenderedKeySong,
                         ::testing::Values(KeySong{"C_major", {C, F, G, C}, DetectedKey::major(0)},
                                           KeySong{"G_major", {G, Em, C, D}, DetectedKey::major(7)},
                                           KeySong{"E_flat_major", {Eb, Ab, Bb, Eb}, DetectedKey::major(3)},
                                           KeySong{"A_major", {A, D, E, A}, DetectedKey::major(9)},
                                           KeySong{"A_minor", {Am, F, G, Am}, DetectedKey::minor(9)},
                                           KeySong{"E_minor", {Em, C, D, Em}, DetectedKey::minor(4)},
                                           KeySong{"D_minor", {Dm, Bb, C, Dm}, DetectedKey::minor(2)},
                                           KeySong{"F_sharp_minor", {Fsm, D, E, Fsm}, DetectedKey::minor(6)},
                                           KeySong{"C_minor", {Cm, Ab, Bb, Cm}, DetectedKey::minor(0)}),
                         [](const ::testing::TestParamInfo<KeySong>& info) { return std::string(info.param.name); });

}  // namespace
