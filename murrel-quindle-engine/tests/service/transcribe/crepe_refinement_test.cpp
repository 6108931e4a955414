/*
 * Checks the steps that combine CREPE's pitch reading with Basic Pitch's notes, using small
 * hand-made inputs whose results can be worked out by hand. A mask first picks the 10 ms slots
 * worth reading, and CREPE's 360 bins per frame then become a track of pitch, confidence, loudness
 * and voicing. That track feeds the later steps: stable runs add missed notes, confident frames
 * vote on the pitch of existing ones, and loudness sets velocities. Slot i stands for i * 10 ms
 * throughout, so frame numbers in a track and milliseconds in a note can be compared directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "murrel-quindle-engine/service/transcribe/crepe/frame_mask.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/ghost_rescue.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/repitch.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"
#include "transcribe_test_support.hpp"

namespace {

using namespace murrel_quindle_engine::service::transcribe::crepe;
using namespace transcribe_testing;
namespace pc = pitch_core::transcription::crepe;

// Collects the non-zero slots in ascending order, so the result compares directly with range().
std::vector<std::size_t> marked(const std::vector<std::uint8_t>& mask) {
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] != 0) slots.push_back(i);
    return slots;
}

// Both ends are included: range(7, 23) holds 17 slots.
std::vector<std::size_t> range(std::size_t first, std::size_t last) {
    std::vector<std::size_t> v;
    for (std::size_t i = first; i <= last; ++i) v.push_back(i);
    return v;
}

TEST(CrepeFrameMask, SlotsAroundNotesAndStrongActivations) {
    // With no activation frames at all, only the notes passed in can mark a slot.
    const auto none = silent_activations(0);
    // The slot count is the whole part of ms / 10, plus 4: 1234 ms gives 123 + 4 = 127. By the
    // same sum the 100 ms case below has 14 slots, so its last is 13.
    EXPECT_EQ(crepe_frame_mask(1234, none, {}, 28, 67).size(), 127u);
    // The note covers slots 10 to 20, and three more are marked on either side, which gives 7 to
    // 23.
    EXPECT_EQ(marked(crepe_frame_mask(1234, none, std::vector{note(100, 200, 40)}, 28, 67)), range(7, 23));
    // A note at the very start and one running past the end are cut to the slots.
    EXPECT_EQ(marked(crepe_frame_mask(100, none, std::vector{note(0, 5000, 40)}, 28, 67)), range(0, 13));

    // Basic Pitch frame 86 lies at 998 ms: slots 97 to 101.
    auto acts = silent_activations(200);
    // Activations lie frame by frame, 88 values to a frame, with MIDI 21 in the first column. 0.16
    // is just enough to mark slots: 998 / 10 has the whole part 99, and two slots on either side
    // make 97 to 101.
    acts.notes[86 * 88 + (45 - 21)] = 0.16f;
    acts.notes[150 * 88 + (45 - 21)] = 0.159f;  // too weak
    acts.notes[120 * 88 + (80 - 21)] = 0.9f;    // outside the range
    EXPECT_EQ(marked(crepe_frame_mask(3000, acts, {}, 28, 67)), range(97, 101));
    // The same strong activation at pitch 45 is still present, but no pitch is both at least 67
    // and at most 28.
    EXPECT_TRUE(marked(crepe_frame_mask(3000, acts, {}, 67, 28)).empty());  // inverted range
}

// Builds exactly one frame of 360 bins. The pairs hold a bin index, not a MIDI pitch, and bins
// left out stay at 0.
pc::CrepeActivations one_frame(std::vector<std::pair<std::size_t, float>> bins) {
    pc::CrepeActivations a{std::vector<float>(360, 0.0f)};
    for (auto [k, v] : bins) a.probabilities[k] = v;
    return a;
}

// One second at a constant 0.5, so the RMS of any stretch inside it is exactly 0.5 and loudness
// never makes a frame unvoiced in the pitch tests.
const pcm_core::AudioBuffer loud_stem{pcm_core::Mono{}, std::vector<float>(16000, 0.5f), 16000, false};

TEST(CrepePitchTrack, PeakConfidenceAndWeightedPitch) {
    const float bin100 = static_cast<float>(pc::crepe_bin_midi(100));
    // Symmetric neighbours keep the pitch on the peak bin.
    auto t = crepe_pitch_track(one_frame({{99, 0.5f}, {100, 0.8f}, {101, 0.5f}}), loud_stem, 28, 67);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].time_ms, 0u);
    EXPECT_FLOAT_EQ(t[0].confidence, 0.8f);
    EXPECT_NEAR(t[0].midi, bin100, 1e-4);
    // The frame is centred on 0 ms, where the stem has samples on one side only. The missing side
    // must not be averaged in as silence, or the value would fall below 0.5.
    EXPECT_FLOAT_EQ(t[0].rms, 0.5f);
    EXPECT_TRUE(t[0].voiced);

    // A neighbour pulls the pitch by its squared weight: (p100 * 0.64 + p101 * 0.16) / 0.8.
    t = crepe_pitch_track(one_frame({{100, 0.8f}, {101, 0.4f}}), loud_stem, 28, 67);
    // The weights are 0.8 and 0.4 squared, and 0.8 is their sum. The pitch therefore lands 0.16 /
    // 0.8, a fifth of the way from bin 100 to bin 101.
    const float want = (bin100 * 0.64f + static_cast<float>(pc::crepe_bin_midi(101)) * 0.16f) / 0.8f;
    EXPECT_NEAR(t[0].midi, want, 1e-4);

    // Equal peaks go to the higher bin; an out-of-range peak is ignored; above 1 is clamped.
    t = crepe_pitch_track(one_frame({{80, 0.7f}, {120, 0.7f}, {300, 1.5f}}), loud_stem, 28, 67);
    // Bin 300 has the largest value, so the pitch range has to be applied before the peak is
    // chosen, not after.
    EXPECT_NEAR(t[0].midi, pc::crepe_bin_midi(120), 1e-4);
    EXPECT_FLOAT_EQ(t[0].confidence, 0.7f);
    t = crepe_pitch_track(one_frame({{100, 1.5f}}), loud_stem, 28, 67);
    EXPECT_FLOAT_EQ(t[0].confidence, 1.0f);
    // A probability that is not a number counts as 0.
    t = crepe_pitch_track(one_frame({{100, std::nanf("")}, {110, 0.3f}}), loud_stem, 28, 67);
    EXPECT_FLOAT_EQ(t[0].confidence, 0.3f);
    // A NaN that reached the weighted mean would make the whole pitch NaN, so a finite pitch
    // matters as much as the right confidence.
    EXPECT_TRUE(std::isfinite(t[0].midi));
}

TEST(CrepePitchTrack, SilentFrameHasNoConfidenceAndNoStablePitch) {
    auto t = crepe_pitch_track(one_frame({}), loud_stem, 28, 67);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].confidence, 0.0f);
    // Every in-range bin ties, so the highest in-range bin is the peak: MIDI 67.5 at most.
    std::size_t highest = 0;
    for (std::size_t k = 0; k < 360; ++k)
        if (pc::crepe_bin_midi(k) <= 67.5) highest = k;
    // All weights are 0 here, and a plain weighted mean would be 0 / 0. The peak bin's own pitch
    // is expected instead.
    EXPECT_NEAR(t[0].midi, pc::crepe_bin_midi(highest), 1e-4);
    // The pitch is in range and the stem is loud, so it is the zero confidence that keeps this
    // frame from being stable.
    EXPECT_FALSE(stable_crepe_frames(t, 28, 67)[0].stable);

    // 359 values are one short of a full frame, so the track comes back empty.
    EXPECT_TRUE(crepe_pitch_track(pc::CrepeActivations{std::vector<float>(359, 0.5f)}, loud_stem, 28, 67).empty());
}

TEST(CrepePitchTrack, LoudnessComesFromTheGatedStemAroundTheFrame) {
    // Stereo 44.1 kHz: silent for the first half second, then 0.3 on both channels.
    pcm_core::AudioBuffer stem{pcm_core::Stereo{}, std::vector<float>(2 * 44100, 0.0f), 44100, false};
    // The samples are interleaved, two per moment: offset 44100 is sample pair 22050, which is 500
    // ms.
    std::fill(stem.samples.begin() + 44100, stem.samples.end(), 0.3f);
    // 120 frames reach to 1190 ms while the stem ends at 1000 ms, so the last ones have no audio
    // under them. The probabilities can stay at 0 because only loudness and voicing are checked.
    auto t = crepe_pitch_track(pc::CrepeActivations{std::vector<float>(360 * 120, 0.0f)}, stem, 28, 67);
    ASSERT_EQ(t.size(), 120u);
    EXPECT_EQ(t[10].rms, 0.0f);
    EXPECT_FALSE(t[10].voiced);
    // The span is centred on 500 ms, where the sound begins. Half the squares are 0.09 and half
    // are 0, so the RMS is about 0.3 * sqrt(0.5) = 0.212.
    EXPECT_NEAR(t[50].rms, 0.3f * std::sqrt(221.0f / 442.0f), 1e-3);  // half the 10 ms span is loud
    EXPECT_NEAR(t[80].rms, 0.3f, 1e-6);
    EXPECT_TRUE(t[80].voiced);
    EXPECT_EQ(t[110].time_ms, 1100u);
    EXPECT_EQ(t[110].rms, 0.0f);  // past the end of the stem
}

// Fused activations that let any candidate between 200 and 1000 ms through.
BasicPitchActivations open_activations() {
    auto acts = silent_activations(120);
    for (std::uint8_t p = 30; p <= 50; ++p) {
        // Both values lie above the lowest that NeedsBasicPitchOnsetAndNoteEnergy lets through
        // (0.22 for the onset, 0.25 for the note), so the tests using this helper turn on other
        // rules.
        set_pitch(acts.onsets, p, 0, 1400, 0.3f);
        set_pitch(acts.notes, p, 0, 1400, 0.5f);
    }
    return acts;
}

TEST(GhostRescue, RunsOfSixStableFramesBecomeNotes) {
    const auto acts = open_activations();
    struct Case {
        const char* name;
        std::size_t frames;
        std::size_t added;
    };
    for (const Case& c : {Case{"six frames: 60 ms", 6, 1}, Case{"five frames: 50 ms", 5, 0}}) {
        auto track = quiet_track(100);
        hear(track, 30, c.frames, 40.2f);
        const auto notes = rescue_ghost_notes({}, acts, track, 28, 67);
        ASSERT_EQ(notes.size(), c.added) << c.name;
        if (c.added == 0) continue;
        EXPECT_EQ(notes[0].source, "crepe-ghost-rescue");
        EXPECT_EQ(notes[0].start_ms, 300u);
        // The last stable frame is at 350 ms. The note ends one frame later, so six frames make 60
        // ms.
        EXPECT_EQ(notes[0].end_ms, 360u);
        EXPECT_EQ(notes[0].pitch, 40);
        EXPECT_FALSE(notes[0].bend);
        // The geometric mean of CREPE's confidence (0.9) and Basic Pitch's note output (0.5):
        // sqrt(0.45) is about 0.671, which gives velocity 85.
        EXPECT_FLOAT_EQ(notes[0].amplitude, std::sqrt(0.9f * 0.5f));
        EXPECT_EQ(notes[0].velocity, static_cast<std::uint8_t>(std::lround(std::sqrt(0.9f * 0.5f) * 127.0f)));
    }
}

TEST(GhostRescue, PitchJumpsSplitRunsAndShortDropoutsDoNot) {
    const auto acts = open_activations();
    struct Case {
        const char* name;
        float second_pitch;
        std::size_t gap;
        std::size_t notes;
    };
    const Case cases[] = {
        {"40 then 42 splits", 42.0f, 0, 2},
        {"40 then 41 stays one", 41.0f, 0, 1},
        {"two unstable frames are tolerated", 40.0f, 2, 1},
        {"three unstable frames close the run", 40.0f, 3, 2},
    };
    for (const Case& c : cases) {
        auto track = quiet_track(100);
        hear(track, 20, 12, 40.0f);
        // Both stretches are longer than the six frames a note needs, so a split shows up as two
        // notes. The second starts at least 120 ms after the first, beyond the 80 ms within which
        // a neighbouring start rules a candidate out.
        hear(track, 32 + c.gap, 8, c.second_pitch);
        const auto notes = rescue_ghost_notes({}, acts, track, 28, 67);
        EXPECT_EQ(notes.size(), c.notes) << c.name;
    }
}

// Two separate rules drop a candidate. A note whose start is at most 80 ms away, on either side,
// blocks it even at an unrelated pitch. A note that started earlier but still sounds blocks it
// only at the same pitch, a semitone off or an octave off, which is why the fifth below lets it
// through.
TEST(GhostRescue, CandidatesNearExistingNotesAreDropped) {
    const auto acts = open_activations();
    struct Case {
        const char* name;
        NoteEvent existing;
        bool rescued;
    };
    // The candidate runs from 500 to 580 ms at pitch 40.
    const Case cases[] = {
        {"a note starting 80 ms before", note(420, 440, 33), false},
        {"a note starting 81 ms before, ended", note(419, 440, 33), true},
        {"a note starting 80 ms after", note(580, 700, 33), false},
        {"an octave below sounding", note(300, 900, 28), false},
        {"a semitone above sounding", note(300, 900, 41), false},
        {"the same pitch sounding", note(300, 900, 40), false},
        {"a fifth below sounding", note(300, 900, 33), true},
    };
    for (const Case& c : cases) {
        auto track = quiet_track(100);
        hear(track, 50, 8, 40.0f);
        const auto notes = rescue_ghost_notes({c.existing}, acts, track, 28, 67);
        // The existing note is always kept in the result, so 2 means rescued and 1 means dropped.
        EXPECT_EQ(notes.size(), c.rescued ? 2u : 1u) << c.name;
    }
}

TEST(GhostRescue, NeedsBasicPitchOnsetAndNoteEnergy) {
    struct Case {
        const char* name;
        float onset, energy;
        bool rescued;
    };
    // Each failing case leaves the other value at 0.9, so a strong onset cannot make up for weak
    // note energy, nor the reverse.
    const Case cases[] = {
        {"both", 0.22f, 0.25f, true},
        {"weak onset", 0.21f, 0.9f, false},
        {"weak note energy", 0.9f, 0.24f, false},
    };
    for (const Case& c : cases) {
        auto acts = silent_activations(120);
        set_pitch(acts.onsets, 33, 420, 580, c.onset);  // any pitch of the range counts for the onset
        set_pitch(acts.notes, 41, 500, 580, c.energy);  // a semitone off the candidate still counts
        auto track = quiet_track(100);
        hear(track, 50, 8, 40.0f);
        EXPECT_EQ(rescue_ghost_notes({}, acts, track, 28, 67).size(), c.rescued ? 1u : 0u) << c.name;
    }
}

TEST(GhostRescue, ResultIsSortedByStartThenPitch) {
    const auto acts = open_activations();
    auto track = quiet_track(100);
    hear(track, 10, 8, 45.0f);
    // The given notes are out of order and the rescued one falls between them, so appending it
    // without sorting would fail. It starts 100 ms after the note at 0, too far for that note to
    // block it.
    const auto notes = rescue_ghost_notes({note(900, 1000, 30), note(0, 10, 33)}, acts, track, 28, 67);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].start_ms, 0u);
    EXPECT_EQ(notes[1].start_ms, 100u);
    EXPECT_EQ(notes[1].pitch, 45);
    EXPECT_EQ(notes[2].start_ms, 900u);
}

TEST(Repitch, TakesThePitchCrepeHearsMost) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> frames;  // midi, confidence inside the note
        // No value means the note is removed, not left at its old pitch: fewer than two frames
        // qualified.
        std::optional<std::uint8_t> pitch;
    };
    // In the squared vote, 40 gets 0.81 against 0.36 + 0.36 = 0.72 for 43. Plain sums would choose
    // 43, with 1.2 against 0.9.
    const Case cases[] = {
        {"one qualifying frame", {{45.0f, 0.9f}}, std::nullopt},
        {"two frames 40 and 41 tie to the higher", {{40.0f, 0.8f}, {41.0f, 0.8f}}, 41},
        {"confidence squared votes", {{40.0f, 0.9f}, {43.0f, 0.6f}, {43.0f, 0.6f}}, 40},
        {"unconfident frames do not count", {{40.0f, 0.34f}, {40.0f, 0.34f}, {47.0f, 0.5f}}, std::nullopt},
        {"fractional pitches are rounded", {{44.6f, 0.5f}, {45.4f, 0.5f}}, 45},
    };
    for (const Case& c : cases) {
        auto track = quiet_track(50);
        for (std::size_t i = 0; i < c.frames.size(); ++i) hear(track, 10 + i, 1, c.frames[i].first, c.frames[i].second);
        const auto notes = repitch_notes_with_crepe({note(100, 300, 33, 0.64f)}, track);
        ASSERT_EQ(notes.size(), c.pitch ? 1u : 0u) << c.name;
        if (!c.pitch) continue;
        EXPECT_EQ(notes[0].pitch, *c.pitch) << c.name;
        EXPECT_EQ(notes[0].source, "basic-pitch+crepe");
        float sum = 0.0f;
        for (auto [m, conf] : c.frames) sum += conf;
        // The geometric mean of the note's old amplitude and the mean confidence, where frames
        // that voted for a losing pitch count too. In the squared vote case the mean is 0.7, so
        // the amplitude is sqrt(0.448), about 0.669, and the velocity 85.
        const float amplitude = std::sqrt(0.64f * sum / static_cast<float>(c.frames.size()));
        EXPECT_FLOAT_EQ(notes[0].amplitude, amplitude) << c.name;
        EXPECT_EQ(notes[0].velocity, std::lround(amplitude * 127.0f)) << c.name;
        EXPECT_EQ(notes[0].start_ms, 100u);
        EXPECT_EQ(notes[0].end_ms, 300u);
    }
}

TEST(Repitch, FramesCountInsideTheNoteOnlyAndUnvoicedNever) {
    auto track = quiet_track(50);
    hear(track, 9, 1, 50.0f);   // 90 ms, before the note
    hear(track, 10, 1, 45.0f);  // 100 ms: the note's start counts
    hear(track, 30, 1, 45.0f);  // 300 ms: the note's end counts
    hear(track, 31, 3, 50.0f);  // after it
    hear(track, 20, 3, 52.0f);
    // Three frames at 52 would outvote the two at 45 if unvoiced frames were counted.
    for (std::size_t i = 20; i < 23; ++i) track[i].voiced = false;
    const auto notes = repitch_notes_with_crepe({note(100, 300, 33)}, track);
    // Only the frames at 100 and 300 ms qualify, and a note needs two. Leaving out either end of
    // the note would remove it.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 45);
    EXPECT_TRUE(repitch_notes_with_crepe({note(100, 300, 33)}, {}).empty());
}

TEST(Velocities, LevelsSpreadBetweenPercentiles) {
    std::vector<NoteEvent> one{note(0, 100, 40)};
    const float single[] = {-20.0f};
    levels_to_velocities(one, single);
    // Both percentiles are -20 here. The sum that gives 82.5 below (a spread of 80 plus 2.5) would
    // give 2.5, so the 8.5 is a lower limit on the range, without which a lone note would get 89.
    EXPECT_EQ(one[0].velocity, 50);  // round(1.5 / 8.5 * 91 + 34)

    std::vector<NoteEvent> notes(5, note(0, 100, 40));
    const float levels[] = {-40.0f, -30.0f, -20.0f, -10.0f, -100.0f};
    levels_to_velocities(notes, levels);
    // Sorted: -100 -40 -30 -20 -10; p10 = element 0 = -100, p95 = element 3 = -20: lo = -101.5, range = 82.5.
    const auto want = [](float level) {
        // The cap matters for -10, which lies above the 95th percentile: 91.5 / 82.5 is cut to 1,
        // giving 125. The quietest level, -100, gives 1.5 / 82.5 * 91 + 34, rounded to 36.
        return std::lround(std::min((level + 101.5f) / 82.5f, 1.0f) * 91.0f + 34.0f);
    };
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(notes[i].velocity, want(levels[i])) << i;

    std::vector<NoteEvent> untouched{note(0, 100, 40, 0.5f, 77)};
    // Without levels there is nothing to scale by, so the velocity already set must survive.
    levels_to_velocities(untouched, {});
    EXPECT_EQ(untouched[0].velocity, 77);
}

TEST(Velocities, LouderNotesPlayHarder) {
    // Pitch track: the second note is ten times louder.
    auto track = quiet_track(100);
    hear(track, 10, 20, 40.0f, 0.9f, 0.01f);
    hear(track, 50, 20, 40.0f, 0.9f, 0.1f);
    std::vector<NoteEvent> notes{note(100, 300, 40), note(500, 700, 40)};
    velocities_from_pitch_track(notes, track);
    EXPECT_LT(notes[0].velocity, notes[1].velocity);
    // 34 and 125 are the two ends of the velocity scale, 34 + 0 and 34 + 91.
    EXPECT_GE(notes[0].velocity, 34);
    EXPECT_LE(notes[1].velocity, 125);

    // Audio: the same from the first 160 ms of each note in the song.
    pcm_core::AudioBuffer song{pcm_core::Stereo{}, std::vector<float>(2 * 8000, 0.0f), 8000, false};
    // At 8000 Hz, sample pairs 800 to 2399 cover 100 to 300 ms, the first note's own span. Both
    // channels are set, as the samples are interleaved.
    for (std::size_t f = 800; f < 2400; ++f) song.samples[2 * f] = song.samples[2 * f + 1] = 0.01f;
    for (std::size_t f = 4000; f < 5600; ++f) song.samples[2 * f] = song.samples[2 * f + 1] = 0.1f;
    std::vector<NoteEvent> heard{note(100, 300, 40), note(500, 700, 40), note(5000, 5100, 40)};
    velocities_from_audio(heard, song);
    EXPECT_LT(heard[0].velocity, heard[1].velocity);
    EXPECT_LT(heard[2].velocity, heard[0].velocity);  // past the end: -100 dB

    std::vector<NoteEvent> kept{note(0, 100, 40, 0.5f, 77)};
    // Empty audio and an empty track both leave velocities alone, rather than treating the note as
    // silent.
    velocities_from_audio(kept, pcm_core::AudioBuffer{});
    velocities_from_pitch_track(kept, {});
    EXPECT_EQ(kept[0].velocity, 77);
}

}  // namespace
