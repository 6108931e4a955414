#include <gtest/gtest.h>

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/settled_pitch.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

// A note whose attack glides onto its pitch (a hard slap stretches the string) is read at the
// pitch it settles on, not at the one its first 40 ms sound.
namespace {

using murrel_quindle_engine::domain::note::TimedNote;
using namespace murrel_quindle_engine::service::transcribe;

struct Heard {
    std::uint8_t pitch;
    std::uint64_t from_ms, to_ms;
    float value;
};

TEST(SettledPitch, ANoteIsReadWhereItsAttackSettles) {
    struct Case {
        const char* what;
        TimedNote note;
        std::vector<Heard> onsets, notes;
        int pitch;
    };
    // The note starts at 0.5 s; the network hears the attack at 41.
    const std::vector<Heard> sharp_attack{{41, 495, 515, 0.7f}, {40, 505, 525, 0.5f}};
    const Case cases[] = {
        {"held a semitone under its attack", {0.5, 0.2, 41, 90}, sharp_attack,
         {{41, 500, 540, 0.5f}, {41, 540, 700, 0.25f}, {40, 540, 700, 0.5f}}, 40},
        {"gliding up onto the pitch", {0.5, 0.2, 41, 90}, {{41, 495, 515, 0.7f}, {42, 505, 525, 0.5f}},
         {{41, 500, 540, 0.5f}, {41, 540, 700, 0.25f}, {42, 540, 700, 0.5f}}, 42},
        {"the neighbour never struck", {0.5, 0.2, 41, 90}, {{41, 495, 515, 0.7f}},
         {{41, 500, 540, 0.5f}, {41, 540, 700, 0.25f}, {40, 540, 700, 0.5f}}, 41},
        {"the neighbour barely over", {0.5, 0.2, 41, 90}, sharp_attack,
         {{41, 500, 700, 0.4f}, {40, 540, 700, 0.45f}}, 41},
        {"the neighbour heard faintly", {0.5, 0.2, 41, 90}, sharp_attack,
         {{41, 500, 700, 0.1f}, {40, 540, 700, 0.25f}}, 41},
        // Over by then: a ghost this short never settles and sounds as its attack does.
        {"too short to settle", {0.5, 0.06, 41, 90}, sharp_attack,
         {{41, 500, 540, 0.5f}, {40, 540, 700, 0.5f}}, 41},
        // The next note, a semitone down, starts where this one ends: not this note's pitch.
        {"a semitone step after it", {0.5, 0.2, 41, 90}, {{41, 495, 515, 0.7f}, {40, 695, 715, 0.7f}},
         {{41, 500, 700, 0.5f}, {40, 690, 900, 0.6f}}, 41},
        {"held at its own pitch", {0.5, 0.2, 41, 90}, sharp_attack,
         {{41, 500, 700, 0.5f}, {40, 540, 700, 0.3f}}, 41},
    };
    for (const Case& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        for (const Heard& h : c.onsets)
            transcribe_testing::set_pitch(activations.onsets, h.pitch, h.from_ms, h.to_ms, h.value);
        for (const Heard& h : c.notes)
            transcribe_testing::set_pitch(activations.notes, h.pitch, h.from_ms, h.to_ms, h.value);
        const double end = c.note.start + c.note.duration;
        EXPECT_EQ(postprocess::settled_pitch(activations, c.note.start, end, c.note.pitch), c.pitch) << c.what;
        const auto out = postprocess::settle_attack_pitches({c.note}, activations);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, c.pitch) << c.what;
        EXPECT_DOUBLE_EQ(out[0].start, c.note.start) << c.what;
        EXPECT_DOUBLE_EQ(out[0].duration, c.note.duration) << c.what;
        EXPECT_EQ(out[0].velocity, c.note.velocity) << c.what;
    }
}

TEST(SettledPitch, OnlyTheGlidingNoteMovesAndTheOrderStays) {
    auto activations = transcribe_testing::silent_activations(200);
    transcribe_testing::set_pitch(activations.onsets, 41, 495, 515, 0.7f);
    transcribe_testing::set_pitch(activations.onsets, 40, 505, 525, 0.5f);
    transcribe_testing::set_pitch(activations.notes, 40, 540, 700, 0.5f);
    transcribe_testing::set_pitch(activations.onsets, 45, 995, 1015, 0.8f);
    transcribe_testing::set_pitch(activations.notes, 45, 1000, 1300, 0.7f);
    const std::vector<TimedNote> heard{{0.2, 0.25, 43, 80}, {0.5, 0.2, 41, 90}, {1.0, 0.3, 45, 70}};
    const auto out = postprocess::settle_attack_pitches(heard, activations);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], heard[0]);
    EXPECT_EQ(out[1].pitch, 40);
    EXPECT_EQ(out[2], heard[2]);
    EXPECT_TRUE(postprocess::settle_attack_pitches({}, activations).empty());
    EXPECT_EQ(postprocess::settle_attack_pitches(heard, transcribe_testing::silent_activations(0)), heard);
}

// Where the network's note output does not tell (a fast slapped line: under 0.3 at both), the
// audio 80 ms after the attack does, at the harmonics where a semitone stands apart.
TEST(SettledPitch, WhereTheNetworkCannotTellTheAudioSettlesIt) {
    const struct {
        const char* what;
        int sounding;           // the pitch the audio settles on
        float neighbour_onset;  // the network's onset at 40
        int pitch;
    } cases[] = {
        {"sounding a semitone under the attack", 40, 0.4f, 40},
        {"sounding where it was heard", 41, 0.4f, 41},
        {"the neighbour never struck", 40, 0.1f, 41},
    };
    for (const auto& c : cases) {
        auto activations = transcribe_testing::silent_activations(200);
        transcribe_testing::set_pitch(activations.onsets, 41, 495, 515, 0.7f);
        transcribe_testing::set_pitch(activations.onsets, 40, 505, 525, c.neighbour_onset);
        transcribe_testing::set_pitch(activations.notes, 41, 500, 640, 0.2f);
        transcribe_testing::set_pitch(activations.notes, 40, 540, 640, 0.2f);
        const auto audio = transcribe_testing::plucks({{0.5, 0.62, c.sounding, 0.3, 6.0}});
        postprocess::HarmonicEnergy fine(audio, 0.092);
        EXPECT_EQ(postprocess::settled_pitch(activations, 0.5, 0.62, 41, &fine), c.pitch) << c.what;
        EXPECT_EQ(postprocess::settled_pitch(activations, 0.5, 0.62, 41), 41) << "without the audio: " << c.what;
        const auto out = postprocess::settle_attack_pitches({{0.5, 0.12, 41, 90}}, activations, &audio);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].pitch, c.pitch) << c.what;
    }
}

}  // namespace
