#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/ringing_repeats.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"
#include "test_support.hpp"
#include "transcribe_test_support.hpp"

// An A1 held two bars at 120 BPM under the General MIDI kick on six off-beats, rendered by
// fluidsynth with each GM bass sound, and the same root let go 40 ms before each kick and struck
// again on it. In the mix busy drums between a held root's hits lift its level so that a hit read
// as a release and a new attack; the string's phase tells the two apart.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::note::TimedNote;
namespace rendering = test_support::rendering;

constexpr int kick = 36, root = 33;
constexpr std::uint32_t quarter_us = 500000;
const std::vector<std::uint32_t> hits = {720, 1200, 1680, 2160, 2640, 3120};  // ticks, 480 a quarter
constexpr double tick_s = quarter_us / 1e6 / 480.0;
constexpr float aligned = 0.8f;

const char* const fonts[] = {rendering::general_midi_sound_font, "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf3/MuseScore_General.sf3", "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"};

std::optional<pcm_core::AudioBuffer> render(const char* font, int program, bool struck_again, int kick_velocity = 110) {
    rendering::MidiTrack track;
    track.tempo(0, quarter_us);
    track.program(0, 0, program);
    std::uint32_t from = 0;
    if (struck_again)
        for (std::uint32_t h : hits) {
            track.note(from, h - 38, 0, root, 100);
            from = h;
        }
    track.note(from, hits.back() + 960, 0, root, 100);
    for (std::uint32_t h : hits) track.note(h, h + 120, 9, kick, kick_velocity);
    onnx_core::testing::TempDir dir;
    auto audio = rendering::render_midi(track.file(), dir.path(), "held", {.gain = 0.8, .sound_font = font});
    if (!audio) {
        ADD_FAILURE() << audio.error();
        return std::nullopt;
    }
    return std::move(*audio);
}

// The notes the decoder gives for the line: one from each hit to the next.
std::vector<TimedNote> split_at_hits() {
    std::vector<TimedNote> notes;
    double from = 0.0;
    for (std::uint32_t h : hits) {
        notes.push_back({from, h * tick_s - from, root, 100});
        from = h * tick_s;
    }
    notes.push_back({from, 0.5, root, 100});
    return notes;
}

// How many hits find the string's phase going on, followed from the note before each.
int hits_in_phase(const pcm_core::AudioBuffer& audio, bool from_each_hit) {
    postprocess::StringPhase phase(audio);
    int count = 0;
    double previous = 0.0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const double at = hits[i] * tick_s;
        const double until = i + 1 < hits.size() ? hits[i + 1] * tick_s : at + 0.4;
        const auto p = phase.through(previous, at, until, root);
        count += p && p->alignment >= aligned;
        if (from_each_hit) previous = at;
    }
    return count;
}

TEST(HeldPhaseRendered, AHeldRootKeepsItsPhaseThroughTheKickAndARootStruckAgainDoesNot) {
    for (const char* font : fonts) {
        if (!std::filesystem::exists(font)) continue;
        const bool muse = std::string(font).find("MuseScore") != std::string::npos;
        for (int program = 32; program <= 39; ++program) {
            const auto held = render(font, program, false);
            const auto struck = render(font, program, true);
            if (!held || !struck) return;
            // Measured: 5 or 6 of the 6 hits everywhere but MuseScore's synth bass 1 (2: its filter
            // moves the harmonics' phase as it sweeps); a phase in line by chance on at most one
            // of the six strikes (the FM font's first, 750 ms after the note before).
            EXPECT_GE(hits_in_phase(*held, false), muse && program == 38 ? 2 : 4) << font << " program " << program;
            EXPECT_LE(hits_in_phase(*struck, true), 1) << font << " program " << program << " struck again";
        }
    }
}

TEST(RingingRepeatsRendered, AHeldRootSplitAtTheKicksIsJoinedAndARootStruckAgainIsNot) {
    if (!std::filesystem::exists(rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const auto silent = transcribe_testing::silent_activations(400);
    // Under a kick at half strength, every GM bass sound. The acoustic bass sounds two harmonics
    // within 20 dB of its strongest and FluidR3's synth bass 1 brightens with the kick (its
    // harmonics 3-8 rise 5 dB): their harmonics 3-8 never let go, which lets two harmonics in phase tell.
    for (int program : {32, 33, 34, 35, 36, 37, 38, 39}) {
        const auto held = render(rendering::general_midi_sound_font, program, false, 64);
        const auto struck = render(rendering::general_midi_sound_font, program, true, 64);
        if (!held || !struck) return;
        const auto split = split_at_hits();
        // Measured: 1 or 2 notes left of the 7.
        EXPECT_LE(postprocess::join_ringing_repeats(split, silent, *held).size(), 3u) << "program " << program;
        EXPECT_EQ(postprocess::join_ringing_repeats(split, silent, *struck).size(), split.size())
            << "program " << program << " struck again";
        // A sure onset of the pitch at every hit is a strike, whatever the phase.
        auto heard = silent;
        for (std::uint32_t h : hits) {
            const auto ms = static_cast<std::uint64_t>(h * tick_s * 1000.0);
            transcribe_testing::set_pitch(heard.onsets, root, ms - 10, ms + 10, 0.8f);
        }
        EXPECT_EQ(postprocess::join_ringing_repeats(split, heard, *held).size(), split.size()) << "program " << program;
    }
}

}  // namespace
