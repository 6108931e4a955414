#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"
#include "test_support.hpp"
#include "transcribe_test_support.hpp"

// An A1 held two bars at 120 BPM under the General MIDI kit's kick or floor toms on six
// off-beats, rendered by fluidsynth, and the same root let go 40 ms before each drum and struck
// again on it. Held roots under busy kicks and toms were struck again on the drums in the mix;
// a root struck again on a drum must never read as the drum alone.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
namespace rendering = test_support::rendering;

constexpr int kick = 36, low_floor_tom = 41, high_floor_tom = 43;
const std::vector<std::uint32_t> hits = {720, 1200, 1680, 2160, 2640, 3120};  // ticks, 480 a quarter

// How many of the drum hits read as a drum ringing on the root (the network's onset there under a clear one).
int drums_heard(int program, int drum, bool struck_again) {
    rendering::MidiTrack track;
    track.tempo(0, 500000);
    track.program(0, 0, program);
    std::uint32_t from = 0;
    if (struck_again)
        for (std::uint32_t h : hits) {
            track.note(from, h - 38, 0, 33, 100);
            from = h;
        }
    track.note(from, 3840, 0, 33, 100);
    for (std::uint32_t h : hits) track.note(h, h + 120, 9, drum, 110);
    onnx_core::testing::TempDir dir;
    auto audio = rendering::render_midi(track.file(), dir.path(), "held", {.gain = 0.8});
    if (!audio) {
        ADD_FAILURE() << audio.error();
        return -1;
    }
    const auto activations = transcribe_testing::silent_activations(400);
    postprocess::HarmonicEnergy energy(*audio);
    postprocess::HarmonicEnergy fine(*audio, postprocess::between_window_s);
    int count = 0;
    for (std::uint32_t h : hits) count += postprocess::drum_between_harmonics(activations, energy, fine, h / 960.0, 33);
    return count;
}

TEST(DrumBetweenHarmonicsRendered, TheKitOnAHeldRootAndNeverOnARootStruckAgain) {
    if (!std::filesystem::exists(rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    // Measured: 6, 6, 5, 5 and 6 of the 6 hits.
    const struct {
        const char* what;
        int program, drum;
    } held[] = {
        {"acoustic bass under the kick", 32, kick},
        {"finger bass under the kick", 33, kick},
        {"slap bass 1 under the kick", 36, kick},
        {"slap bass 2 under the kick", 37, kick},
        {"synth bass 2 under the high floor tom", 39, high_floor_tom},
    };
    for (const auto& c : held) EXPECT_GE(drums_heard(c.program, c.drum, false), 4) << c.what;
    for (int program : {32, 33, 36, 37, 38, 39})
        for (int drum : {kick, low_floor_tom, high_floor_tom})
            EXPECT_EQ(drums_heard(program, drum, true), 0) << "program " << program << " struck again on drum " << drum;
}

}  // namespace
